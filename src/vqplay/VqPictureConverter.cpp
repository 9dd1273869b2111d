#include "VqPictureConverter.h"

#include "VqPictureColour.h"
#include "VqVideoFrameRGB.h"
#include "VqVideoFrameYUV.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// Some scaler paths store a few bytes past a row's end; a small tail keeps them in bounds.
constexpr int kScalerSlack = 64;

// A tightly packed plane of rows x rowBytes: the picture's own memory when its rows already lie
// packed, else a packed copy.
VqPlane packedPlane(const std::shared_ptr<const AVFrame> &owner, const uint8_t *source, int sourceLinesize,
                    int rowBytes, int rows)
{
    if (rowBytes <= 0 || rows <= 0)
        return {};
    const qsizetype size = qsizetype(rowBytes) * rows;
    if (owner && (sourceLinesize == rowBytes || rows == 1))
        return VqPlane(owner, source, size);
    std::shared_ptr<uchar[]> bytes(new uchar[size_t(size)]);
    const int copied = std::min(sourceLinesize, rowBytes);
    for (int row = 0; row < rows; ++row) {
        uchar *destination = bytes.get() + qsizetype(row) * rowBytes;
        std::memcpy(destination, source + qsizetype(row) * sourceLinesize, size_t(copied));
        if (copied < rowBytes)
            std::memset(destination + copied, 0, size_t(rowBytes - copied));
    }
    const uchar *start = bytes.get();
    return VqPlane(std::move(bytes), start, size);
}

bool hasYUVSamples(int pixelFormat)
{
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    return descriptor && !(descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

// The scaler reads YUV pictures with the picture's own matrix and range, instead of its default
// (BT.601, limited unless the format is a JPEG one). Towards RGB it writes full range; towards
// YUV it keeps the samples as they are, so that they keep their picture's tags. Set only when
// it differs, since the scaler rebuilds its tables each time (it keeps copies of the tables, so
// they compare by content).
void followPictureColour(SwsContext *scaler, const AVFrame *picture, bool toRGB)
{
    if (!hasYUVSamples(picture->format))
        return;
    const VqPictureColour colour = VqPictureColour::of(picture);
    const int *wantedTable = sws_getCoefficients(colour.ffmpegColorspace());
    const int *outputTable = toRGB ? sws_getCoefficients(SWS_CS_DEFAULT) : wantedTable;
    const int outputFull = toRGB ? 1 : int(colour.fullRange);
    int *inverseTable = nullptr, *table = nullptr;
    int sourceFull = 0, destinationFull = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler, &inverseTable, &sourceFull, &table, &destinationFull, &brightness, &contrast,
                                 &saturation) == 0
        && std::equal(wantedTable, wantedTable + 4, inverseTable) && sourceFull == int(colour.fullRange)
        && destinationFull == outputFull)
        return;
    constexpr int kUnchanged = 1 << 16; // contrast and saturation in 16.16 fixed point
    sws_setColorspaceDetails(scaler, wantedTable, int(colour.fullRange), outputTable, outputFull, 0, kUnchanged,
                             kUnchanged);
}
} // namespace

VqPictureConverter::~VqPictureConverter()
{
    reset();
}

void VqPictureConverter::reset()
{
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    av_frame_free(&m_planar);
}

bool VqPictureConverter::isPlanar420(int pixelFormat)
{
    return pixelFormat == AV_PIX_FMT_YUV420P || pixelFormat == AV_PIX_FMT_YUVJ420P;
}

SwsContext *VqPictureConverter::scalerFor(const AVFrame *picture, AVPixelFormat target)
{
    m_scaler = sws_getCachedContext(m_scaler, picture->width, picture->height,
                                    AVPixelFormat(picture->format), picture->width,
                                    picture->height, target, SWS_FAST_BILINEAR, nullptr,
                                    nullptr, nullptr);
    if (m_scaler)
        followPictureColour(m_scaler, picture, target == AV_PIX_FMT_RGB24);
    return m_scaler;
}

bool VqPictureConverter::toRGB(const AVFrame *picture, VqVideoFrameRGB &frame)
{
    if (picture->width <= 0 || picture->height <= 0 || !scalerFor(picture, AV_PIX_FMT_RGB24))
        return false;
    const int linesize = picture->width * 3; // packed rows, as an alignment of 1 gives
    QByteArray rgb(qsizetype(linesize) * picture->height + kScalerSlack, Qt::Uninitialized);
    uint8_t *planes[4] = {reinterpret_cast<uint8_t *>(rgb.data()), nullptr, nullptr, nullptr};
    const int linesizes[4] = {linesize, 0, 0, 0};
    if (sws_scale(m_scaler, picture->data, picture->linesize, 0, picture->height, planes, linesizes) <= 0)
        return false;
    rgb.truncate(qsizetype(linesize) * picture->height);
    frame.rgb = std::move(rgb);
    frame.linesize = quint64(linesize);
    frame.width = quint64(picture->width);
    frame.height = quint64(picture->height);
    return true;
}

const AVFrame *VqPictureConverter::planar420Of(const AVFrame *picture)
{
    if (isPlanar420(picture->format) && picture->linesize[0] > 0 && picture->linesize[1] > 0
        && picture->linesize[2] > 0)
        return picture;
    if (!scalerFor(picture, AV_PIX_FMT_YUV420P))
        return nullptr;
    if (!m_planar || m_planar->width != picture->width || m_planar->height != picture->height) {
        av_frame_free(&m_planar);
        m_planar = av_frame_alloc();
        if (!m_planar)
            return nullptr;
        m_planar->format = AV_PIX_FMT_YUV420P;
        m_planar->width = picture->width;
        m_planar->height = picture->height;
        if (av_frame_get_buffer(m_planar, 0) < 0) {
            av_frame_free(&m_planar);
            return nullptr;
        }
    }
    if (sws_scale(m_scaler, picture->data, picture->linesize, 0, picture->height,
                  m_planar->data, m_planar->linesize) <= 0)
        return nullptr;
    return m_planar;
}

bool VqPictureConverter::toYUV(const AVFrame *picture, VqVideoFrameYUV &frame)
{
    if (picture->width <= 0 || picture->height <= 0)
        return false;
    const AVFrame *planar = planar420Of(picture);
    if (!planar)
        return false;
    const int width = picture->width;
    const int height = picture->height;
    // The decoder's picture is reference-counted: holding a reference keeps its planes valid
    // for as long as the frame lives. The scaler's scratch picture is reused, so it is copied.
    std::shared_ptr<const AVFrame> owner;
    if (planar == picture) {
        AVFrame *reference = av_frame_clone(picture);
        if (!reference)
            return false;
        owner.reset(reference, [](const AVFrame *f) {
            AVFrame *mutableFrame = const_cast<AVFrame *>(f);
            av_frame_free(&mutableFrame);
        });
    }
    frame.luma = packedPlane(owner, planar->data[0], planar->linesize[0], width, height);
    frame.chromaB = packedPlane(owner, planar->data[1], planar->linesize[1], width / 2, height / 2);
    frame.chromaR = packedPlane(owner, planar->data[2], planar->linesize[2], width / 2, height / 2);
    frame.width = quint64(width);
    frame.height = quint64(height);
    frame.colour = VqPictureColour::of(picture);
    return true;
}
