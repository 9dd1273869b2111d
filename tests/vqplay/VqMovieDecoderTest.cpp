/*
 * Checks what the decoder reports and hands out for local fixtures, and how FFmpeg's messages
 * reach the log. A typical test opens a fixture, sets the picture format or subtitle stream before
 * reading, then calls decodeFrames once or decodeAll to the end, and sorts the frames by kind
 * through Pass. Position and end of input carry over from one call to the next, so the order of
 * calls matters. The log tests work on process-wide state (FFmpeg's callback, the log sink, an
 * environment variable), which they reset before they finish.
 */
#include "DecoderTestSupport.h"
#include "FFmpegLog.h"
#include "Log.h"
#include "VqArtworkFrame.h"
#include "VqSubtitleFrame.h"
#include "VqVideoFrameRGB.h"
#include "VqVideoFrameYUV.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

using namespace DecoderTest;

// Sets up the shared sound output before each test, since without it a source with sound opens as
// picture alone. Tests that don't need or must not have the output use plain TEST instead.
class VqMovieDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override { activateAudioOutput(); }
};

TEST_F(VqMovieDecoderTest, OpenFailuresCarryCodeAndText)
{
    // The name promises an MP4 but the bytes fit no container, so the open has to fail on the
    // content.
    const QString garbage = TestSupport::writeFile(TestSupport::freshDirectory("garbage") + "/x.mp4",
                                                   QByteArray(4096, 'z'));
    // A missing file and an unreadable one share code 1. The subtitle-only file can be read but
    // has neither picture nor sound to play, which gives code 3.
    const struct { QString path; int code; const char *text; } cases[] = {
        {QStringLiteral("/nonexistent/movie.mp4"), 1, "Unable to open file"},
        {garbage, 1, "Unable to open file"},
        {MediaFixtures::path("subtitles_only.mkv"), 3, "Unable to find stream"},
    };
    for (const auto &c : cases) {
        VqMovieDecoder decoder;
        VqMovieError error;
        EXPECT_FALSE(decoder.openFile(c.path, &error)) << c.path.toStdString();
        EXPECT_EQ(error.code, c.code) << c.path.toStdString();
        EXPECT_EQ(error.domain, VqMovieDecoder::errorDomain);
        EXPECT_EQ(error.localizedDescription, QString(c.text));
        EXPECT_FALSE(decoder.decodeFrames(0).has_value());
    }
}

TEST_F(VqMovieDecoderTest, PathsClassifyAsLocalOrNetwork)
{
    const struct { const char *path; bool network; } cases[] = {
        {"/tmp/none.mp4", false}, {"file:/tmp/none.mp4", false}, {"rtmp://127.0.0.1:1/x", true},
        {"rtsp://127.0.0.1:1/x", true}, {"mmsh://127.0.0.1:1/x", true},
    };
    for (const auto &c : cases) {
        VqMovieDecoder decoder;
        decoder.setInterruptCallback([] { return true; }); // nothing may wait on a network
        // The result is ignored: the classification must be settled even when the open fails.
        decoder.openFile(c.path);
        EXPECT_EQ(decoder.isNetwork(), c.network) << c.path;
    }
}

