/*
 * Opens a media source with FFmpeg and turns its packets into picture, sound, subtitle and artwork
 * frames. Opening takes the first video and the first audio stream that work, giving each a codec,
 * a scratch frame and a converter. A decoding pass reads packets, routes them by stream index and
 * ends once it has gathered enough seconds. A seek flushes the codecs and sets targets, by which
 * later passes drop frames that end too early. One lock guards the input and the codecs; helpers
 * that do not take it count on their caller holding it.
 */
#include "VqMovieDecoder.h"

#include "Bundle.h"
#include "Log.h"
#include "MainQueue.h"
#include "VqArtworkFrame.h"
#include "FFmpegLog.h"
#include "VqAudioConverter.h"
#include "VqAudioFrame.h"
#include "VqAudioManager.h"
#include "VqDeinterlacer.h"
#include "VqMovieSubtitleASSParser.h"
#include "VqPictureBuffers.h"
#include "VqPictureConverter.h"
#include "VqSubtitleFrame.h"
#include "VqVideoFrameRGB.h"
#include "VqVideoFrameYUV.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>

const QString VqMovieDecoder::errorDomain = QStringLiteral("org.livetv.player.VqMovie");

namespace {
// Timestamps turned into seconds are not exact: a frame ending this close to a seek target
// ends at it.
constexpr double kSeekTolerance = 1e-6;

// Whether a decoded frame ends at or before a pending seek target; one without a time is taken
// as the target's, since nothing tells how far it is.
bool endsBefore(const AVFrame *frame, double timeBase, double duration, double target)
{
    if (target == -INFINITY || frame->best_effort_timestamp == AV_NOPTS_VALUE)
        return false;
    // With a time base of 0.04, timestamp 249 and duration 0.04 end at 10.0, so a target of 10
    // passes over that frame; timestamp 250 ends at 10.04 and is kept.
    return double(frame->best_effort_timestamp) * timeBase + duration <= target + kSeekTolerance;
}

// Seconds per timestamp unit when neither the stream nor its codec names a time base.
constexpr double kDefaultVideoTimeBase = 0.04;
constexpr double kDefaultAudioTimeBase = 0.025;

std::atomic<bool> networkInitialized = false;
// Shared by all decoders and read when a video codec is opened, so a change does not reach codecs
// already open. 0 means that decodingThreadsFor chooses.
std::atomic<int> decodingThreads = 0;

void initializeFFmpegOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { avformat_network_init(); });
    FFmpegLog::applyLevelOnce();
}

bool isNetworkPath(const QString &path)
{
    // What stands before the first colon is taken as the scheme: "http:" makes a network source,
    // while "file:" or a path without a colon does not.
    const qsizetype colon = path.indexOf(u':');
    return colon >= 0 && path.left(colon) != QStringLiteral("file");
}

bool bothNonZero(AVRational r)
{
    return r.num != 0 && r.den != 0;
}

// The stream's time base, else the codec's, else the default; and the frame rate that goes
// with it.
void timeBaseAndFps(const AVStream *stream, const AVCodecContext *codec, double defaultTimeBase,
                    double &timeBase, double *fps)
{
    if (bothNonZero(stream->time_base))
        timeBase = av_q2d(stream->time_base);
    else if (bothNonZero(codec->time_base))
        timeBase = av_q2d(codec->time_base);
    else
        timeBase = defaultTimeBase;
    if (!fps)
        return;
    // The average rate comes first, then the stream's base rate, then one frame per time unit, so
    // 0.04 gives 25. The result is never zero for these inputs, which matters because
    // videoFrameDuration divides by it.
    if (bothNonZero(stream->avg_frame_rate))
        *fps = av_q2d(stream->avg_frame_rate);
    else if (bothNonZero(stream->r_frame_rate))
        *fps = av_q2d(stream->r_frame_rate);
    else
        *fps = 1.0 / timeBase;
}

QString lastPathComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}
} // namespace

QString VqMovieDecoder::errorText(int code)
{
    switch (code) {
    case ErrorOpenFile: return QStringLiteral("Unable to open file");
    case ErrorStreamInfoNotFound: return QStringLiteral("Unable to find stream information");
    case ErrorStreamNotFound: return QStringLiteral("Unable to find stream");
    case ErrorCodecNotFound: return QStringLiteral("Unable to find codec");
    case ErrorOpenCodec: return QStringLiteral("Unable to open codec");
    case ErrorAllocateFrame: return QStringLiteral("Unable to allocate frame");
    case ErrorSetupScaler: return QStringLiteral("Unable to setup scaler");
    case ErrorReSampler: return QStringLiteral("Unable to setup resampler");
    case ErrorUnsupported: return QStringLiteral("The ability is not supported");
    default: return {};
    }
}

