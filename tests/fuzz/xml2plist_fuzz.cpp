// Feeds arbitrary bytes to the XML reader, whole or in chunks, then queries and walks the tree.
#include "FuzzCommon.h"
#include "XML2Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::silenceLog();
    Fuzz::Input input(data, size);
    Fuzz::exercise(Fuzz::read<XML2Plist>(input, &XML2Plist::startXML2Plist, &XML2Plist::endXML2Plist));
    return 0;
}
