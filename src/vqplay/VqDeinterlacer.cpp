/*
 * Keeps the even rows of each plane and rebuilds the odd ones from them, in the decoder's own
 * frame. Format, size and ownership of the pixels are checked before any row is written.
 */
#include "VqDeinterlacer.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstddef>

namespace {
bool isPlanar8Bit(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUV420P: case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P: case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUV444P: case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUV411P: case AV_PIX_FMT_GRAY8:
        return true;
    default:
        return false;
    }
}

void interpolateOddRows(uint8_t *plane, int linesize, int width, int height)
{
    for (int row = 1; row < height; row += 2) {
        uint8_t *line = plane + std::ptrdiff_t(row) * linesize;
        const uint8_t *above = line - linesize;
        // With an even height the last odd row has no row beneath it, so it repeats the one above.
        if (row + 1 >= height) {
            std::copy(above, above + width, line);
            continue;
        }
        const uint8_t *below = line + linesize;
        // The added 1 rounds halves up: 10 and 13 give 12.
        for (int x = 0; x < width; ++x)
            line[x] = uint8_t((above[x] + below[x] + 1) >> 1);
    }
}
} // namespace

bool VqDeinterlacer::deinterlace(AVFrame *picture)
{
    if (!isPlanar8Bit(picture->format) || picture->width < 1 || picture->height < 2)
        return false;
    // The decoder may still refer to these pixels when predicting later pictures, so writing to
    // shared ones would spoil those.
    if (av_frame_make_writable(picture) < 0)
        return false;
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(AVPixelFormat(picture->format));
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(picture->format));
    for (int p = 0; p < planes; ++p) {
        const bool chroma = p == 1 || p == 2;
        // Chroma sizes round up: a 4:2:0 picture 5 pixels wide has chroma rows of 3.
        const int width = chroma ? AV_CEIL_RSHIFT(picture->width, descriptor->log2_chroma_w) : picture->width;
        const int height = chroma ? AV_CEIL_RSHIFT(picture->height, descriptor->log2_chroma_h) : picture->height;
        if (picture->linesize[p] < width)
            return false;
        interpolateOddRows(picture->data[p], picture->linesize[p], width, height);
    }
    return true;
}
