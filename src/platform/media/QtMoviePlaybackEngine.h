#pragma once

#include "MoviePlaybackEngine.h"

#include <QObject>
#include <QPointer>

class QThread;
class ThreadedMediaPlayer;
class VideoFrameWidget;

// Plays through QMediaPlayer into a VideoFrameWidget. The player lives on a thread of its own:
// Qt 6.4's FFmpeg backend opens a source inside setSource, and a stream server that is slow or
// never answers must not hold up the screens. Commands go to that thread in order; its reports
// come back to the main thread, where the ones about an earlier source are dropped. The media
// counts as prepared once it has loaded, ended at the end of media, failed on a player error or
// media that cannot be played; each at most once per source.
//
// Going away never waits for the player's thread: a player still stuck opening a source is
// deleted on its thread when the open returns. Main thread only.
class QtMoviePlaybackEngine : public MoviePlaybackEngine
{
public:
    QtMoviePlaybackEngine();
    ~QtMoviePlaybackEngine() override;

    void setSource(const QUrl &url) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    QWidget *videoWidget() override;

private:
    void report(quint64 source, int status, const QString &error);

    QThread *m_thread;
    ThreadedMediaPlayer *m_player; // lives on m_thread; deletes itself there after the engine goes
    QObject m_receiver; // the main-thread end of the player's reports; goes with the engine
    QPointer<VideoFrameWidget> m_widget; // handed to the player's view, which may delete it first
    quint64 m_source = 0;
    bool m_preparedTold = false;
    bool m_failureTold = false;
};
