#pragma once

extern "C" {
#include <libavutil/frame.h>
}

// Removes combing from an interlaced picture by rebuilding its bottom field from the top field
// (each odd row becomes the mean of the rows around it). Works on planar 8-bit YUV and grey
// pictures; any other picture is left alone.
class VqDeinterlacer
{
public:
    // Deinterlaces the picture in place (copying its pixels first when the decoder still
    // shares them); false when the picture was left as it was.
    static bool deinterlace(AVFrame *picture);
};
