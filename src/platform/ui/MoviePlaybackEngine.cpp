/*
 * Passes engine reports to the listener, and supplies an engine that only logs its commands as
 * text, in call order.
 */
#include "MoviePlaybackEngine.h"

void MoviePlaybackEngine::reportPrepared()
{
    // Calling an empty std::function throws, so a callback left unset is skipped.
    if (m_listener.prepared)
        m_listener.prepared();
}

void MoviePlaybackEngine::reportEnded()
{
    if (m_listener.ended)
        m_listener.ended();
}

void MoviePlaybackEngine::reportFailed(const QString &error)
{
    if (m_listener.failed)
        m_listener.failed(error);
}

void RecordingMoviePlaybackEngine::setSource(const QUrl &url)
{
    m_source = url;
    m_calls << QStringLiteral("source ") + url.toString();
}

void RecordingMoviePlaybackEngine::play()
{
    m_calls << QStringLiteral("play");
}

void RecordingMoviePlaybackEngine::pause()
{
    m_calls << QStringLiteral("pause");
}

void RecordingMoviePlaybackEngine::stop()
{
    m_calls << QStringLiteral("stop");
}

void RecordingMoviePlaybackEngine::seek(double seconds)
{
    // The number keeps six significant digits: 1234.567 is logged as "seek 1234.57".
    m_calls << QStringLiteral("seek ") + QString::number(seconds);
}
