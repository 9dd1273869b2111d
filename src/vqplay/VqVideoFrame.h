#pragma once

#include "VqMovieFrame.h"

#include <QtGlobal>

// A picture; its pixels live in the RGB or YUV kind.
class VqVideoFrame : public VqMovieFrame
{
public:
    enum Format { RGB = 0, YUV = 1 };

    int format() const { return m_format; }

    quint64 width = 0;  // pixels
    quint64 height = 0; // pixels

protected:
    explicit VqVideoFrame(int format) : VqMovieFrame(Video), m_format(format) {}

private:
    int m_format;
};