// FFmpeg's own choice, a thread per core and one more, decodes as fast as the machine can;
// playback needs real time only, and each frame thread delays the first picture by one more
// and holds one more picture of memory. So: two threads for a 1080p30 picture rate (one
// current core decodes it in real time, the other is the margin), in proportion for other
// rates, at least two, at most FFmpeg's choice.
int VqMovieDecoder::decodingThreadsFor(int width, int height, double fps)
{
    constexpr double kFullHD30 = 1920.0 * 1080.0 * 30.0;
    constexpr int kThreadsForFullHD30 = 2;
    // FFmpeg reads a thread count of 0 as its own automatic choice, used here when the size is
    // unknown.
    if (width <= 0 || height <= 0)
        return 0;
    // Written as a negation so that a rate that is not a number also falls back to 30, like zero
    // and anything above 240.
    if (!(fps > 0 && fps <= 240))
        fps = 30;
    // A 3840x2160 picture at 60 frames has four times the pixels at twice the rate, so it asks for
    // 16 threads; on eight cores the limit below makes that 9.
    const int wanted = int(std::ceil(kThreadsForFullHD30 * double(width) * double(height) * fps / kFullHD30));
    return std::clamp(wanted, 2, av_cpu_count() + 1);
}

void VqMovieDecoder::setDecodingThreads(int threads)
{
    decodingThreads = std::max(threads, 0);
}

VqMovieDecoder::VqMovieDecoder()
{
    initializeFFmpegOnce();
}

VqMovieDecoder::~VqMovieDecoder()
{
    closeFile();
}

QString VqMovieDecoder::path() const
{
    std::lock_guard lock(m_lock);
    return m_path;
}

void VqMovieDecoder::setPath(const QString &path)
{
    std::lock_guard lock(m_lock);
    m_path = path;
}

bool VqMovieDecoder::interruptDecoder() const
{
    // FFmpeg comes here, through interruptHandler, from blocking calls made while m_lock is held,
    // so this takes no lock itself. Without a callback nothing is interrupted.
    return m_interruptCallback ? m_interruptCallback() : false;
}

int VqMovieDecoder::interruptHandler(void *opaque)
{
    const auto *decoder = static_cast<const VqMovieDecoder *>(opaque);
    if (!decoder)
        return 0;
    // The time is set just before avformat_open_input and becomes -1 once that succeeds, so the
    // limit is meant for the opening. Answering 1 makes FFmpeg abandon the blocking call.
    const double openedAt = decoder->m_openURLTimestamp;
    if (openedAt > 0 && Clock::secondsSince1970() - openedAt > kOpenTimeLimit)
        return 1;
    return decoder->interruptDecoder() ? 1 : 0;
}

// ---- opening

bool VqMovieDecoder::openFile(const QString &path, VqMovieError *error)
{
    return openFile(path, QVariantMap(), error);
}

bool VqMovieDecoder::openFile(const QString &path, const QVariantMap &options, VqMovieError *error)
{
    std::lock_guard lock(m_lock);
    m_path = path;
    m_isNetwork = isNetworkPath(path);
    if (m_isNetwork && !networkInitialized.exchange(true))
        avformat_network_init();

    int code = openInput(path, options);
    if (code == 0) {
        const int videoCode = openVideoStream();
        const int audioCode = openAudioStream();
        m_subtitleStream = -1;
        // One working stream is enough: a radio station without pictures opens, and so does a film
        // whose sound fails. Only when both fail is there an error, and then the video's code is
        // reported.
        if (videoCode != 0 && audioCode != 0)
            code = videoCode;
        else
            m_subtitleStreams = streamsOfType(AVMEDIA_TYPE_SUBTITLE);
    }
    if (code != 0 && error) {
        error->domain = errorDomain;
        error->code = code;
        error->localizedDescription = Bundle::localizedString(errorText(code));
    }
    return code == 0;
}

int VqMovieDecoder::openInput(const QString &path, const QVariantMap &options)
{
    // The dictionary keeps copies of keys and values, so the temporary byte arrays may go at once.
    // FFmpeg removes the options it used and leaves the others, hence the free after opening
    // whether or not it succeeded.
    AVDictionary *dictionary = nullptr;
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        if (!it.key().isEmpty())
            av_dict_set(&dictionary, it.key().toUtf8().constData(),
                        it.value().toString().toUtf8().constData(), 0);
    }

    AVFormatContext *context = nullptr;
    // The callback has to be in place before the opening, which may already block on the network.
    // Without one the context stays null and avformat_open_input allocates it.
    if (m_interruptCallback) {
        context = avformat_alloc_context();
        if (!context) {
            av_dict_free(&dictionary);
            return ErrorOpenFile;
        }
        context->interrupt_callback.callback = &VqMovieDecoder::interruptHandler;
        context->interrupt_callback.opaque = this;
        m_openURLTimestamp = Clock::secondsSince1970();
    }
    const int opened = avformat_open_input(&context, path.toUtf8().constData(), nullptr, &dictionary);
    av_dict_free(&dictionary);
    if (opened < 0)
        return ErrorOpenFile; // FFmpeg freed the context
    m_openURLTimestamp = -1;

    if (avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return ErrorStreamInfoNotFound;
    }
    av_dump_format(context, 0, lastPathComponent(path).toUtf8().constData(), 0);

    // An earlier input is let go only after the new one has opened and its streams are known.
    // Clearing its callback first keeps an interrupt from cutting into the close.
    if (m_formatCtx) {
        m_formatCtx->interrupt_callback = {};
        avformat_close_input(&m_formatCtx);
    }
    m_formatCtx = context;
    if (!m_packet)
        m_packet = av_packet_alloc();
    return 0;
}