TEST_F(VqMovieDecoderTest, DescribesTheSource)
{
    auto decoder = openFixture("h264_aac.mp4");
    EXPECT_TRUE(decoder->validVideo());
    EXPECT_TRUE(decoder->validAudio());
    EXPECT_FALSE(decoder->validSubtitles());
    EXPECT_FALSE(decoder->isNetwork());
    EXPECT_NEAR(decoder->duration(), 2.0, 0.05);
    EXPECT_DOUBLE_EQ(decoder->startTime(), 0.0);
    EXPECT_DOUBLE_EQ(decoder->fps(), 25.0);
    EXPECT_EQ(decoder->frameWidth(), 320u);
    EXPECT_EQ(decoder->frameHeight(), 240u);
    EXPECT_EQ(decoder->audioStreamsCount(), 1u);
    EXPECT_EQ(decoder->selectedAudioStream(), 0);
    EXPECT_EQ(decoder->videoStreamFormatName(), "yuv420p");

    const QVariantMap info = decoder->info();
    // FFmpeg names this demuxer by a comma-separated list of formats, so the test looks for mp4
    // inside it.
    EXPECT_TRUE(info.value("format").toString().contains("mp4"));
    EXPECT_GT(info.value("bitrate").toLongLong(), 0);
    EXPECT_EQ(info.value("metadata").toMap().value("title"), "Fixture");
    const QString video = info.value("video").toList().value(0).toString();
    EXPECT_TRUE(video.startsWith("h264")) << video.toStdString();
    EXPECT_TRUE(video.contains("320x240")) << video.toStdString();
    // The language comes before the codec; "und" is the standard code for an undetermined
    // language.
    EXPECT_TRUE(info.value("audio").toList().value(0).toString().startsWith("und aac")) << info.value("audio").toList().value(0).toString().toStdString();
    EXPECT_FALSE(info.contains("subtitles"));
}

TEST_F(VqMovieDecoderTest, DecodePassCountsFramesAndPositions)
{
    auto decoder = openFixture("h264_aac.mp4");
    const auto first = decoder->decodeFrames(0.1);
    ASSERT_TRUE(first.has_value());
    Pass firstPass{*first};
    // Three 0.04 s pictures pass 0.1 s; the packet of the third is decoded to its end.
    EXPECT_EQ(firstPass.video().size(), 3);
    // The position is the start of the last picture handed out, 2 * 0.04 s, and not its end.
    EXPECT_NEAR(decoder->position(), 0.08, 1e-9);

    // Carries on where the first call stopped, so joining both lists shows that no picture is lost
    // or repeated between calls: 3 + 47 = 50.
    Pass rest = decodeAll(*decoder, 0.1);
    EXPECT_TRUE(decoder->isEOF());
    QList<std::shared_ptr<VqVideoFrame>> video = firstPass.video() + rest.video();
    ASSERT_EQ(video.size(), 50);
    for (int i = 0; i < video.size(); ++i) {
        EXPECT_NEAR(video[i]->position, i * 0.04, 1e-9);
        EXPECT_NEAR(video[i]->duration, 0.04, 1e-9);
        EXPECT_EQ(video[i]->format(), VqVideoFrame::RGB);
    }
    EXPECT_NEAR(decoder->position(), 1.96, 1e-9);
    EXPECT_NEAR(firstPass.audioSeconds() + rest.audioSeconds(), 2.0, 0.05);

    // Gives a null pointer when there are fewer than six sound frames, which the next assertion
    // catches.
    const auto sound = rest.audio().value(5);
    ASSERT_TRUE(sound);
    const auto *samples = reinterpret_cast<const float *>(sound->samples.constData());
    const qsizetype count = sound->samples.size() / qsizetype(sizeof(float));
    // The count covers both interleaved channels, so it is halved before dividing by the rate:
    // 2048 floats are 1024 samples per channel, or about 0.0213 s at 48 kHz.
    EXPECT_NEAR(sound->duration, count / 2 / VqAudioManager::audioManager()->samplingRate(), 1e-6);
    float peak = 0;
    for (qsizetype i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(samples[i]));
    // Rules out silence, while the upper bound shows that the floats are scaled to the range -1 to
    // 1.
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 1.0f);
}

TEST_F(VqMovieDecoderTest, ZeroMinimumStopsAtFirstCountedFrame)
{
    auto decoder = openFixture("h264_aac.mp4");
    // Any picture already exceeds a minimum of zero, so the call returns after one instead of
    // returning nothing.
    const auto frames = decoder->decodeFrames(0);
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(Pass{*frames}.video().size(), 1);
}

