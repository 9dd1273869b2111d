#pragma once

#include "MoviePlaybackEngine.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>

class VideoFrameWidget;

// Plays through QMediaPlayer into a VideoFrameWidget. The media counts as prepared once it has
// loaded (reported once per source), ended at the end of media, failed on a player error or
// media that cannot be played (reported once per source). Main thread only.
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
    void statusChanged(QMediaPlayer::MediaStatus status);
    void failed(const QString &error);

    QMediaPlayer m_player;
    QAudioOutput m_audio;
    QPointer<VideoFrameWidget> m_widget; // handed to the player's view, which may delete it first
    bool m_preparedTold = false;
    bool m_failureTold = false;
};