std::vector<int> VqMovieDecoder::streamsOfType(int mediaType) const
{
    // Indexes come in the input's order. The public stream numbers are places in this list, not
    // FFmpeg's indexes.
    std::vector<int> streams;
    if (!m_formatCtx)
        return streams;
    for (unsigned i = 0; i < m_formatCtx->nb_streams; ++i) {
        if (m_formatCtx->streams[i]->codecpar->codec_type == mediaType)
            streams.push_back(int(i));
    }
    return streams;
}

// A decoder context for the stream, opened; error receives the code when there is none.
// Pictures come from buffers when given, which must outlive the context.
AVCodecContext *VqMovieDecoder::openCodec(int index, int &error, VqPictureBuffers *buffers)
{
    const AVStream *stream = m_formatCtx->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        error = ErrorCodecNotFound;
        return nullptr;
    }
    // Bitmap subtitles are refused because makeSubtitleFrame reads only text and ASS content.
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        const AVCodecDescriptor *descriptor = avcodec_descriptor_get(codec->id);
        if (descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB)) {
            error = ErrorUnsupported;
            return nullptr;
        }
    }
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0) {
        avcodec_free_context(&context);
        error = ErrorOpenCodec;
        return nullptr;
    }
    // FFmpeg uses this to give subtitles a time in AV_TIME_BASE units, the unit makeSubtitleFrame
    // divides by.
    context->pkt_timebase = stream->time_base;
    // A count set through setDecodingThreads wins over the calculated one. A stream without an
    // average rate passes 0, which is then reckoned as 30 frames.
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        context->thread_count = decodingThreads > 0 ? int(decodingThreads)
                                                    : decodingThreadsFor(stream->codecpar->width, stream->codecpar->height,
                                                                         bothNonZero(stream->avg_frame_rate)
                                                                             ? av_q2d(stream->avg_frame_rate)
                                                                             : 0.0);
    // Must come before avcodec_open2, as must the thread count: the codec sets up its threads from
    // the context as it opens.
    if (buffers)
        buffers->attach(context);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        error = ErrorOpenCodec;
        return nullptr;
    }
    return context;
}

int VqMovieDecoder::openVideoStream()
{
    // The answer when the source has no video stream, or nothing but attached pictures.
    int code = ErrorStreamNotFound;
    m_videoStreams = streamsOfType(AVMEDIA_TYPE_VIDEO);
    for (int index : m_videoStreams) {
        // A cover picture counts as a video stream in FFmpeg but is not played. Its index is noted
        // so that decodeFrames can hand its packet out as artwork.
        if (m_formatCtx->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            m_artworkStream = quint64(index);
            continue;
        }
        // A stream that does not open gives way to the next; if none opens, the last failure is
        // the answer.
        code = openVideoStreamAt(index);
        if (code == 0)
            break;
    }
    return code;
}

int VqMovieDecoder::openVideoStreamAt(int index)
{
    int code = 0;
    // The buffers must outlive the codec that draws pictures from them. On a failure below the
    // codec is freed before this pointer goes out of scope, and only success moves it into the
    // member.
    auto buffers = std::make_unique<VqPictureBuffers>();
    AVCodecContext *codec = openCodec(index, code, buffers.get());
    if (!codec)
        return code;
    av_frame_free(&m_videoFrame);
    av_frame_free(&m_passedPicture);
    m_videoFrame = av_frame_alloc();
    m_passedPicture = av_frame_alloc();
    if (!m_videoFrame || !m_passedPicture) {
        avcodec_free_context(&codec);
        return ErrorAllocateFrame;
    }
    // The members are set only after every step that can fail, so a stream index other than -1
    // comes with a codec, frames and a converter.
    m_videoStream = index;
    m_videoCodecCtx = codec;
    m_pictureBuffers = std::move(buffers);
    m_pictureConverter = std::make_unique<VqPictureConverter>();
    double fps = 0;
    timeBaseAndFps(m_formatCtx->streams[index], codec, kDefaultVideoTimeBase, m_videoTimeBase, &fps);
    m_fps = fps;
    return 0;
}

int VqMovieDecoder::openAudioStream()
{
    int code = ErrorStreamNotFound;
    m_audioStreams = streamsOfType(AVMEDIA_TYPE_AUDIO);
    for (int index : m_audioStreams) {
        code = openAudioStreamAt(index);
        if (code == 0)
            break;
    }
    return code;
}