TEST_F(VqMovieDecoderTest, RgbFramesAreWholePictures)
{
    for (const char *name : {"h264_aac.mp4", "rgb.mkv", "odd_size.mkv"}) {
        auto decoder = openFixture(name);
        const auto video = Pass{*decoder->decodeFrames(0.1)}.video();
        ASSERT_FALSE(video.isEmpty()) << name;
        const auto rgb = std::static_pointer_cast<VqVideoFrameRGB>(video.first());
        EXPECT_EQ(rgb->linesize, rgb->width * 3) << name;
        // Rows are packed without padding: 320x240 gives 960 bytes a row and 230400 in all.
        EXPECT_EQ(quint64(rgb->rgb.size()), rgb->linesize * rgb->height) << name;
        const QImage image = rgb->asImage();
        EXPECT_EQ(image.size(), QSize(int(decoder->frameWidth()), int(decoder->frameHeight()))) << name;
    }
}

TEST_F(VqMovieDecoderTest, YuvIsGrantedOnlyForPlanar420)
{
    const struct { const char *name; bool granted; } cases[] = {
        {"h264_aac.mp4", true}, {"yuvj420p.mkv", true}, {"odd_size.mkv", true}, {"rgb.mkv", false},
    };
    for (const auto &c : cases) {
        auto decoder = openFixture(c.name);
        // A refusal is not an error: the decoder goes on handing out RGB, as checked below.
        EXPECT_EQ(decoder->setupVideoFrameFormat(VqVideoFrame::YUV), c.granted) << c.name;
        const auto video = Pass{*decoder->decodeFrames(0.1)}.video();
        ASSERT_FALSE(video.isEmpty()) << c.name;
        if (!c.granted) {
            EXPECT_EQ(video.first()->format(), VqVideoFrame::RGB) << c.name;
            continue;
        }
        const auto yuv = std::static_pointer_cast<VqVideoFrameYUV>(video.first());
        ASSERT_EQ(yuv->format(), VqVideoFrame::YUV);
        EXPECT_EQ(quint64(yuv->luma.size()), yuv->width * yuv->height) << c.name;
        // Chroma has half the size each way, rounded down for an odd side: 320x240 gives 76800
        // luma bytes and 19200 for each chroma plane.
        EXPECT_EQ(quint64(yuv->chromaB.size()), (yuv->width / 2) * (yuv->height / 2)) << c.name;
        EXPECT_EQ(yuv->chromaR.size(), yuv->chromaB.size()) << c.name;
    }
}

namespace {
// How far the picture's odd rows stray from the mean of their neighbours.
int worstOddRowError(const VqVideoFrameYUV &frame)
{
    // Read as unsigned, or brightness above 127 could turn negative where char is signed.
    const auto *luma = reinterpret_cast<const uchar *>(frame.luma.data());
    const int width = int(frame.width);
    int worst = 0;
    // Stops before a last row that has no lower neighbour: with 240 rows the last one checked is
    // 237, as 239 would read row 240.
    for (int row = 1; row + 1 < int(frame.height); row += 2) {
        for (int x = 0; x < width; ++x) {
            // The added 1 rounds halves up: neighbours 10 and 13 give 24 / 2 = 12.
            const int mean = (luma[(row - 1) * width + x] + luma[(row + 1) * width + x] + 1) / 2;
            worst = std::max(worst, std::abs(luma[row * width + x] - mean));
        }
    }
    return worst;
}
} // namespace

TEST_F(VqMovieDecoderTest, InterlacedPicturesAreDeinterlacedUnlessDisabled)
{
    // Deinterlacing rebuilds the odd rows as the rounded mean of their neighbours, so the error is
    // exactly 0. With it disabled the two fields stay woven together and the odd rows stand out by
    // more than 8.
    for (bool disabled : {false, true}) {
        auto decoder = openFixture("interlaced.mkv");
        decoder->setDisableDeinterlacing(disabled);
        // YUV lets the measure read luma directly, without rounding from a conversion to RGB.
        ASSERT_TRUE(decoder->setupVideoFrameFormat(VqVideoFrame::YUV));
        const auto video = Pass{*decoder->decodeFrames(0.1)}.video();
        ASSERT_FALSE(video.isEmpty());
        const int error = worstOddRowError(*std::static_pointer_cast<VqVideoFrameYUV>(video.first()));
        if (disabled)
            EXPECT_GT(error, 8);
        else
            EXPECT_EQ(error, 0);
    }
}

