// Feeds arbitrary bytes to the XML reader, whole or in chunks, then queries and walks the tree.
#include "FuzzCommon.h"
#include "XML2Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::silenceLog();
    Fuzz::Input input(data, size);
    XML2Plist reader;
    if (input.chunked()) {
        reader.startXML2Plist();
        while (!input.done())
            reader.pushData(input.nextChunk());
        reader.endXML2Plist();
    } else {
        reader.loadData(input.rest());
    }
    Fuzz::exercise(reader.getPlist());
    return 0;
}
