#pragma once

#include <QList>

#include <memory>

// A decoded, timed piece of a source: the only data that travels from the decoder to the player,
// the video view and the audio output. Created by the decoder, then only read, so frames may be
// handed between threads freely.
class VqMovieFrame
{
public:
    enum Type { Audio = 0, Video = 1, Artwork = 2, Subtitle = 3 };

    virtual ~VqMovieFrame() = default;
    int type() const { return m_type; }

    double position = 0; // seconds on the media time line
    double duration = 0; // seconds

protected:
    explicit VqMovieFrame(int type) : m_type(type) {}

private:
    int m_type;
};

using VqMovieFramePtr = std::shared_ptr<VqMovieFrame>;
using VqMovieFrameList = QList<VqMovieFramePtr>;
