/*
 * Passes decoded pictures, sound, artwork and subtitles from the decoding queue to the threads
 * that show and play them. addFrames() sorts a batch into the queues; takeVideoFrame() and
 * audioCallbackFillData() drain them. bufferedDuration follows the pictures when there is video
 * and the sound otherwise, and moviePosition is what sound is held back or dropped against. No
 * method holds two of the locks at once, so they need no locking order.
 */
#include "VqPlaybackState.h"

#include "Log.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

bool VqPlaybackState::addFrames(const VqMovieFrameList &frames)
{
    try {
        // Each kind is queued in its own pass, so a lock is held only for its own queue and the
        // render thread does not wait while pictures are added.
        if (validVideo) {
            std::lock_guard lock(m_videoLock);
            for (const VqMovieFramePtr &frame : frames) {
                if (frame->type() == VqMovieFrame::Video) {
                    m_videoFrames.push_back(std::static_pointer_cast<const VqVideoFrame>(frame));
                    bufferedDuration.fetch_add(frame->duration);
                }
            }
        }
        if (validAudio) {
            std::lock_guard lock(m_audioLock);
            for (const VqMovieFramePtr &frame : frames) {
                if (frame->type() == VqMovieFrame::Audio) {
                    m_audioFrames.push_back(std::static_pointer_cast<const VqAudioFrame>(frame));
                    // With video, the pictures alone measure the buffer; adding the sound too
                    // would count the same stretch of time twice.
                    if (!validVideo)
                        bufferedDuration.fetch_add(frame->duration);
                }
            }
            dropAudioBehindPictureLocked();
        }
        if (!validVideo) {
            for (const VqMovieFramePtr &frame : frames) {
                if (frame->type() == VqMovieFrame::Artwork) {
                    std::lock_guard artworkLock(m_artworkLock);
                    // A single slot, not a queue: newer artwork replaces what has not been taken
                    // yet.
                    m_artworkFrame = std::static_pointer_cast<const VqArtworkFrame>(frame);
                }
            }
        }
        if (validSubtitles && hasSubtitleQueue) {
            std::lock_guard lock(m_subtitleLock);
            for (const VqMovieFramePtr &frame : frames) {
                if (frame->type() == VqMovieFrame::Subtitle)
                    m_subtitles.push_back(std::static_pointer_cast<const VqSubtitleFrame>(frame));
            }
        }
    } catch (const std::exception &exception) {
        // Frames queued before the exception stay queued, and the return value is still worked out
        // from them.
        Log::line(QStringLiteral("get exception for play video :exception:%1").arg(QString::fromUtf8(exception.what())));
    }
    return playing && bufferedDuration < maxBufferedDuration;
}

VqPlaybackState::VideoFrame VqPlaybackState::takeVideoFrame()
{
    std::lock_guard lock(m_videoLock);
    if (m_videoFrames.empty())
        return nullptr;
    VideoFrame frame = std::move(m_videoFrames.front());
    m_videoFrames.pop_front();
    // Taken off under the same lock that addFrames() adds it under, so the count cannot be lowered
    // for a picture before it was raised for it.
    bufferedDuration.fetch_sub(frame->duration);
    ++framesPlayed;
    return frame;
}

VqPlaybackState::VideoFrame VqPlaybackState::nextVideoFrame()
{
    std::lock_guard lock(m_videoLock);
    return m_videoFrames.empty() ? nullptr : m_videoFrames.front();
}

std::shared_ptr<const VqArtworkFrame> VqPlaybackState::takeArtworkFrame()
{
    std::lock_guard lock(m_artworkLock);
    // Hands the artwork out once; later calls give null until addFrames() stores another.
    return std::exchange(m_artworkFrame, nullptr);
}

qsizetype VqPlaybackState::videoFrameCount()
{
    std::lock_guard lock(m_videoLock);
    return qsizetype(m_videoFrames.size());
}

qsizetype VqPlaybackState::audioFrameCount()
{
    std::lock_guard lock(m_audioLock);
    return qsizetype(m_audioFrames.size());
}

void VqPlaybackState::freeBufferedFrames()
{
    {
        std::lock_guard lock(m_audioLock);
        m_audioFrames.clear();
        // The partly played frame has left the queue already, so it must be dropped separately or
        // its rest would still sound after a seek.
        m_currentAudioFrame.clear();
        m_currentAudioFramePos = 0;
    }
    audioClock.reset();
    clearSubtitles();
    bufferedDuration = 0;
}

void VqPlaybackState::clearVideoFrames()
{
    std::lock_guard lock(m_videoLock);
    m_videoFrames.clear();
}

// The pictures go first: a picture taken meanwhile cannot take its duration off the count
// after it was reset.
void VqPlaybackState::emptyQueues()
{
    clearVideoFrames();
    freeBufferedFrames();
}

void VqPlaybackState::clearSubtitles()
{
    std::lock_guard lock(m_subtitleLock);
    m_subtitles.clear();
}

// The render thread drops such sound when it next fills; while no output runs, nothing else
// would, and the queue would grow for as long as the picture plays.
void VqPlaybackState::dropAudioBehindPictureLocked()
{
    if (!validVideo)
        return;
    // With the picture at 10.0 and sound at 5.0, 7.5 and 9.0, the first two go and 9.0 stays.
    // bufferedDuration is left alone because sound is not counted when there is video.
    while (m_audioFrames.size() >= 2 && moviePosition - m_audioFrames.front()->position > kAudioSyncLimit)
        m_audioFrames.pop_front();
}