int VqMovieDecoder::openAudioStreamAt(int index)
{
    int code = 0;
    AVCodecContext *codec = openCodec(index, code);
    if (!codec)
        return code;
    // The rate and channel count are taken once, here. They are 0 until the audio device has been
    // opened, and prepare then refuses, so the audio session has to be activated before the source
    // is opened if sound is wanted.
    VqAudioManager *output = VqAudioManager::audioManager();
    auto converter = std::make_unique<VqAudioConverter>(int(output->samplingRate()),
                                                        int(output->numOutputChannels()));
    // Trying the resampler now lets openAudioStream move on to another stream. Later frames go
    // through prepare again, so the form may still change while playing.
    if (!converter->prepare(codec->sample_fmt, codec->sample_rate, codec->ch_layout)) {
        avcodec_free_context(&codec);
        return ErrorReSampler;
    }
    av_frame_free(&m_audioFrame);
    m_audioFrame = av_frame_alloc();
    if (!m_audioFrame) {
        avcodec_free_context(&codec);
        return ErrorAllocateFrame;
    }
    m_audioStream = index;
    avcodec_free_context(&m_audioCodecCtx);
    m_audioCodecCtx = codec;
    m_audioConverter = std::move(converter);
    timeBaseAndFps(m_formatCtx->streams[index], codec, kDefaultAudioTimeBase, m_audioTimeBase, nullptr);
    return 0;
}

int VqMovieDecoder::openSubtitleStreamAt(int index)
{
    int code = 0;
    AVCodecContext *codec = openCodec(index, code);
    if (!codec)
        return code;
    m_subtitleStream = index;
    m_subtitleCodecCtx = codec;
    // The number of fields in an ASS event, or -1 while unknown; with -1 makeSubtitleFrame skips
    // ASS content and uses plain text only.
    m_subtitleASSEvents = -1;
    if (codec->subtitle_header && codec->subtitle_header_size > 0) {
        const QString header = QString::fromLatin1(reinterpret_cast<const char *>(codec->subtitle_header),
                                                   codec->subtitle_header_size);
        if (!header.isEmpty()) {
            const QStringList names = VqMovieSubtitleASSParser::parseEvents(header);
            // The text must be the last field, because makeSubtitleFrame takes the last one of
            // each event as the words to show.
            if (!names.isEmpty() && names.last() == QStringLiteral("Text"))
                m_subtitleASSEvents = names.size();
        }
    }
    return 0;
}

void VqMovieDecoder::closeVideoStream()
{
    m_videoStream = -1;
    m_pictureConverter.reset();
    av_frame_free(&m_videoFrame);
    av_frame_free(&m_passedPicture);
    avcodec_free_context(&m_videoCodecCtx);
    m_pictureBuffers.reset(); // after the decoder that takes pictures from it
}

void VqMovieDecoder::closeAudioStream()
{
    // With -1 here decodeFrames no longer routes packets to this codec. The FFmpeg free calls also
    // set the pointers to null, so closing twice does nothing more.
    m_audioStream = -1;
    m_audioConverter.reset();
    av_frame_free(&m_audioFrame);
    avcodec_free_context(&m_audioCodecCtx);
}

void VqMovieDecoder::closeSubtitleStream()
{
    m_subtitleStream = -1;
    avcodec_free_context(&m_subtitleCodecCtx);
}

void VqMovieDecoder::closeFile()
{
    std::lock_guard lock(m_lock);
    // The codecs go before the input they were opened from. The subtitle, audio and video lists
    // are emptied too, so stream counts read 0 afterwards.
    closeAudioStream();
    closeVideoStream();
    closeSubtitleStream();
    m_videoStreams.clear();
    m_audioStreams.clear();
    m_subtitleStreams.clear();
    // The largest unsigned value stands for no artwork; no real stream index equals it.
    m_artworkStream = quint64(-1);
    if (m_formatCtx) {
        m_formatCtx->interrupt_callback = {};
        avformat_close_input(&m_formatCtx);
    }
    av_packet_free(&m_packet);
}

// ---- stream choice

quint64 VqMovieDecoder::audioStreamsCount() const
{
    std::lock_guard lock(m_lock);
    return m_audioStreams.size();
}

quint64 VqMovieDecoder::subtitleStreamsCount() const
{
    std::lock_guard lock(m_lock);
    return m_subtitleStreams.size();
}

namespace {
qint64 positionIn(const std::vector<int> &streams, qint64 stream)
{
    // For streams 1 and 3, index 3 gives position 1; an index not in the list gives -1.
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i] == stream)
            return qint64(i);
    }
    return -1;
}
} // namespace

qint64 VqMovieDecoder::selectedAudioStream() const
{
    std::lock_guard lock(m_lock);
    return m_audioStream == -1 ? -1 : positionIn(m_audioStreams, m_audioStream);
}

