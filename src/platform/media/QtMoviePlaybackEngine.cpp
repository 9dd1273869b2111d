#include "QtMoviePlaybackEngine.h"

#include "Log.h"
#include "VideoFrameWidget.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QThread>
#include <QVideoSink>

namespace {
// What the player's thread reports besides QMediaPlayer's own statuses.
constexpr int kFailed = -1;
} // namespace

// The QMediaPlayer and what it plays into, made, used and deleted on the engine's thread.
class ThreadedMediaPlayer : public QObject
{
    Q_OBJECT
public:
    ThreadedMediaPlayer(QVideoSink *sink, bool withSound)
        : m_sink(sink)
        , m_withSound(withSound)
    {
    }

    // Runs first on the player's thread.
    void setUp()
    {
        m_sink->setParent(this);
        m_player = new QMediaPlayer(this);
        if (m_withSound) {
            m_audio = new QAudioOutput(this);
            m_player->setAudioOutput(m_audio);
        }
        m_player->setVideoSink(m_sink);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            emit reported(m_source, int(status), status == QMediaPlayer::InvalidMedia ? m_player->errorString() : QString());
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &text) { emit reported(m_source, kFailed, text); });
    }

    // QMediaPlayer keeps what it knows of a source set again, an address that failed included,
    // and reports it loaded: the same address is loaded afresh, so it fails again if it fails.
    void setSource(quint64 source, const QUrl &url)
    {
        m_source = source;
        if (m_player->source() == url)
            m_player->setSource(QUrl());
        m_player->setSource(url);
    }

    QMediaPlayer *player() const { return m_player; }

    // The engine is gone: stop, and go with the thread.
    void tearDown()
    {
        m_player->stop();
        deleteLater();
        thread()->quit();
    }

signals:
    void reported(quint64 source, int status, const QString &error);

private:
    QVideoSink *m_sink;
    bool m_withSound;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    quint64 m_source = 0;
};

QtMoviePlaybackEngine::QtMoviePlaybackEngine()
    : m_thread(new QThread)
    , m_widget(new VideoFrameWidget)
{
    // Also brings Qt Multimedia up on the main thread before any player thread uses it.
    const bool withSound = !QMediaDevices::audioOutputs().isEmpty();
    // Qt 6.4's FFmpeg backend crashes feeding sound to a machine with no audio device: there
    // the movie plays silent.
    if (!withSound)
        Log::line(QStringLiteral("movie player: no audio device, playing without sound"));

    auto *sink = new QVideoSink;
    QObject::connect(sink, &QVideoSink::videoFrameChanged, m_widget, &VideoFrameWidget::showFrame);
    m_player = new ThreadedMediaPlayer(sink, withSound);
    QObject::connect(m_player, &ThreadedMediaPlayer::reported, &m_receiver,
                     [this](quint64 source, int status, const QString &error) { report(source, status, error); });
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->setObjectName(QStringLiteral("movie player"));
    sink->moveToThread(m_thread);
    m_player->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_player, [player = m_player] { player->setUp(); }, Qt::QueuedConnection);
}

QtMoviePlaybackEngine::~QtMoviePlaybackEngine()
{
    QObject::disconnect(m_player, nullptr, &m_receiver, nullptr);
    QMetaObject::invokeMethod(m_player, [player = m_player] { player->tearDown(); }, Qt::QueuedConnection);
    delete m_widget.data();
}

void QtMoviePlaybackEngine::setSource(const QUrl &url)
{
    const quint64 source = ++m_source;
    m_preparedTold = false;
    m_failureTold = false;
    QMetaObject::invokeMethod(m_player, [player = m_player, source, url] { player->setSource(source, url); },
                              Qt::QueuedConnection);
}

void QtMoviePlaybackEngine::play()
{
    QMetaObject::invokeMethod(m_player, [player = m_player] { player->player()->play(); }, Qt::QueuedConnection);
}

void QtMoviePlaybackEngine::pause()
{
    QMetaObject::invokeMethod(m_player, [player = m_player] { player->player()->pause(); }, Qt::QueuedConnection);
}

void QtMoviePlaybackEngine::stop()
{
    QMetaObject::invokeMethod(m_player, [player = m_player] { player->player()->stop(); }, Qt::QueuedConnection);
}

void QtMoviePlaybackEngine::seek(double seconds)
{
    const qint64 milliseconds = qint64(seconds * 1000);
    QMetaObject::invokeMethod(m_player, [player = m_player, milliseconds] { player->player()->setPosition(milliseconds); },
                              Qt::QueuedConnection);
}

QWidget *QtMoviePlaybackEngine::videoWidget()
{
    return m_widget;
}

void QtMoviePlaybackEngine::report(quint64 source, int status, const QString &error)
{
    if (source != m_source || m_failureTold)
        return;
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        if (!m_preparedTold) {
            m_preparedTold = true;
            reportPrepared();
        }
        break;
    case QMediaPlayer::EndOfMedia:
        reportEnded();
        break;
    case QMediaPlayer::InvalidMedia:
    case kFailed:
        // The player tells one failure twice (an error and invalid media).
        m_failureTold = true;
        reportFailed(error.isEmpty() ? QStringLiteral("the media cannot be played") : error);
        break;
    default:
        break;
    }
}

#include "QtMoviePlaybackEngine.moc"