TEST_F(VqMovieDecoderTest, CoverArtArrivesAsArtworkNotVideo)
{
    auto decoder = openFixture("cover.mp3");
    EXPECT_FALSE(decoder->validVideo());
    EXPECT_TRUE(decoder->validAudio());
    EXPECT_EQ(decoder->frameWidth(), 0u);
    const Pass pass = decodeAll(*decoder, 0.2);
    const auto artwork = pass.of<VqArtworkFrame>(VqMovieFrame::Artwork);
    ASSERT_EQ(artwork.size(), 1);
    EXPECT_EQ(artwork.first()->asImage().size(), QSize(64, 64));
    // Without video, sound moves the position and counts toward each call's minimum.
    EXPECT_NEAR(pass.audioSeconds(), 1.0, 0.1);
    EXPECT_NEAR(decoder->position(), pass.audio().last()->position, 1e-9);
    // With a minimum of 0.2 s, one second of sound takes about five calls; returning after each
    // sound frame would take far more.
    EXPECT_LT(pass.calls, 10);
}

TEST_F(VqMovieDecoderTest, VideoOnlySourceOpensWithoutSound)
{
    auto decoder = openFixture("video_only.mp4");
    EXPECT_TRUE(decoder->validVideo());
    EXPECT_FALSE(decoder->validAudio());
    // -1 means that no stream is selected, for sound as for subtitles.
    EXPECT_EQ(decoder->selectedAudioStream(), -1);
    const Pass pass = decodeAll(*decoder);
    EXPECT_EQ(pass.video().size(), 25);
    EXPECT_TRUE(pass.audio().isEmpty());
}

TEST_F(VqMovieDecoderTest, SeekingMovesAndResumesAfterTheEnd)
{
    auto decoder = openFixture("h264_aac.mp4");
    decoder->setPosition(1.0);
    // The new position is reported at once, before anything is decoded there.
    EXPECT_DOUBLE_EQ(decoder->position(), 1.0);
    auto video = Pass{*decoder->decodeFrames(0)}.video();
    ASSERT_FALSE(video.isEmpty());
    EXPECT_NEAR(video.first()->position, 1.0, 1e-9);

    decodeAll(*decoder);
    ASSERT_TRUE(decoder->isEOF());
    // Seeking has to clear the end state as well; the full 50 pictures below show that decoding
    // really starts afresh.
    decoder->setPosition(0.0);
    EXPECT_FALSE(decoder->isEOF());
    video = decodeAll(*decoder).video();
    ASSERT_EQ(video.size(), 50);
    EXPECT_NEAR(video.first()->position, 0.0, 1e-9);
}

// A seek hands out the target's own picture and sound first, wherever the key frames are; one
// past the last picture gives that picture, at the end of input.
struct SeekTargetCase
{
    const char *fixture;
    double target;
    double framePosition; // of the first picture handed out
    bool atEnd;
};

