// Feeds arbitrary bytes to the HTML reader, whole or in chunks, then queries, walks and writes
// the tree back as markup.
#include "FuzzCommon.h"
#include "HTML2Plist.h"
#include "Plist2HTMLString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::silenceLog();
    Fuzz::Input input(data, size);
    const auto root = Fuzz::read<HTML2Plist>(input, &HTML2Plist::startHTML2Plist, &HTML2Plist::endHTML2Plist);
    Fuzz::exercise(root);
    if (root)
        Plist2HTMLString::getHTMLStringFrom(*root);
    return 0;
}
