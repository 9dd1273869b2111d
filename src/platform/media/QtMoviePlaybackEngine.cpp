#include "QtMoviePlaybackEngine.h"

#include "VideoFrameWidget.h"

#include "Log.h"

#include <QAudioDevice>
#include <QMediaDevices>

QtMoviePlaybackEngine::QtMoviePlaybackEngine()
    : m_widget(new VideoFrameWidget)
{
    m_widget->setAttribute(Qt::WA_TransparentForMouseEvents); // taps belong to the player's view
    // Qt 6.4's FFmpeg backend crashes feeding sound to a machine with no audio device: there
    // the movie plays silent.
    if (QMediaDevices::audioOutputs().isEmpty())
        Log::line(QStringLiteral("movie player: no audio device, playing without sound"));
    else
        m_player.setAudioOutput(&m_audio);
    m_player.setVideoSink(m_widget->videoSink());
    QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
                     [this](QMediaPlayer::MediaStatus status) { statusChanged(status); });
    QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
                     [this](QMediaPlayer::Error, const QString &text) { failed(text); });
}

QtMoviePlaybackEngine::~QtMoviePlaybackEngine()
{
    m_player.stop();
    m_player.setVideoSink(nullptr);
    delete m_widget.data();
}

void QtMoviePlaybackEngine::setSource(const QUrl &url)
{
    m_preparedTold = false;
    m_failureTold = false;
    m_player.setSource(url);
}

void QtMoviePlaybackEngine::play()
{
    m_player.play();
}

void QtMoviePlaybackEngine::pause()
{
    m_player.pause();
}

void QtMoviePlaybackEngine::stop()
{
    m_player.stop();
}

void QtMoviePlaybackEngine::seek(double seconds)
{
    m_player.setPosition(qint64(seconds * 1000));
}

QWidget *QtMoviePlaybackEngine::videoWidget()
{
    return m_widget;
}

void QtMoviePlaybackEngine::statusChanged(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        if (!m_preparedTold && !m_failureTold) {
            m_preparedTold = true;
            reportPrepared();
        }
        break;
    case QMediaPlayer::EndOfMedia:
        reportEnded();
        break;
    case QMediaPlayer::InvalidMedia:
        failed(m_player.errorString());
        break;
    default:
        break;
    }
}

void QtMoviePlaybackEngine::failed(const QString &error)
{
    // The player tells one failure twice (an error and invalid media).
    if (m_failureTold)
        return;
    m_failureTold = true;
    reportFailed(error.isEmpty() ? QStringLiteral("the media cannot be played") : error);
}
