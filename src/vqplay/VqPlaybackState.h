#pragma once

#include "VqArtworkFrame.h"
#include "VqAudioClock.h"
#include "VqAudioFrame.h"
#include "VqMovieFrame.h"
#include "VqSubtitleFrame.h"
#include "VqVideoFrame.h"

#include <QByteArray>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// What the player shares with its decoding queue and with the audio render thread: the three
// frame queues, each behind its own lock, and the few flags and numbers those threads read.
// Widget-free, so the last holder may release it on any thread.
//
// The valid* flags are set once on the main thread before any other thread sees the state.
class VqPlaybackState
{
public:
    using VideoFrame = std::shared_ptr<const VqVideoFrame>;
    using AudioFrame = std::shared_ptr<const VqAudioFrame>;
    using SubtitleFrame = std::shared_ptr<const VqSubtitleFrame>;

    // Sound more than this far from the picture is either held back (ahead) or dropped (behind).
    static constexpr double kAudioSyncLimit = 2.0;

    std::atomic<bool> playing = false;
    std::atomic<bool> interrupted = false;
    std::atomic<bool> buffered = false;
    std::atomic<bool> decoding = false;
    std::atomic<double> bufferedDuration = 0;
    std::atomic<double> moviePosition = 0;
    std::atomic<double> maxBufferedDuration = 0;
    // Pictures taken for showing, or, for a source without pictures, sound frames taken for
    // playing: what the stall watchdog judges a live source by. A seek moves the position, not
    // this.
    std::atomic<quint64> framesPlayed = 0;
    bool validVideo = false;
    // Choosing streams in the info table changes these on the main thread while the decoding
    // queue reads them.
    std::atomic<bool> validAudio = false;
    std::atomic<bool> validSubtitles = false;
    bool hasSubtitleQueue = false;
    // The position of the sound the device plays, kept by the audio fill.
    VqAudioClock audioClock;

    // Decoding queue: queues a batch; true while the player plays and the buffer is below its
    // maximum (go on decoding).
    bool addFrames(const VqMovieFrameList &frames);

    // Main thread: the next picture, its duration taken off the buffer; null when none is queued.
    VideoFrame takeVideoFrame();
    // Main thread: the picture that takeVideoFrame would give, left in the queue.
    VideoFrame nextVideoFrame();
    std::shared_ptr<const VqArtworkFrame> takeArtworkFrame();
    qsizetype videoFrameCount();
    qsizetype audioFrameCount();
    // Empties the audio and subtitle queues and the buffer count, and forgets the sound clock;
    // the video queue stays.
    void freeBufferedFrames();
    void clearVideoFrames();
    // Every queue and the buffer count, as for a seek: nothing decoded before stays.
    void emptyQueues();
    void clearSubtitles();

    // Render thread: fills numFrames x numChannels interleaved floats. While buffering, or when
    // the sound runs more than 2 s ahead of the picture, or nothing is queued, silence. The
    // device takes the buffer now: the sound clock learns where its sound starts and how long
    // it lasts.
    void audioCallbackFillData(float *data, quint32 numFrames, quint32 numChannels);

    // The subtitles at a position: `actual` are showing, `outdated` ended at or before it.
    // Frames that start after the position are neither. True when either list has any.
    bool subtitleForPosition(double position, std::vector<SubtitleFrame> &actual,
                             std::vector<SubtitleFrame> &outdated);
    void removeSubtitles(const std::vector<SubtitleFrame> &frames);

private:
    // Under m_audioLock: takes the next playable audio frame into m_currentAudioFrame; false
    // when the fill must end with silence.
    bool takeAudioFrameLocked();
    // Under m_audioLock: drops queued sound more than the sync limit behind the picture, as the
    // render thread does, keeping at least one frame.
    void dropAudioBehindPictureLocked();

    std::mutex m_videoLock;
    std::deque<VideoFrame> m_videoFrames;
    std::mutex m_audioLock;
    std::deque<AudioFrame> m_audioFrames;
    QByteArray m_currentAudioFrame;
    qsizetype m_currentAudioFramePos = 0;
    // Where the current frame's first byte lies on the time line, and how long a byte of it plays.
    double m_currentAudioFramePosition = 0;
    double m_currentAudioSecondsPerByte = 0;
    std::mutex m_subtitleLock;
    std::deque<SubtitleFrame> m_subtitles;
    std::mutex m_artworkLock;
    std::shared_ptr<const VqArtworkFrame> m_artworkFrame;
};
