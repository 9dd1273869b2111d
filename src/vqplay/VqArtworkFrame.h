#pragma once

#include "VqMovieFrame.h"

#include <QByteArray>
#include <QImage>

// An attached cover picture, as stored in the source (position and duration 0).
class VqArtworkFrame : public VqMovieFrame
{
public:
    VqArtworkFrame() : VqMovieFrame(Artwork) {}

    // The picture decoded as JPEG; a null image when that fails.
    QImage asImage() const { return QImage::fromData(picture, "JPEG"); }

    QByteArray picture;
};