void VqMovieDecoder::setSelectedAudioStream(qint64 selected)
{
    std::lock_guard lock(m_lock);
    // The current sound is closed before the number is checked, so -1 or a number out of range
    // turns the sound off.
    closeAudioStream();
    if (selected >= 0 && selected < qint64(m_audioStreams.size()))
        openAudioStreamAt(m_audioStreams[size_t(selected)]); // a failure leaves no audio
}

qint64 VqMovieDecoder::selectedSubtitleStream() const
{
    std::lock_guard lock(m_lock);
    return m_subtitleStream == -1 ? -1 : positionIn(m_subtitleStreams, m_subtitleStream);
}

void VqMovieDecoder::setSelectedSubtitleStream(qint64 selected)
{
    std::lock_guard lock(m_lock);
    // Works like the choice of sound: the old stream is closed in any case, and -1 leaves
    // subtitles off.
    closeSubtitleStream();
    if (selected >= 0 && selected < qint64(m_subtitleStreams.size()))
        openSubtitleStreamAt(m_subtitleStreams[size_t(selected)]);
}

bool VqMovieDecoder::setupVideoFrameFormat(int format)
{
    std::lock_guard lock(m_lock);
    // YUV is granted only when the open codec delivers planar 4:2:0 pictures. Otherwise the frames
    // will be RGB, and false tells a caller who asked for YUV so.
    if (format == FrameFormatYUV && m_videoCodecCtx
        && VqPictureConverter::isPlanar420(m_videoCodecCtx->pix_fmt)) {
        m_videoFrameFormat = FrameFormatYUV;
        return true;
    }
    m_videoFrameFormat = FrameFormatRGB;
    return format == FrameFormatRGB;
}

// ---- decoding

std::optional<VqMovieFrameList> VqMovieDecoder::decodeFrames(double minDuration)
{
    std::lock_guard lock(m_lock);
    if (m_videoStream == -1 && m_audioStream == -1)
        return std::nullopt;
    DecodePass pass;
    pass.minDuration = minDuration;
    // The limit is checked between packets, and a packet is decoded to its end, so a pass may
    // bring somewhat more than was asked for.
    while (!pass.finished) {
        // A null packet tells a codec that no more input follows, which makes it release the
        // frames it holds back for reordering or threading.
        if (av_read_frame(m_formatCtx, m_packet) < 0) {
            // End of input (or an abort): hand out what the decoders still hold.
            decodeVideo(nullptr, pass);
            decodeAudio(nullptr, pass);
            // Comes after the draining, which may still bring the picture the seek was waiting for
            // and so discard the passed one.
            handOutPassedPicture(pass);
            // The drained codecs accept no further packets until setPosition flushes them and
            // clears this flag.
            m_isEOF = true;
            break;
        }
        const int index = m_packet->stream_index;
        if (index == m_videoStream) {
            decodeVideo(m_packet, pass);
        } else if (index == m_audioStream) {
            decodeAudio(m_packet, pass);
        } else if (quint64(index) == m_artworkStream && m_packet->size > 0) {
            auto artwork = std::make_shared<VqArtworkFrame>();
            // The bytes are copied, since the packet is released at the end of this round. Artwork
            // does not count towards the seconds of the pass.
            artwork->picture = QByteArray(reinterpret_cast<const char *>(m_packet->data), m_packet->size);
            pass.frames.append(artwork);
        } else if (index == m_subtitleStream) {
            decodeSubtitle(m_packet, pass);
        }
        // The same packet is filled in each round; without this release the data of the previous
        // one would leak.
        av_packet_unref(m_packet);
    }
    return std::move(pass.frames);
}

void VqMovieDecoder::countFrame(const VqMovieFramePtr &frame, DecodePass &pass)
{
    m_position = frame->position;
    pass.decoded += frame->duration;
    // The sum must exceed the minimum: with 0.1 s wanted and frames of 0.04 s, the third brings
    // 0.12 and ends the pass.
    if (pass.decoded > pass.minDuration)
        pass.finished = true;
}

// Decodes one packet (none: drain) to its end; a packet the decoder refuses is abandoned.
void VqMovieDecoder::decodeVideo(const AVPacket *packet, DecodePass &pass)
{
    if (!m_videoCodecCtx)
        return;
    // The loop below empties the codec each time, so it has room for the next packet. AVERROR_EOF
    // means that draining has already begun, and whatever is left can still be fetched.
    const int sent = avcodec_send_packet(m_videoCodecCtx, packet);
    if (sent < 0 && sent != AVERROR_EOF)
        return;
    while (avcodec_receive_frame(m_videoCodecCtx, m_videoFrame) == 0) {
        if (endsBefore(m_videoFrame, m_videoTimeBase, videoFrameDuration(m_videoFrame), m_videoSeekTarget)) {
            // The latest picture before the target is kept in case the input ends before a later
            // one comes. The old one is released first, because a move needs an empty destination.
            av_frame_unref(m_passedPicture);
            av_frame_move_ref(m_passedPicture, m_videoFrame);
            continue;
        }
        // The first picture reaching beyond the target ends the search; from then on every picture
        // is handed out until the next seek.
        m_videoSeekTarget = -INFINITY;
        av_frame_unref(m_passedPicture);
        handOutPicture(pass);
    }
}

