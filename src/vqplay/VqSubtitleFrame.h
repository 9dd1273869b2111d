#pragma once

#include "VqMovieFrame.h"

#include <QString>

// Subtitle text with its display window; line breaks as "\n".
class VqSubtitleFrame : public VqMovieFrame
{
public:
    VqSubtitleFrame() : VqMovieFrame(Subtitle) {}

    QString text;
};
