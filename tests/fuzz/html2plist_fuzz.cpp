// Feeds arbitrary bytes to the HTML reader, whole or in chunks, then queries, walks and writes
// the tree back as markup.
#include "FuzzCommon.h"
#include "HTML2Plist.h"
#include "Plist2HTMLString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::silenceLog();
    Fuzz::Input input(data, size);
    HTML2Plist reader;
    if (input.chunked()) {
        reader.startHTML2Plist();
        while (!input.done())
            reader.pushData(input.nextChunk());
        reader.endHTML2Plist();
    } else {
        reader.loadData(input.rest());
    }
    const auto root = reader.getPlist();
    Fuzz::exercise(root);
    if (root)
        Plist2HTMLString::getHTMLStringFrom(*root);
    return 0;
}
