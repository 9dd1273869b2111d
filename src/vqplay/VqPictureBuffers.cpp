#include "VqPictureBuffers.h"

#include "VqPictureConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
}

#include <sys/mman.h>

#include <cstdint>

namespace {
constexpr size_t kPageSize = 4096;
constexpr size_t kHugePageSize = size_t(2) << 20;
// Plane starts are aligned for SIMD; decoders may read or write a little past a plane's end.
constexpr size_t kPlaneAlignment = 64;
constexpr size_t kPlaneSlack = 64 + 16;

size_t roundUp(size_t value, size_t step)
{
    return (value + step - 1) / step * step;
}

// A mapping of length bytes starting on a huge-page boundary when it can hold a huge page, so
// that the kernel can back it with them; null on failure.
void *mapBlock(size_t length)
{
    if (length < kHugePageSize) {
        void *block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block == MAP_FAILED ? nullptr : block;
    }
    void *wide = mmap(nullptr, length + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (wide == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(wide);
    const uintptr_t aligned = roundUp(start, kHugePageSize);
    if (aligned > start)
        munmap(wide, aligned - start);
    const size_t tail = start + length + kHugePageSize - (aligned + length);
    if (tail > 0)
        munmap(reinterpret_cast<void *>(aligned + length), tail);
    return reinterpret_cast<void *>(aligned);
}

void unmapBlock(void *length, uint8_t *data)
{
    munmap(data, reinterpret_cast<size_t>(length));
}

// A new block for the pool, already zeroed by the kernel. A block of a huge page or more is
// made of whole huge pages (a 1080p picture takes two rather than one and a half): the kernel
// backs only whole ones, and a page fault or a TLB entry per 4 KiB costs far more than the
// unused half. Faulting it in with one call is only a saving: where the kernel cannot, its pages
// come on first touch as usual.
AVBufferRef *newBlock(size_t size)
{
    const size_t length = roundUp(size, size < kHugePageSize ? kPageSize : kHugePageSize);
    void *block = mapBlock(length);
    if (!block)
        return nullptr;
    madvise(block, length, MADV_HUGEPAGE);
    madvise(block, length, MADV_POPULATE_WRITE);
    AVBufferRef *buffer = av_buffer_create(static_cast<uint8_t *>(block), size, unmapBlock,
                                           reinterpret_cast<void *>(length), 0);
    if (!buffer)
        munmap(block, length);
    return buffer;
}
} // namespace

void VqPictureBuffers::attach(AVCodecContext *codec)
{
    codec->opaque = this;
    codec->get_buffer2 = &VqPictureBuffers::getBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
    // Until then FFmpeg hands every picture request of its frame threads over to the thread that
    // feeds the decoder, and says so in the log, unless told the callback is thread-safe.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    codec->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

int VqPictureBuffers::getBuffer(AVCodecContext *codec, AVFrame *frame, int flags)
{
    auto *self = static_cast<VqPictureBuffers *>(codec->opaque);
    if (self && (codec->codec->capabilities & AV_CODEC_CAP_DR1) && VqPictureConverter::isPlanar420(frame->format) &&
        self->fill(codec, frame))
        return 0;
    return avcodec_default_get_buffer2(codec, frame, flags);
}

// The planes of one picture in one block, laid out as FFmpeg's own pool lays them out.
bool VqPictureBuffers::fill(AVCodecContext *codec, AVFrame *frame)
{
    int width = frame->width, height = frame->height;
    if (width <= 0 || height <= 0)
        return false;
    int alignments[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(codec, &width, &height, alignments);
    const std::shared_ptr<const Pool> pool = poolFor(frame->format, width, height, alignments);
    AVBufferRef *block = pool ? av_buffer_pool_get(pool->blocks) : nullptr;
    if (!block)
        return false;
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = pool->linesizes[i] ? block->data + pool->offsets[i] : nullptr;
        frame->linesize[i] = pool->linesizes[i];
    }
    for (int i = 4; i < AV_NUM_DATA_POINTERS; ++i) {
        frame->data[i] = nullptr;
        frame->linesize[i] = 0;
    }
    frame->buf[0] = block;
    frame->extended_data = frame->data;
    return true;
}

std::shared_ptr<const VqPictureBuffers::Pool> VqPictureBuffers::poolFor(int format, int width, int height,
                                                                        const int alignments[])
{
    std::lock_guard lock(m_lock);
    if (!m_pool || format != m_pool->format || width != m_pool->width || height != m_pool->height) {
        auto pool = std::make_shared<const Pool>(format, width, height, alignments);
        m_pool = pool->blocks ? pool : nullptr; // pictures still out keep the old blocks until they go
    }
    return m_pool;
}

// Row lengths as FFmpeg chooses them: the width is widened until every plane's row is a
// multiple of the alignment the decoder asks for.
VqPictureBuffers::Pool::Pool(int format, int width, int height, const int alignments[])
    : format(format), width(width), height(height)
{
    int lines[4] = {};
    for (int w = width;; w += w & ~(w - 1)) {
        if (av_image_fill_linesizes(lines, AVPixelFormat(format), w) < 0)
            return;
        bool aligned = true;
        for (int i = 0; i < 4; ++i)
            aligned = aligned && (alignments[i] <= 0 || lines[i] % alignments[i] == 0);
        if (aligned)
            break;
    }
    ptrdiff_t strides[4] = {lines[0], lines[1], lines[2], lines[3]};
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, AVPixelFormat(format), height, strides) < 0)
        return;
    size_t total = 0;
    for (int i = 0; i < 4; ++i) {
        offsets[i] = total;
        linesizes[i] = lines[i];
        if (sizes[i])
            total = roundUp(total + sizes[i] + kPlaneSlack, kPlaneAlignment);
    }
    blocks = av_buffer_pool_init(total, newBlock);
}

VqPictureBuffers::Pool::~Pool()
{
    av_buffer_pool_uninit(&blocks);
}