void VqMovieDecoder::handOutPicture(DecodePass &pass)
{
    // Has to happen before the conversion, which reads the same frame.
    if (!m_disableDeinterlacing && m_videoFrame->interlaced_frame)
        VqDeinterlacer::deinterlace(m_videoFrame);
    if (VqMovieFramePtr frame = makeVideoFrame()) {
        pass.frames.append(frame);
        countFrame(frame, pass);
    }
    // Released even when no frame could be made, so that the next picture finds the scratch frame
    // empty.
    av_frame_unref(m_videoFrame);
}

void VqMovieDecoder::handOutPassedPicture(DecodePass &pass)
{
    // A frame without a first buffer holds no picture. After a seek to 60 s in a film whose last
    // picture ends at 59.96, this shows that last picture instead of none.
    if (m_passedPicture && m_passedPicture->buf[0]) {
        av_frame_move_ref(m_videoFrame, m_passedPicture);
        handOutPicture(pass);
    }
    clearSeekTarget();
}

void VqMovieDecoder::clearSeekTarget()
{
    // Minus infinity means no pending target, and endsBefore then lets every frame through.
    m_videoSeekTarget = m_audioSeekTarget = -INFINITY;
    if (m_passedPicture)
        av_frame_unref(m_passedPicture);
}

void VqMovieDecoder::decodeAudio(const AVPacket *packet, DecodePass &pass)
{
    if (!m_audioCodecCtx)
        return;
    const int sent = avcodec_send_packet(m_audioCodecCtx, packet);
    if (sent < 0 && sent != AVERROR_EOF)
        return;
    while (avcodec_receive_frame(m_audioCodecCtx, m_audioFrame) == 0) {
        // Reckoned from the samples: 1024 at 48000 per second last about 0.0213 s.
        const double duration = m_audioFrame->sample_rate > 0 ? double(m_audioFrame->nb_samples) / m_audioFrame->sample_rate : 0;
        if (endsBefore(m_audioFrame, m_audioTimeBase, duration, m_audioSeekTarget)) {
            // Unlike pictures, passed sound is dropped for good: there is no use in playing it at
            // the end.
            av_frame_unref(m_audioFrame);
            continue;
        }
        m_audioSeekTarget = -INFINITY;
        if (VqMovieFramePtr frame = makeAudioFrame()) {
            pass.frames.append(frame);
            // With a video stream only pictures count; adding the sound as well would count the
            // same time twice and end the pass early.
            if (m_videoStream == -1)
                countFrame(frame, pass);
        }
        av_frame_unref(m_audioFrame);
    }
}

void VqMovieDecoder::decodeSubtitle(AVPacket *packet, DecodePass &pass)
{
    AVSubtitle subtitle{};
    int gotSubtitle = 0;
    // Subtitles do not go through send and receive. A call may succeed without completing a
    // subtitle, which gotSubtitle tells.
    if (avcodec_decode_subtitle2(m_subtitleCodecCtx, &subtitle, &gotSubtitle, packet) < 0 || !gotSubtitle)
        return;
    if (VqMovieFramePtr frame = makeSubtitleFrame(subtitle))
        pass.frames.append(frame);
    // The frame holds its own copy of the text, so FFmpeg's rectangles can go now.
    avsubtitle_free(&subtitle);
}

VqMovieFramePtr VqMovieDecoder::makeVideoFrame()
{
    const AVFrame *picture = m_videoFrame;
    if (!picture->data[0])
        return nullptr;
    std::shared_ptr<VqVideoFrame> frame;
    if (m_videoFrameFormat == FrameFormatYUV) {
        auto yuv = std::make_shared<VqVideoFrameYUV>();
        // A picture the converter refuses is left out, and its duration is not added to the pass.
        if (!m_pictureConverter->toYUV(picture, *yuv))
            return nullptr;
        frame = yuv;
    } else {
        auto rgb = std::make_shared<VqVideoFrameRGB>();
        if (!m_pictureConverter->toRGB(picture, *rgb))
            return nullptr;
        frame = rgb;
    }
    frame->position = double(picture->best_effort_timestamp) * m_videoTimeBase;
    frame->duration = videoFrameDuration(picture);
    return frame;
}

double VqMovieDecoder::videoFrameDuration(const AVFrame *picture) const
{
    if (picture->pkt_duration != 0)
        return double(picture->pkt_duration) * m_videoTimeBase + picture->repeat_pict * m_videoTimeBase * 0.5;
    // Without a duration from the source, a picture lasts one period of the frame rate: 0.04 s at
    // 25.
    return 1.0 / m_fps;
}

