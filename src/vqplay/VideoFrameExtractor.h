#pragma once

#include <QImage>
#include <QString>

#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
class VqPictureConverter;

// Takes one still picture from a video file or stream and stores it as that source's thumbnail
// file: "<key>_cacheThumbnail.jpg" in the caches' "Thumbnail" folder (the folder itself is made
// by whoever asks for thumbnails). Use: initWithVideo, seekTime, stepFrame, cacheCurrentImage,
// then read thumbmailPath.
//
// Time budget: 8 s from the start of the open for everything this extractor does — the open, the
// seek and every read. Past it every blocking FFmpeg call fails at once, so a slow or silent
// source costs its caller at most the budget. The budget runs on the foundation Clock.
//
// Threads: one extractor is used by one thread from creation to release; different extractors
// may run on different threads at once.
class VideoFrameExtractor
{
public:
    static constexpr double kTimeBudget = 8.0; // seconds

    // Opens the source (a file path, a "file:" address or a network address) and its best video
    // stream; nullptr when it cannot be used (the reason goes to FFmpeg's log at error level).
    // A source without sound is fine: only the picture is used.
    static std::unique_ptr<VideoFrameExtractor> initWithVideo(const QString &source);
    ~VideoFrameExtractor();

    // Seeks the video stream to the key frame at or before the time; a failed seek is not reported, the next step reads on from
    // wherever the input is.
    void seekTime(double seconds);
    // Reads until the next video picture is decoded; false at the end of input, on a read
    // failure, or once the time budget is spent.
    bool stepFrame();

    // Converts the current picture and writes it as the thumbnail file of `key` (every "/" in
    // it counts as "_", so the file always lands in the thumbnail folder). True only when the
    // file was written and put in place; thumbmailPath is set only then.
    bool cacheCurrentImage(const QString &key);
    // The same with the key made from the source: a network address with "/" replaced, a local
    // file's last path component.
    bool cacheCurrentImage();
    // The current picture, also written as by cacheCurrentImage(); a null image when there is none.
    QImage currentImage();
    // The file that the last successful cacheCurrentImage wrote; empty before that.
    QString thumbmailPath() const { return m_thumbmailPath; }

    // Encodes as PNG when the path's extension is "png", else as JPEG at the smallest size, and
    // writes the file atomically (replacing an existing one). True only when the encoding gave
    // bytes and the file was written and renamed into place.
    static bool writeImage(const QImage &image, const QString &path);
    // The thumbnail key of a source: every "/" replaced by "_".
    static QString thumbnailKey(const QString &source);
    // Where the thumbnail of a key lives.
    static QString thumbnailPath(const QString &key);

    QString currentMoviePath() const { return m_currentMoviePath; }
    // Seconds of the container; 0 when it does not say (live streams).
    double duration() const;
    // Seconds: the timestamp of the last packet read, in the video stream's time base.
    double currentTime() const;
    int sourceWidth() const;
    int sourceHeight() const;
    // The size the picture is converted to: the source's own.
    int outputWidth() const { return sourceWidth(); }
    int outputHeight() const { return sourceHeight(); }
    int videoStream() const { return m_videoStream; }
    int audioStream() const { return m_audioStream; }

    VideoFrameExtractor(const VideoFrameExtractor &) = delete;
    VideoFrameExtractor &operator=(const VideoFrameExtractor &) = delete;

private:
    VideoFrameExtractor();
    bool open(const QString &source);
    bool openVideoDecoder();
    bool receivePicture();
    // The current picture as RGB at its own size; a null image when there is none.
    QImage convertCurrentPicture();
    bool storeThumbnail(const QImage &image, const QString &key);
    QString sourceKey() const;
    static int interruptHandler(void *extractor);
    bool budgetSpent() const;

    AVFormatContext *m_formatCtx = nullptr;
    AVCodecContext *m_codecCtx = nullptr;
    AVFrame *m_frame = nullptr;   // the last decoded picture
    AVFrame *m_decoded = nullptr; // scratch: a failed receive must not wipe the last picture
    AVPacket *m_packet = nullptr;
    std::unique_ptr<VqPictureConverter> m_converter;
    int m_videoStream = -1;
    int m_audioStream = -1;
    qint64 m_lastPacketTimestamp = 0;
    double m_openURLTimestamp = 0; // Clock seconds at the start of the open; never cleared
    QString m_currentMoviePath;
    QString m_thumbmailPath;
};
