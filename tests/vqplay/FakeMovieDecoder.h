#pragma once

// A scripted decoder for the player's logic tests: it gives evenly spaced video frames, audio
// frames, or both side by side, from a start time to an end and records the seeks it was asked
// for.
#include "VqAudioFrame.h"
#include "VqMovieDecoding.h"
#include "VqVideoFrameRGB.h"

#include <QThread>

#include <atomic>
#include <cfloat>
#include <climits>
#include <mutex>
#include <vector>

class FakeMovieDecoder : public VqMovieDecoding
{
public:
    struct Script
    {
        bool network = false;
        bool video = true;
        bool audio = false;
        double duration = 3.0;     // FLT_MAX: no end
        double startTime = 0.0;
        double frameDuration = 0.04;
        double positionStep = 0.04; // how far the position moves per frame
        double end = 3.0;          // the source runs dry here (EOF)
        double moreAfterSeek = 0;  // a seek moves the end this far past its target, as a live
                                   // source that has more to give after a skip
        bool starve = false;       // batches come back empty and the end never comes
        int framesAvailable = INT_MAX; // given before batches come back empty; allowFrames adds
        bool failOpen = false;
        bool blockOpenUntilInterrupted = false;
        QVariantList videoDescriptions = {QStringLiteral("h264, yuv420p, 320x240, 25 fps")};
        QVariantMap metadata;
    };

    explicit FakeMovieDecoder(Script script)
        : m_script(std::move(script)), m_next(m_script.startTime), m_framesAvailable(m_script.framesAvailable)
    {
    }
    // More frames come, as from a source that was slow to send them.
    void allowFrames(int count) { m_framesAvailable += count; }
    void setMoreAfterSeek(double seconds)
    {
        std::lock_guard lock(m_mutex);
        m_script.moreAfterSeek = seconds;
    }

    void setInterruptCallback(InterruptCallback callback) override { m_interrupt = std::move(callback); }
    bool openFile(const QString &path, const QVariantMap &options, VqMovieError *error) override
    {
        m_path = path;
        openOptions = options;
        if (m_script.blockOpenUntilInterrupted) {
            while (!(m_interrupt && m_interrupt()))
                QThread::msleep(2);
            if (error)
                *error = {QStringLiteral("VqMovieDecoder"), 1, QStringLiteral("Unable to open file")};
            return false;
        }
        if (m_script.failOpen && error)
            *error = {QStringLiteral("VqMovieDecoder"), 1, QStringLiteral("Unable to open file")};
        return !m_script.failOpen;
    }
    std::optional<VqMovieFrameList> decodeFrames(double minDuration) override
    {
        std::lock_guard lock(m_mutex);
        ++decodeCalls;
        askedMinimums.push_back(minDuration);
        VqMovieFrameList frames;
        if (m_script.starve)
            return frames;
        double decoded = 0;
        do {
            if (m_next >= m_script.startTime + m_script.end - 1e-9) {
                m_eof = true;
                break;
            }
            if (m_framesAvailable <= 0)
                break;
            --m_framesAvailable;
            frames.append(makeFrame(m_next));
            if (m_script.video && m_script.audio)
                frames.append(makeAudioFrame(m_next));
            m_position = m_next;
            m_next += m_script.positionStep;
            decoded += m_script.frameDuration;
        } while (decoded < minDuration);
        return frames;
    }
    void setPosition(double seconds) override
    {
        std::lock_guard lock(m_mutex);
        seeks.push_back(seconds);
        ++seekCount;
        m_next = seconds;
        m_position = seconds;
        m_eof = false;
        if (m_script.moreAfterSeek > 0)
            m_script.end = seconds - m_script.startTime + m_script.moreAfterSeek;
    }
    double position() const override { return m_position; }
    bool setupVideoFrameFormat(int format) override { return format == 0; }
    void setDisableDeinterlacing(bool disable) override { disableDeinterlacing = disable; }
    QString path() const override { return m_path; }
    bool isNetwork() const override { return m_script.network; }
    bool isEOF() const override { return m_eof; }
    bool validVideo() const override { return m_script.video; }
    bool validAudio() const override { return m_script.audio; }
    bool validSubtitles() const override { return false; }
    qint64 selectedAudioStream() const override { return -1; }
    void setSelectedAudioStream(qint64) override {}
    qint64 selectedSubtitleStream() const override { return -1; }
    void setSelectedSubtitleStream(qint64) override {}
    quint64 subtitleStreamsCount() const override { return 0; }
    double duration() const override { return m_script.duration; }
    double startTime() const override { return m_script.startTime; }
    quint64 frameWidth() const override { return 4; }
    quint64 frameHeight() const override { return 2; }
    QVariantMap info() override
    {
        return {{QStringLiteral("video"), m_script.videoDescriptions}, {QStringLiteral("metadata"), m_script.metadata}};
    }

    std::vector<double> seeks;
    std::atomic<int> seekCount = 0;
    std::atomic<int> decodeCalls = 0;
    std::vector<double> askedMinimums; // the minDuration of each call, under the decoder's lock
    std::optional<bool> disableDeinterlacing;
    QVariantMap openOptions;

private:
    VqMovieFramePtr makeFrame(double position) const
    {
        if (m_script.video) {
            auto frame = std::make_shared<VqVideoFrameRGB>();
            frame->width = 4;
            frame->height = 2;
            frame->linesize = 12;
            frame->rgb = QByteArray(24, char(0x80));
            frame->position = position;
            frame->duration = m_script.frameDuration;
            return frame;
        }
        return makeAudioFrame(position);
    }
    VqMovieFramePtr makeAudioFrame(double position) const
    {
        auto frame = std::make_shared<VqAudioFrame>();
        frame->samples = QByteArray(64, 0);
        frame->position = position;
        frame->duration = m_script.frameDuration;
        return frame;
    }

    Script m_script;
    InterruptCallback m_interrupt;
    QString m_path;
    std::mutex m_mutex;
    double m_next;
    std::atomic<int> m_framesAvailable;
    std::atomic<double> m_position = 0;
    std::atomic<bool> m_eof = false;
};
