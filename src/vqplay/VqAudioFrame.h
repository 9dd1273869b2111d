#pragma once

#include "VqMovieFrame.h"

#include <QByteArray>

// Sound in the audio output's channel count: interleaved 32-bit floats in -1..+1.
class VqAudioFrame : public VqMovieFrame
{
public:
    VqAudioFrame() : VqMovieFrame(Audio) {}

    QByteArray samples;
};
