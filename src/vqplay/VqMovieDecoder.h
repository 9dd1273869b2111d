#pragma once

#include "VqMovieError.h"
#include "VqMovieFrame.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
class VqAudioConverter;
class VqPictureBuffers;
class VqPictureConverter;

// Turns one media source (a file path or a network address) into timed frames: pictures as
// RGB or YUV frames, sound as float frames in the audio output's form, cover art and text
// subtitles. One decoder per source.
//
// Threads: open on a background thread; afterwards decodeFrames, setPosition and the stream
// selectors may come from different threads: they are serialised by one lock, so a selector
// waits for a decoding pass that is running. isEOF, position, isNetwork, validVideo, validAudio
// and validSubtitles may be read from any thread at any time; info is made once under the
// lock (ask for it before decoding starts, as the player does) and then kept.
class VqMovieDecoder
{
public:
    enum ErrorCode {
        ErrorOpenFile = 1,
        ErrorStreamInfoNotFound = 2,
        ErrorStreamNotFound = 3,
        ErrorCodecNotFound = 4,
        ErrorOpenCodec = 5,
        ErrorAllocateFrame = 6,
        ErrorSetupScaler = 7,
        ErrorReSampler = 8,
        ErrorUnsupported = 9,
    };
    enum FrameFormat { FrameFormatRGB = 0, FrameFormatYUV = 1 };

    // Asked from inside blocking FFmpeg calls, on whatever thread is blocked: true abandons
    // the call. Must be safe to call from any thread.
    using InterruptCallback = std::function<bool()>;

    static const QString errorDomain;
    // Seconds that opening a source may take when an interrupt callback is set.
    static constexpr double kOpenTimeLimit = 8.0;
    // The untranslated text of an error code ("Unable to open file", ...).
    static QString errorText(int code);
    // Decoding threads per video decoder; 0 (the default) fits them to the stream's picture
    // size and rate. Read at each stream open.
    static void setDecodingThreads(int threads);
    // The threads chosen for a picture size and rate (frames a second, 0 when unknown): enough
    // for real time with room to spare rather than one per core. 0 (FFmpeg's choice) when the
    // size is unknown.
    static int decodingThreadsFor(int width, int height, double fps);

    VqMovieDecoder();
    ~VqMovieDecoder();

    bool openFile(const QString &path, const QVariantMap &options, VqMovieError *error = nullptr);
    bool openFile(const QString &path, VqMovieError *error = nullptr);
    void closeFile();

    // At least minDuration seconds of frames (of video, or of audio without video), in decode
    // order; nullopt when neither a video nor an audio stream is open.
    std::optional<VqMovieFrameList> decodeFrames(double minDuration);
    bool setupVideoFrameFormat(int format);
    int videoFrameFormat() const { return m_videoFrameFormat; }

    double position() const { return m_position; }
    // Seeks to the key frame at or before the position; the pictures and the sound that end
    // before the position are then decoded but not handed out, so the first frames of the next
    // pass are the position's own. A position past the last picture gives that last picture, at
    // the end of input. A seek the source refuses leaves the reading where it was.
    void setPosition(double seconds);
    double duration() const;
    double startTime() const;
    double fps() const { return m_fps; }
    double sampleRate() const;
    quint64 frameWidth() const;
    quint64 frameHeight() const;

    quint64 audioStreamsCount() const;
    quint64 subtitleStreamsCount() const;
    qint64 selectedAudioStream() const;
    void setSelectedAudioStream(qint64 selected);
    qint64 selectedSubtitleStream() const;
    void setSelectedSubtitleStream(qint64 selected);
    bool validVideo() const { return m_videoStream != -1; }
    bool validAudio() const { return m_audioStream != -1; }
    bool validSubtitles() const { return m_subtitleStream != -1; }

    QVariantMap info();
    QString videoStreamFormatName() const;

    bool isEOF() const { return m_isEOF; }
    bool isNetwork() const { return m_isNetwork; }
    QString path() const;
    void setPath(const QString &path);
    bool disableDeinterlacing() const { return m_disableDeinterlacing; }
    void setDisableDeinterlacing(bool disable) { m_disableDeinterlacing = disable; }

