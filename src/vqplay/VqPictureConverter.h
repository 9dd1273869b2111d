#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;
class VqVideoFrameRGB;
class VqVideoFrameYUV;

// Turns decoded pictures into the packed forms the video view shows. Every call follows the
// picture's own size and pixel format (a stream may change both mid-way, as adaptive streams
// do); the scaler is rebuilt only when they change. Not thread-safe: one owner at a time.
class VqPictureConverter
{
public:
    VqPictureConverter() = default;
    ~VqPictureConverter();

    // Packed RGB24 at the picture's size into frame.rgb, frame.linesize, frame.width and
    // frame.height; false when no scaler can be made for the picture.
    bool toRGB(const AVFrame *picture, VqVideoFrameRGB &frame);
    // Tightly packed 4:2:0 planes; pictures in any other layout go through the scaler first.
    bool toYUV(const AVFrame *picture, VqVideoFrameYUV &frame);
    void reset();

    static bool isPlanar420(int pixelFormat);

    VqPictureConverter(const VqPictureConverter &) = delete;
    VqPictureConverter &operator=(const VqPictureConverter &) = delete;

private:
    SwsContext *scalerFor(const AVFrame *picture, AVPixelFormat target);
    const AVFrame *planar420Of(const AVFrame *picture);

    SwsContext *m_scaler = nullptr;
    AVFrame *m_planar = nullptr; // scratch 4:2:0 picture for pictures in other layouts
};