VqMovieFramePtr VqMovieDecoder::makeAudioFrame()
{
    const AVFrame *sound = m_audioFrame;
    if (!sound->data[0])
        return nullptr;
    auto frame = std::make_shared<VqAudioFrame>();
    try {
        if (!m_audioConverter->convert(sound, frame->samples))
            return nullptr;
        frame->position = double(sound->best_effort_timestamp) * m_audioTimeBase;
        frame->duration = double(sound->pkt_duration) * m_audioTimeBase;
        if (frame->duration == 0) {
            // Four bytes per float: stereo at 48000 makes 384000 bytes a second, so 8192 bytes
            // last about 0.0213 s.
            const double bytesPerSecond = 4.0 * m_audioConverter->outputChannels() * m_audioConverter->outputRate();
            frame->duration = frame->samples.size() / bytesPerSecond;
        }
    } catch (const std::exception &) {
        Log::line(QStringLiteral("get exception from decoder"));
    }
    return frame;
}

VqMovieFramePtr VqMovieDecoder::makeSubtitleFrame(const AVSubtitle &subtitle)
{
    QString text;
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect *rect = subtitle.rects[i];
        // Plain text is preferred over ASS in each rectangle, and the texts of all rectangles are
        // joined into one.
        if (rect->text) {
            text += QString::fromUtf8(rect->text);
        } else if (rect->ass && m_subtitleASSEvents != -1) {
            const QStringList fields = VqMovieSubtitleASSParser::parseEvent(QString::fromUtf8(rect->ass),
                                                                            m_subtitleASSEvents);
            // The last field holds the words; its formatting commands are removed because the
            // frame carries plain text.
            if (!fields.isEmpty() && !fields.last().isEmpty())
                text += VqMovieSubtitleASSParser::removeCommandsFromEventText(fields.last());
        }
    }
    if (text.isEmpty())
        return nullptr;
    auto frame = std::make_shared<VqSubtitleFrame>();
    frame->text = text;
    // The presentation time keeps its fraction: cutting it to whole seconds would show every
    // subtitle up to a second early.
    const double presentation = subtitle.pts == AV_NOPTS_VALUE ? 0.0 : double(subtitle.pts) / AV_TIME_BASE;
    // The display times are milliseconds after the presentation time: 12.5 s with a start of 200
    // and an end of 2200 gives position 12.7 and duration 2.0.
    frame->position = presentation + subtitle.start_display_time / 1000.0;
    frame->duration = (double(subtitle.end_display_time) - double(subtitle.start_display_time)) / 1000.0;
    return frame;
}

// ---- seeking and description

// One seek of the whole input, on the picture's stream (the sound's without one): a second seek
// on the other stream would move the reading again. Only a key frame at or before the target
// can be decoded from; a seek asked to land exactly on the target finds none past the last key
// frame and fails, or lands on the next key frame, far beyond it.
void VqMovieDecoder::setPosition(double seconds)
{
    std::lock_guard lock(m_lock);
    // The position is taken over even when the source cannot seek or has no open stream.
    m_position = seconds;
    m_isEOF = false;
    clearSeekTarget();
    const bool video = m_videoStream != -1;
    if (!video && m_audioStream == -1)
        return;
    const double timeBase = video ? m_videoTimeBase : m_audioTimeBase;
    // Rounded down so that the timestamp never lies after the target: 10.05 s at 0.04 per unit is
    // 251.25, and 251 stands for 10.04.
    const auto ts = qint64(std::floor(seconds / timeBase));
    const int stream = int(video ? m_videoStream : m_audioStream);
    // The upper bound equal to the target demands a place at or before it, from which decoding can
    // run forward to the exact frame.
    int sought = avformat_seek_file(m_formatCtx, stream, INT64_MIN, ts, ts, 0);
    if (sought < 0) // a target before the first key frame: the nearest one, on either side
        sought = avformat_seek_file(m_formatCtx, stream, INT64_MIN, ts, INT64_MAX, 0);
    // Drops what the codecs still hold from the old place and lets drained ones take packets
    // again.
    if (m_videoCodecCtx)
        avcodec_flush_buffers(m_videoCodecCtx);
    if (m_audioCodecCtx)
        avcodec_flush_buffers(m_audioCodecCtx);
    if (sought < 0) {
        // A live stream seeks nowhere, as expected; a file that does not is worth a line.
        if (m_formatCtx->duration != AV_NOPTS_VALUE)
            Log::line(QStringLiteral("player: the source did not seek to %1 s (%2)").arg(seconds).arg(sought));
        return;
    }
    // Set only after a successful seek. After a failed one reading goes on from the old place, and
    // a target far ahead would make the passes discard everything up to it.
    m_videoSeekTarget = m_audioSeekTarget = seconds;
}

double VqMovieDecoder::duration() const
{
    std::lock_guard lock(m_lock);
    if (!m_formatCtx)
        return 0;
    if (m_formatCtx->duration == AV_NOPTS_VALUE)
        return double(FLT_MAX); // no end: a live stream
    // FFmpeg gives the length in microseconds, so 90000000 is 90 s.
    return double(m_formatCtx->duration) / AV_TIME_BASE;
}

