#include "VideoFrameExtractor.h"

#include "AtomicFile.h"
#include "FFmpegLog.h"
#include "Log.h"
#include "MainQueue.h"
#include "TextRules.h"
#include "Utilities.h"
#include "VqPictureConverter.h"
#include "VqVideoFrameRGB.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <QBuffer>
#include <QCryptographicHash>

#include <algorithm>
#include <atomic>
#include <exception>

namespace {
// This class's own note that FFmpeg networking is set up; the movie decoder keeps its own.
std::atomic<bool> networkInitialized = false;

bool isNetworkSource(const QString &source)
{
    const qsizetype colon = source.indexOf(u':');
    return colon >= 0 && source.left(colon) != QStringLiteral("file");
}

void logError(const char *line)
{
    av_log(nullptr, AV_LOG_ERROR, "%s", line);
}

// A view of the converted bytes without copying them; the image keeps its own reference to
// them, so it may outlive the frame that made it.
QImage imageOf(const VqVideoFrameRGB &rgb)
{
    if (rgb.width == 0 || rgb.height == 0 || rgb.linesize < rgb.width * 3
        || quint64(rgb.rgb.size()) < rgb.linesize * rgb.height)
        return {};
    auto *owner = new QByteArray(rgb.rgb);
    return QImage(reinterpret_cast<const uchar *>(owner->constData()), int(rgb.width), int(rgb.height),
                  qsizetype(rgb.linesize), QImage::Format_RGB888,
                  [](void *bytes) { delete static_cast<QByteArray *>(bytes); }, owner);
}
} // namespace

VideoFrameExtractor::VideoFrameExtractor()
{
    FFmpegLog::applyLevelOnce();
}

VideoFrameExtractor::~VideoFrameExtractor()
{
    m_converter.reset();
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    av_frame_free(&m_decoded);
    avcodec_free_context(&m_codecCtx);
    avformat_close_input(&m_formatCtx);
}

std::unique_ptr<VideoFrameExtractor> VideoFrameExtractor::initWithVideo(const QString &source)
{
    std::unique_ptr<VideoFrameExtractor> extractor(new VideoFrameExtractor);
    if (!extractor->open(source))
        return nullptr;
    return extractor;
}

// ---- opening

bool VideoFrameExtractor::open(const QString &source)
{
    m_currentMoviePath = source;
    if (isNetworkSource(source) && !networkInitialized.exchange(true))
        avformat_network_init();

    m_formatCtx = avformat_alloc_context();
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    m_decoded = av_frame_alloc();
    if (!m_formatCtx || !m_packet || !m_frame || !m_decoded)
        return false;
    m_formatCtx->interrupt_callback.callback = &VideoFrameExtractor::interruptHandler;
    m_formatCtx->interrupt_callback.opaque = this;
    m_openURLTimestamp = Clock::secondsSince1970();

    if (avformat_open_input(&m_formatCtx, source.toUtf8().constData(), nullptr, nullptr) < 0) {
        logError("Couldn't open file\n"); // FFmpeg has freed the context
        return false;
    }
    if (avformat_find_stream_info(m_formatCtx, nullptr) < 0) {
        logError("Couldn't find stream information\n");
        return false;
    }
    m_videoStream = av_find_best_stream(m_formatCtx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_videoStream < 0) {
        m_videoStream = -1;
        logError("Cannot find a video stream in the input file\n");
        return false;
    }
    // Kept for callers that want to know; a silent video still gives its picture.
    m_audioStream = std::max(-1, av_find_best_stream(m_formatCtx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0));
    if (!openVideoDecoder())
        return false;
    m_converter = std::make_unique<VqPictureConverter>();
    return true;
}

bool VideoFrameExtractor::openVideoDecoder()
{
    const AVStream *stream = m_formatCtx->streams[m_videoStream];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        logError("Unsupported codec!\n");
        return false;
    }
    m_codecCtx = avcodec_alloc_context3(codec);
    if (!m_codecCtx || avcodec_parameters_to_context(m_codecCtx, stream->codecpar) < 0) {
        logError("Cannot open video decoder\n");
        return false;
    }
    m_codecCtx->pkt_timebase = stream->time_base;
    if (avcodec_open2(m_codecCtx, codec, nullptr) < 0) {
        logError("Cannot open video decoder\n");
        return false;
    }
    return true;
}

// ---- the time budget

bool VideoFrameExtractor::budgetSpent() const
{
    return m_openURLTimestamp > 0 && Clock::secondsSince1970() - m_openURLTimestamp > kTimeBudget;
}

int VideoFrameExtractor::interruptHandler(void *extractor)
{
    return extractor && static_cast<const VideoFrameExtractor *>(extractor)->budgetSpent() ? 1 : 0;
}

// ---- seeking and decoding