TEST_F(VqMovieDecoderTest, SeekHandsOutTheTargetsPictureFirst)
{
    // A target inside a picture's time gives that picture: 9.01 lies in the one from 9.0 to 9.04.
    // In the 10-bit file pictures start at 0.023 + n * 0.04, so 2.5 gives n = 61, or 2.463. For
    // 1805 the nearest earlier key frame is at 1800, and the pictures decoded from there up to the
    // target must not be handed out.
    const SeekTargetCase cases[] = {
        {"testsrc_10s.mp4", 5.0, 5.0, false},        // one key frame, at the start
        {"testsrc_10s.mp4", 9.01, 9.0, false},
        {"testsrc_10s.mp4", 0.0, 0.0, false},
        {"testsrc_10s.mp4", 30.0, 9.96, true},
        {"testsrc_10s_10bit.mkv", 2.5, 2.463, false}, // its pictures start at 0.023 s
        {"testsrc_10s_10bit.mkv", 9.99, 9.983, false},
        {"testsrc_2h.mp4", 3600.2, 3600.0, false},   // key frames every 50 s
        {"testsrc_2h.mp4", 1805.0, 1805.0, false},
        {"testsrc_2h.mp4", 7199.0, 7199.0, false},
        {"testsrc_2h.mp4", 7300.0, 7199.5, true},
    };
    for (const SeekTargetCase &c : cases) {
        const std::string name = std::string(c.fixture) + " at " + std::to_string(c.target);
        auto decoder = openFixture(c.fixture);
        decoder->decodeFrames(0.5); // reading is under way when the seek comes
        decoder->setPosition(c.target);
        Pass pass{*decoder->decodeFrames(0)};
        const auto video = pass.video();
        ASSERT_FALSE(video.isEmpty()) << name;
        EXPECT_NEAR(video.first()->position, c.framePosition, 1e-3) << name;
        // Sound that ended more than 0.05 s before the picture is left over from before the
        // target. The smaller of the two times is used because a target past the end, such as 30,
        // would reject the sound around 9.96.
        for (const auto &sound : pass.audio())
            EXPECT_GT(sound->position + sound->duration, std::min(c.target, c.framePosition) - 0.05) << name;
        if (c.atEnd)
            EXPECT_TRUE(decoder->isEOF()) << name;
        else
            EXPECT_NEAR(decoder->position(), c.framePosition, 1e-3) << name;
    }
}

TEST_F(VqMovieDecoderTest, SubRipSubtitlesKeepTheirTimesAndLoseTheirMarkup)
{
    auto decoder = openFixture("srt.mkv");
    ASSERT_EQ(decoder->subtitleStreamsCount(), 1u);
    EXPECT_EQ(decoder->selectedSubtitleStream(), -1);
    EXPECT_TRUE(decoder->info().value("subtitles").toList().value(0).toString().startsWith("eng subrip"));
    // Subtitles are off after opening, so the stream must be selected before the pass reads its
    // packets.
    decoder->setSelectedSubtitleStream(0);
    ASSERT_TRUE(decoder->validSubtitles());
    EXPECT_EQ(decoder->selectedSubtitleStream(), 0);

    const auto subtitles = decodeAll(*decoder).of<VqSubtitleFrame>(VqMovieFrame::Subtitle);
    ASSERT_EQ(subtitles.size(), 2);
    EXPECT_EQ(subtitles[0]->text, "Hello there");
    EXPECT_NEAR(subtitles[0]->position, 0.5, 1e-9);
    EXPECT_NEAR(subtitles[0]->duration, 0.75, 1e-9);
    EXPECT_EQ(subtitles[1]->text, "Two\nlines");
    EXPECT_NEAR(subtitles[1]->position, 1.5, 1e-9);
    EXPECT_NEAR(subtitles[1]->duration, 0.4, 1e-9);

    decoder->setSelectedSubtitleStream(-1);
    EXPECT_FALSE(decoder->validSubtitles());
}

TEST_F(VqMovieDecoderTest, AssSubtitlesLoseOverrideBlocksAndKeepCommas)
{
    auto decoder = openFixture("ass.mkv");
    decoder->setSelectedSubtitleStream(0);
    ASSERT_TRUE(decoder->validSubtitles());
    const auto subtitles = decodeAll(*decoder).of<VqSubtitleFrame>(VqMovieFrame::Subtitle);
    ASSERT_EQ(subtitles.size(), 1);
    // The text is the last field of a comma-separated ASS event, so a comma within it must not be
    // taken for a separator. The line break code becomes a real newline.
    EXPECT_EQ(subtitles[0]->text, "Hello, world!\nagain");
    EXPECT_NEAR(subtitles[0]->position, 1.25, 1e-9);
    EXPECT_NEAR(subtitles[0]->duration, 0.75, 1e-9);
}