double VqMovieDecoder::startTime() const
{
    std::lock_guard lock(m_lock);
    // The picture's stream decides when there is one, as in setPosition; the time base below has
    // to belong to the same stream.
    const qint64 index = m_videoStream != -1 ? qint64(m_videoStream) : qint64(m_audioStream);
    if (index == -1)
        return 0;
    const AVStream *stream = m_formatCtx->streams[index];
    if (stream->start_time == AV_NOPTS_VALUE)
        return 0;
    return double(stream->start_time) * (m_videoStream != -1 ? m_videoTimeBase : m_audioTimeBase);
}

double VqMovieDecoder::sampleRate() const
{
    std::lock_guard lock(m_lock);
    return m_audioCodecCtx ? double(m_audioCodecCtx->sample_rate) : 0.0;
}

quint64 VqMovieDecoder::frameWidth() const
{
    std::lock_guard lock(m_lock);
    return m_videoCodecCtx ? quint64(m_videoCodecCtx->width) : 0;
}

quint64 VqMovieDecoder::frameHeight() const
{
    std::lock_guard lock(m_lock);
    return m_videoCodecCtx ? quint64(m_videoCodecCtx->height) : 0;
}

QString VqMovieDecoder::videoStreamFormatName() const
{
    std::lock_guard lock(m_lock);
    if (!m_videoCodecCtx || m_videoCodecCtx->pix_fmt == AV_PIX_FMT_NONE)
        return {};
    // Empty means no open video, while "?" means a format FFmpeg has no name for.
    const char *name = av_get_pix_fmt_name(m_videoCodecCtx->pix_fmt);
    return name ? QString::fromUtf8(name) : QStringLiteral("?");
}

// FFmpeg's one-line description of a stream, without its leading kind ("Video: ").
QString VqMovieDecoder::streamDescription(int index, const QString &prefix) const
{
    // A bare context filled from the stream's parameters is enough for the text, so streams whose
    // codec was never opened are described as well.
    AVCodecContext *context = avcodec_alloc_context3(nullptr);
    if (!context)
        return {};
    QString description;
    if (avcodec_parameters_to_context(context, m_formatCtx->streams[index]->codecpar) >= 0) {
        char buffer[256] = {};
        avcodec_string(buffer, sizeof buffer, context, 1);
        description = QString::fromUtf8(buffer);
        if (description.startsWith(prefix))
            description.remove(0, prefix.size());
    }
    avcodec_free_context(&context);
    return description;
}

QVariantMap VqMovieDecoder::info()
{
    // Once made, the description is answered under this lock alone and does not wait for a
    // decoding pass. The order is always this lock first, then m_lock; taking them the other way
    // round elsewhere could block both threads.
    std::lock_guard infoLock(m_infoLock);
    if (m_infoMade)
        return m_info;
    std::lock_guard lock(m_lock);
    // The first call fixes the answer, even an empty one, so it belongs after openFile.
    m_infoMade = true;
    if (!m_formatCtx)
        return m_info;
    if (m_formatCtx->iformat && m_formatCtx->iformat->name)
        m_info.insert(QStringLiteral("format"), QString::fromUtf8(m_formatCtx->iformat->name));
    if (m_formatCtx->bit_rate != 0)
        m_info.insert(QStringLiteral("bitrate"), qint64(m_formatCtx->bit_rate));
    QVariantMap metadata;
    const AVDictionaryEntry *entry = nullptr;
    // An empty key with this flag matches every entry, and passing the previous entry back moves
    // on to the next.
    while ((entry = av_dict_get(m_formatCtx->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        metadata.insert(QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
    if (!metadata.isEmpty())
        m_info.insert(QStringLiteral("metadata"), metadata);

    auto describe = [this](const std::vector<int> &streams, const QString &prefix, bool withLanguage) {
        QVariantList texts;
        for (int index : streams) {
            QString text;
            // The language goes in front of the text, as in "eng " followed by the description,
            // when the stream names one.
            const AVDictionaryEntry *language = av_dict_get(m_formatCtx->streams[index]->metadata, "language", nullptr, 0);
            if (withLanguage && language)
                text = QString::fromUtf8(language->value) + u' ';
            texts.append(text + streamDescription(index, prefix));
        }
        return texts;
    };
    // VqBufferWindow looks for the picture size, such as 1920x1080, in these texts.
    const QVariantList video = describe(m_videoStreams, QStringLiteral("Video: "), false);
    const QVariantList audio = describe(m_audioStreams, QStringLiteral("Audio: "), true);
    const QVariantList subtitles = describe(m_subtitleStreams, QStringLiteral("Subtitle: "), true);
    if (!video.isEmpty())
        m_info.insert(QStringLiteral("video"), video);
    if (!audio.isEmpty())
        m_info.insert(QStringLiteral("audio"), audio);
    if (!subtitles.isEmpty())
        m_info.insert(QStringLiteral("subtitles"), subtitles);
    return m_info;
}
