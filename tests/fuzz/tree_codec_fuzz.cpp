// Feeds arbitrary bytes to the decoder of the caches' binary snapshots; whatever it accepts must
// encode and decode back to the same tree.
#include "VariantTreeCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto tree = VariantTreeCodec::decode(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!tree)
        return 0;
    const auto bytes = VariantTreeCodec::encode(*tree);
    if (!bytes || VariantTreeCodec::decode(bytes->constData(), bytes->size()) != tree)
        std::abort();
    return 0;
}