TEST_F(VqMovieDecoderTest, ClosedDecoderDecodesNothing)
{
    auto decoder = openFixture("h264_aac.mp4");
    decoder->closeFile();
    EXPECT_FALSE(decoder->validVideo());
    // No value, as after a failed open, rather than an empty list of frames.
    EXPECT_FALSE(decoder->decodeFrames(0.1).has_value());
    EXPECT_DOUBLE_EQ(decoder->duration(), 0.0);
}

namespace {
// What FFmpeg's own printer would put on standard error: the lines at or under its level.
QStringList printedLines;

// FFmpeg passes lines of all levels to a callback and leaves the filtering to it, hence the level
// check. The callback receives no user data, so the lines are collected in a variable at namespace
// scope.
void capturePrinted(void *, int level, const char *format, va_list arguments)
{
    if (level > av_log_get_level())
        return;
    // Longer lines are cut to 1023 characters and a terminating zero.
    char line[1024];
    vsnprintf(line, sizeof line, format, arguments);
    printedLines.append(QString::fromUtf8(line).trimmed());
}
} // namespace

// Without a sound output (the shared output never set up in this process) a source with sound
// plays as picture alone, and neither the open's stream dump nor a refused resampler set-up
// reaches the log.
// Threads in proportion to the picture rate, two for 1080p30, never fewer than two nor more
// than FFmpeg would start (a thread per core and one more).
TEST(VqMovieDecoderThreads, FollowThePictureRateWithinTheirBounds)
{
    const int most = QThread::idealThreadCount() + 1;
    // 1080p30 is the measure for two threads. 1440p30 has 1.78 times its pixel rate, which makes
    // 3.56 and rounds up to 4; 720p30 would need less than one and is raised to 2. 4K at the
    // assumed 30 pictures a second has four times the rate, hence 8.
    const struct { const char *name; int width, height; double fps; int threads; } cases[] = {
        {"1080p30", 1920, 1080, 30, 2},
        {"1440p30 rounds up", 2560, 1440, 30, 4},
        {"1080p60", 1920, 1080, 60, 4},
        {"720p30 at the floor", 1280, 720, 30, 2},
        {"4K60 at FFmpeg's choice", 3840, 2160, 60, most},
        {"unknown rate counts as 30", 1920, 1080, 0, 2},
        {"absurd rate counts as 30", 3840, 2160, 90000, 8},
        {"unknown size leaves it to FFmpeg", 0, 0, 30, 0},
    };
    for (const auto &c : cases) {
        // With four cores the ceiling is 5, so the row that asks for 8 expects 5.
        const int expected = c.threads == 0 ? 0 : std::min(c.threads, most); // fewer cores lower the ceiling
        EXPECT_EQ(VqMovieDecoder::decodingThreadsFor(c.width, c.height, c.fps), expected) << c.name;
    }
}

TEST(VqMovieDecoderWithoutSoundOutput, OpensAsPictureAloneAndFFmpegPrintsNothing)
{
    // The channel count is zero only until the shared output is set up, and an earlier test in the
    // same process may have done that.
    if (VqAudioManager::audioManager()->numOutputChannels() != 0)
        GTEST_SKIP() << "the sound output of this process is already set up (ctest runs each test alone)";
    FFmpegLog::applyLevelOnce(); // the player's own callback first; this test's replaces it
    av_log_set_callback(capturePrinted);
    auto decoder = openFixture("h264_aac.mp4");
    av_log_set_callback(av_log_default_callback);
    EXPECT_TRUE(decoder->validVideo());
    EXPECT_FALSE(decoder->validAudio());
    EXPECT_EQ(printedLines, QStringList());
}

