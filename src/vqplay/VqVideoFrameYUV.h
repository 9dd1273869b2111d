#pragma once

#include "VqVideoFrame.h"

#include "VqPictureColour.h"
#include "VqPlane.h"

// Planar 4:2:0 picture: `luma` is width x height bytes, `chromaB` and `chromaR` are
// (width / 2) x (height / 2) bytes each (halves rounded down). Every plane is tightly packed,
// top row first; the colour conversion is left to the video view's shader, which follows
// `colour` (a frame made without it is taken as full-range BT.601). The planes usually share the
// decoder's own picture memory instead of copying it.
class VqVideoFrameYUV : public VqVideoFrame
{
public:
    VqVideoFrameYUV() : VqVideoFrame(YUV) {}

    VqPlane luma;
    VqPlane chromaB;
    VqPlane chromaR;
    VqPictureColour colour;
};
