#pragma once

#include "VqMovieError.h"
#include "VqMovieFrame.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class VqMovieDecoder;

// What the player and the video view ask of a decoder. The real one is VqMovieDecoder behind
// VqMovieDecoderAdapter; tests give the player a scripted one to run its loop on virtual time.
// Thread-safety as VqMovieDecoder's: open on one background thread, decodeFrames and
// setPosition serialised by the caller's queue, the flags readable from any thread.
class VqMovieDecoding
{
public:
    using InterruptCallback = std::function<bool()>;

    virtual ~VqMovieDecoding() = default;

    virtual void setInterruptCallback(InterruptCallback callback) = 0;
    virtual bool openFile(const QString &path, const QVariantMap &options, VqMovieError *error) = 0;
    virtual std::optional<VqMovieFrameList> decodeFrames(double minDuration) = 0;
    virtual void setPosition(double seconds) = 0;
    virtual double position() const = 0;
    virtual bool setupVideoFrameFormat(int format) = 0;
    virtual void setDisableDeinterlacing(bool disable) = 0;

    virtual QString path() const = 0;
    virtual bool isNetwork() const = 0;
    virtual bool isEOF() const = 0;
    virtual bool validVideo() const = 0;
    virtual bool validAudio() const = 0;
    virtual bool validSubtitles() const = 0;
    virtual quint64 subtitleStreamsCount() const = 0;
    // The largest float for a source without an end.
    virtual double duration() const = 0;
    virtual double startTime() const = 0;
    virtual quint64 frameWidth() const = 0;
    virtual quint64 frameHeight() const = 0;
    virtual QVariantMap info() = 0;
    // Positions within the audio and subtitle lists of info(); -1 when none is in use. Setting
    // -1 for subtitles turns them off. A stream that fails to open leaves none of its kind.
    virtual qint64 selectedAudioStream() const = 0;
    virtual void setSelectedAudioStream(qint64 selected) = 0;
    virtual qint64 selectedSubtitleStream() const = 0;
    virtual void setSelectedSubtitleStream(qint64 selected) = 0;
};

// The real decoder, unchanged, behind the player's seam.
class VqMovieDecoderAdapter : public VqMovieDecoding
{
public:
    VqMovieDecoderAdapter();
    ~VqMovieDecoderAdapter() override;

    VqMovieDecoder &decoder() { return *m_decoder; }

    void setInterruptCallback(InterruptCallback callback) override;
    bool openFile(const QString &path, const QVariantMap &options, VqMovieError *error) override;
    std::optional<VqMovieFrameList> decodeFrames(double minDuration) override;
    void setPosition(double seconds) override;
    double position() const override;
    bool setupVideoFrameFormat(int format) override;
    void setDisableDeinterlacing(bool disable) override;
    QString path() const override;
    bool isNetwork() const override;
    bool isEOF() const override;
    bool validVideo() const override;
    bool validAudio() const override;
    bool validSubtitles() const override;
    quint64 subtitleStreamsCount() const override;
    double duration() const override;
    double startTime() const override;
    quint64 frameWidth() const override;
    quint64 frameHeight() const override;
    QVariantMap info() override;
    qint64 selectedAudioStream() const override;
    void setSelectedAudioStream(qint64 selected) override;
    qint64 selectedSubtitleStream() const override;
    void setSelectedSubtitleStream(qint64 selected) override;

private:
    std::unique_ptr<VqMovieDecoder> m_decoder;
};