    // Set before the open, for the open time limit and the abort to apply.
    void setInterruptCallback(InterruptCallback callback) { m_interruptCallback = std::move(callback); }
    bool interruptDecoder() const;

    VqMovieDecoder(const VqMovieDecoder &) = delete;
    VqMovieDecoder &operator=(const VqMovieDecoder &) = delete;

private:
    static int interruptHandler(void *decoder);
    int openInput(const QString &path, const QVariantMap &options);
    int openVideoStream();
    int openVideoStreamAt(int index);
    int openAudioStream();
    int openAudioStreamAt(int index);
    int openSubtitleStreamAt(int index);
    void closeVideoStream();
    void closeAudioStream();
    void closeSubtitleStream();
    AVCodecContext *openCodec(int index, int &error, VqPictureBuffers *buffers = nullptr);
    std::vector<int> streamsOfType(int mediaType) const;

    // One call of decodeFrames: what it gathered and whether it has enough.
    struct DecodePass
    {
        VqMovieFrameList frames;
        double minDuration = 0;
        double decoded = 0;
        bool finished = false;
    };
    void decodeVideo(const AVPacket *packet, DecodePass &pass);
    void decodeAudio(const AVPacket *packet, DecodePass &pass);
    void decodeSubtitle(AVPacket *packet, DecodePass &pass);
    // Hands out the picture in m_videoFrame (deinterlaced first unless that is off).
    void handOutPicture(DecodePass &pass);
    // At the end of input: a seek past the last picture lands on it.
    void handOutPassedPicture(DecodePass &pass);
    double videoFrameDuration(const AVFrame *picture) const;
    void clearSeekTarget();
    void countFrame(const VqMovieFramePtr &frame, DecodePass &pass);
    VqMovieFramePtr makeVideoFrame();
    VqMovieFramePtr makeAudioFrame();
    VqMovieFramePtr makeSubtitleFrame(const struct AVSubtitle &subtitle);
    QString streamDescription(int index, const QString &prefix) const;

    mutable std::mutex m_lock; // serialises everything that touches the decoding state
    QString m_path;
    std::atomic<bool> m_isNetwork = false;
    AVFormatContext *m_formatCtx = nullptr;
    std::atomic<qint64> m_videoStream = -1;
    std::atomic<qint64> m_audioStream = -1;
    std::atomic<qint64> m_subtitleStream = -1;
    quint64 m_artworkStream = quint64(-1);
    std::vector<int> m_videoStreams, m_audioStreams, m_subtitleStreams;
    AVCodecContext *m_videoCodecCtx = nullptr;
    AVCodecContext *m_audioCodecCtx = nullptr;
    AVCodecContext *m_subtitleCodecCtx = nullptr;
    AVFrame *m_videoFrame = nullptr;
    AVFrame *m_audioFrame = nullptr;
    // The last picture decoded before a pending seek target, kept for a target past the end.
    AVFrame *m_passedPicture = nullptr;
    // Frames ending at or before these times are dropped: a seek's target not reached yet
    // (minus infinity when none is pending).
    double m_videoSeekTarget = -INFINITY;
    double m_audioSeekTarget = -INFINITY;
    AVPacket *m_packet = nullptr;
    double m_videoTimeBase = 0;
    double m_audioTimeBase = 0;
    std::atomic<double> m_fps = 0;
    std::atomic<int> m_videoFrameFormat = FrameFormatRGB;
    std::unique_ptr<VqPictureBuffers> m_pictureBuffers;
    std::unique_ptr<VqPictureConverter> m_pictureConverter;
    std::unique_ptr<VqAudioConverter> m_audioConverter;
    qint64 m_subtitleASSEvents = -1;
    std::atomic<double> m_position = 0;
    std::atomic<bool> m_isEOF = false;
    std::atomic<bool> m_disableDeinterlacing = false;
    std::mutex m_infoLock;
    QVariantMap m_info;
    bool m_infoMade = false;
    InterruptCallback m_interruptCallback;
    std::atomic<double> m_openURLTimestamp = -1;
};