bool VqPlaybackState::takeAudioFrameLocked()
{
    while (!m_audioFrames.empty()) {
        const AudioFrame &frame = m_audioFrames.front();
        if (validVideo) {
            const double delta = moviePosition - frame->position;
            // With the picture at 10.0, sound at 12.5 gives -2.5 and stays queued, so a later fill
            // can try it again.
            if (delta < -kAudioSyncLimit)
                return false; // the sound is ahead of the picture: wait for it
            // The last queued frame is played however late it is, so slow decoding does not mute
            // the sound altogether.
            if (m_audioFrames.size() >= 2 && delta > kAudioSyncLimit) {
                m_audioFrames.pop_front(); // behind the picture: catch up
                continue;
            }
        } else {
            // Without pictures the sound itself drives the position and the counts that
            // takeVideoFrame() otherwise keeps.
            moviePosition = frame->position;
            bufferedDuration.fetch_sub(frame->duration);
            ++framesPlayed;
        }
        m_currentAudioFrame = frame->samples;
        m_currentAudioFramePos = 0;
        m_currentAudioFramePosition = frame->position;
        // Lets the fill turn a byte offset into time; an empty frame gets 0 instead of a division
        // by zero.
        m_currentAudioSecondsPerByte =
            frame->samples.isEmpty() ? 0.0 : frame->duration / double(frame->samples.size());
        // `frame` refers to the queue's front element, so this must come after its last use.
        m_audioFrames.pop_front();
        // An empty frame would give the fill nothing to copy, so the next one is tried.
        if (!m_currentAudioFrame.isEmpty())
            return true;
    }
    return false;
}

void VqPlaybackState::audioCallbackFillData(float *data, quint32 numFrames, quint32 numChannels)
{
    // Read before any lock or copying, so that time spent filling does not shift the sound clock.
    const VqAudioClock::TimePoint taken = std::chrono::steady_clock::now();
    auto *out = reinterpret_cast<char *>(data);
    qsizetype needed = qsizetype(numFrames) * numChannels * qsizetype(sizeof(float));
    if (buffered) {
        // All-zero bytes are 0.0 floats, hence silence. The queue and the current frame's offset
        // are untouched, so sound resumes where it stopped.
        std::memset(out, 0, size_t(needed));
        audioClock.bufferTaken(taken, 0, 0);
        return;
    }
    std::optional<double> soundStart;
    double soundSeconds = 0;
    while (needed > 0) {
        QByteArray frame; // our own reference: freeBufferedFrames may drop the current frame meanwhile
        qsizetype from = 0, count = 0;
        double frameStart = 0, secondsPerByte = 0;
        {
            std::lock_guard lock(m_audioLock);
            if (m_currentAudioFrame.isEmpty() && !takeAudioFrameLocked())
                break;
            frame = m_currentAudioFrame;
            from = m_currentAudioFramePos;
            frameStart = m_currentAudioFramePosition;
            secondsPerByte = m_currentAudioSecondsPerByte;
            // A request for 512 stereo frames is 4096 bytes; if 3840 are left in the current
            // frame, this round copies those and the next takes 256 from the following frame.
            count = std::min(needed, frame.size() - from);
            if (from + count >= frame.size()) {
                m_currentAudioFrame.clear();
                m_currentAudioFramePos = 0;
            } else {
                m_currentAudioFramePos += count;
            }
        }
        // Copied outside the lock, which keeps the decoding queue's wait short.
        std::memcpy(out, frame.constData() + from, size_t(count));
        // Only the first piece sets the start: halfway into a 0.02 s frame at 3.0, it is 3.01.
        if (!soundStart)
            soundStart = frameStart + double(from) * secondsPerByte;
        soundSeconds += double(count) * secondsPerByte;
        out += count;
        needed -= count;
    }
    if (needed > 0)
        std::memset(out, 0, size_t(needed));
    // Silence padded at the end is not part of soundSeconds, so the clock is told only of real
    // sound.
    audioClock.bufferTaken(taken, soundStart.value_or(0), soundSeconds);
}

bool VqPlaybackState::subtitleForPosition(double position, std::vector<SubtitleFrame> &actual,
                                          std::vector<SubtitleFrame> &outdated)
{
    std::lock_guard lock(m_subtitleLock);
    for (const SubtitleFrame &frame : m_subtitles) {
        // Stopping here relies on subtitles being queued in order of start position.
        if (frame->position > position)
            break;
        // The end is exclusive: a subtitle at 5.0 lasting 2.0 shows at 6.9 and is outdated at 7.0.
        // It stays queued until removeSubtitles() is called.
        if (frame->position + frame->duration <= position)
            outdated.push_back(frame);
        else
            actual.push_back(frame);
    }
    return !actual.empty() || !outdated.empty();
}

void VqPlaybackState::removeSubtitles(const std::vector<SubtitleFrame> &frames)
{
    std::lock_guard lock(m_subtitleLock);
    // Compares pointers, not contents, so another subtitle with equal text and times stays; one
    // already cleared is simply not found.
    for (const SubtitleFrame &frame : frames)
        m_subtitles.erase(std::remove(m_subtitles.begin(), m_subtitles.end(), frame), m_subtitles.end());
}