TEST(FFmpegLog, LevelFollowsTheEnvironmentAndDefaultsToWarnings)
{
    // Names are matched without regard to case or surrounding spaces, a number is taken as it is,
    // and an unknown word falls back to warnings.
    const struct { const char *value; int level; } cases[] = {
        {"", AV_LOG_WARNING}, {"info", AV_LOG_INFO}, {" Debug ", AV_LOG_DEBUG}, {"quiet", AV_LOG_QUIET},
        {"48", 48}, {"loud", AV_LOG_WARNING},
    };
    for (const auto &c : cases) {
        // The variable is read anew on each call; a remembered level would fail the later rows.
        qputenv("LIVETV_FFMPEG_LOGLEVEL", c.value);
        EXPECT_EQ(FFmpegLog::levelFromEnvironment(), c.level) << c.value;
    }
    qunsetenv("LIVETV_FFMPEG_LOGLEVEL");
}

// A stream that went away: FFmpeg's line for every missed segment reaches the log once per
// cause; another cause still gets through, and lines below the level none at all.
TEST(FFmpegLog, EachCauseReachesTheLogOnce)
{
    QStringList lines;
    // The sink holds a reference to the local list, so it must be removed before the test returns.
    Log::setSink([&](const QString &line) { lines << line; });
    FFmpegLog::applyLevelOnce();
    for (int segment = 1040; segment < 1046; ++segment) {
        // The port alternates between 8917 and 8918 and the segment number rises, yet the six
        // rounds may leave just one line of each kind, with the numbers of the first.
        av_log(nullptr, AV_LOG_ERROR, "Connection to tcp://127.0.0.1:%d failed: Connection refused\n", 8917 + segment % 2);
        av_log(nullptr, AV_LOG_WARNING, "Failed to open segment %d of playlist 0\n", segment);
    }
    // A message without a newline is unfinished: it is held until the rest arrives and then logged
    // as one line.
    av_log(nullptr, AV_LOG_WARNING, "Failed to ");
    av_log(nullptr, AV_LOG_WARNING, "reload playlist 0\n");
    av_log(nullptr, AV_LOG_INFO, "Opening 'http://127.0.0.1:8917/live/hd/1041.ts' for reading\n");
    Log::setSink({});
    EXPECT_EQ(lines, (QStringList{"FFmpeg: Connection to tcp://127.0.0.1:8917 failed: Connection refused",
                                  "FFmpeg: Failed to open segment 1040 of playlist 0", "FFmpeg: Failed to reload playlist 0"}));

    // Numbers and memory addresses don't distinguish causes, but the words do: the last pair
    // shares the number 7 and still counts as two causes.
    const struct { const char *a, *b; bool sameCause; } cases[] = {
        {"[hls @ 0x55d0c0a1b2c0] Failed to open segment 7", "[hls @ 0x7f00aa] Failed to open segment 12", true},
        {"Connection to tcp://10.0.0.1:80 failed", "Connection to tcp://10.0.0.2:8080 failed", true},
        {"Failed to open segment 7", "Failed to reload playlist 7", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FFmpegLog::RepeatFilter::causeOf(c.a) == FFmpegLog::RepeatFilter::causeOf(c.b), c.sameCause) << c.a;
}

// A refused connection, as FFmpeg itself reports it: the speaker named without its memory
// address, so that the line reads the same every time.
TEST(FFmpegLog, LinesNameTheirSpeakerWithoutAnAddress)
{
    QStringList lines;
    Log::setSink([&](const QString &line) { lines << line; });
    FFmpegLog::applyLevelOnce();
    AVFormatContext *context = nullptr;
    const int opened = avformat_open_input(&context, "tcp://127.0.0.1:9", nullptr, nullptr); // nobody listens
    // Removed before the assertions, since a failed ASSERT returns at once and would leave the
    // sink pointing at a dead list.
    Log::setSink({});
    // A failed open leaves the context null, and closing a null context does nothing.
    avformat_close_input(&context);
    ASSERT_LT(opened, 0);
    EXPECT_EQ(lines.filter(QRegularExpression("^FFmpeg: \\[tcp\\] Connection to tcp://127.0.0.1:9 failed")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("0x").isEmpty()) << lines.join('\n').toStdString();
}
