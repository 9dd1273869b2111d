#pragma once

#include "VqVideoFrame.h"

#include <QByteArray>
#include <QImage>

// Packed 8-bit R, G, B triples, `linesize` bytes per row, top row first.
class VqVideoFrameRGB : public VqVideoFrame
{
public:
    VqVideoFrameRGB() : VqVideoFrame(RGB) {}

    // A width x height picture of its own; a null image when the pixels do not fill it.
    QImage asImage() const;

    quint64 linesize = 0;
    QByteArray rgb;
};