void VideoFrameExtractor::seekTime(double seconds)
{
    const AVRational timeBase = m_formatCtx->streams[m_videoStream]->time_base;
    if (timeBase.num == 0)
        return;
    const auto ts = qint64(seconds * timeBase.den / timeBase.num);
    // The key frame at or before the time: asking for one at or after it finds none in a clip
    // whose only key frame comes first, and the demuxer then reads on to the end looking for it.
    avformat_seek_file(m_formatCtx, m_videoStream, INT64_MIN, ts, ts, AVSEEK_FLAG_FRAME);
    avcodec_flush_buffers(m_codecCtx);
}

bool VideoFrameExtractor::receivePicture()
{
    if (avcodec_receive_frame(m_codecCtx, m_decoded) != 0)
        return false;
    av_frame_unref(m_frame);
    av_frame_move_ref(m_frame, m_decoded);
    return true;
}

bool VideoFrameExtractor::stepFrame()
{
    int read = 0;
    while ((read = av_read_frame(m_formatCtx, m_packet)) >= 0) {
        m_lastPacketTimestamp = m_packet->pts;
        bool decoded = false;
        if (m_packet->stream_index == m_videoStream) {
            avcodec_send_packet(m_codecCtx, m_packet); // a refused packet is skipped
            decoded = receivePicture();
        }
        av_packet_unref(m_packet);
        if (decoded)
            return true;
    }
    // At the real end of input the decoder may still hold pictures (a one-picture file, or
    // frame reordering); they are pictures of this source too. An interrupted read ends here.
    if (read == AVERROR_EOF) {
        avcodec_send_packet(m_codecCtx, nullptr);
        return receivePicture();
    }
    return false;
}

// ---- the thumbnail

QImage VideoFrameExtractor::convertCurrentPicture()
{
    VqVideoFrameRGB rgb;
    if (!m_frame || !m_frame->data[0] || !m_converter->toRGB(m_frame, rgb))
        return {};
    return imageOf(rgb);
}

bool VideoFrameExtractor::storeThumbnail(const QImage &image, const QString &key)
{
    const QString path = thumbnailPath(key);
    if (!writeImage(image, path))
        return false;
    m_thumbmailPath = path;
    return true;
}

QString VideoFrameExtractor::sourceKey() const
{
    return isNetworkSource(m_currentMoviePath) ? thumbnailKey(m_currentMoviePath)
                                               : Text::lastPathComponent(m_currentMoviePath);
}

QString VideoFrameExtractor::thumbnailKey(const QString &source)
{
    QString key = source;
    return key.replace(u'/', u'_');
}

// The name is the key's own where it fits a file name: 255 bytes on the usual file systems,
// less the ".XXXXXX" of the temporary file the thumbnail is first written to. A longer key,
// such as the path of a file with a long name, takes its SHA-256 instead: as stable, and every
// reader of thumbnails comes through here.
QString VideoFrameExtractor::thumbnailPath(const QString &key)
{
    constexpr qsizetype kLongestFileName = 255 - 7;
    const QString pattern = QStringLiteral("%@_cacheThumbnail.jpg");
    QString name = QString(pattern).replace(QStringLiteral("%@"), thumbnailKey(key));
    if (name.toUtf8().size() > kLongestFileName) {
        const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
        name = QString(pattern).replace(QStringLiteral("%@"), QString::fromLatin1(digest));
    }
    return Utilities::cachesThumbnailPath(name);
}

bool VideoFrameExtractor::cacheCurrentImage(const QString &key)
{
    const QImage image = convertCurrentPicture();
    return !image.isNull() && storeThumbnail(image, key);
}

bool VideoFrameExtractor::cacheCurrentImage()
{
    return cacheCurrentImage(sourceKey());
}

QImage VideoFrameExtractor::currentImage()
{
    const QImage image = convertCurrentPicture();
    if (!image.isNull())
        storeThumbnail(image, sourceKey());
    return image;
}

bool VideoFrameExtractor::writeImage(const QImage &image, const QString &path)
{
    if (image.isNull() || path.isEmpty())
        return false;
    try {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const bool png = Text::pathExtension(path) == QStringLiteral("png");
        const bool encoded = png ? image.save(&buffer, "PNG") : image.save(&buffer, "JPG", 0);
        return encoded && !bytes.isEmpty() && AtomicFile::write(path, bytes);
    } catch (const std::exception &) {
        Log::line(QStringLiteral("create thumbnail exception."));
        return false;
    }
}

// ---- facts about the source

double VideoFrameExtractor::duration() const
{
    if (m_formatCtx->duration == AV_NOPTS_VALUE)
        return 0;
    return double(m_formatCtx->duration) / AV_TIME_BASE;
}

double VideoFrameExtractor::currentTime() const
{
    if (m_lastPacketTimestamp == AV_NOPTS_VALUE)
        return 0;
    return double(m_lastPacketTimestamp) * av_q2d(m_formatCtx->streams[m_videoStream]->time_base);
}

int VideoFrameExtractor::sourceWidth() const
{
    return m_codecCtx->width;
}

int VideoFrameExtractor::sourceHeight() const
{
    return m_codecCtx->height;
}
