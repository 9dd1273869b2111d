#pragma once

#include "VqVideoFrame.h"

#include <QByteArray>

// Planar 4:2:0 picture: `luma` is width x height bytes, `chromaB` and `chromaR` are
// (width / 2) x (height / 2) bytes each (halves rounded down). Every plane is tightly packed,
// top row first; the colour conversion is left to the video view's shader.
class VqVideoFrameYUV : public VqVideoFrame
{
public:
    VqVideoFrameYUV() : VqVideoFrame(YUV) {}

    QByteArray luma;
    QByteArray chromaB;
    QByteArray chromaR;
};
