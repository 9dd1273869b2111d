#include "DecoderTestSupport.h"
#include "FFmpegLog.h"
#include "LoopbackMediaServer.h"
#include "Utilities.h"
#include "VideoFrameExtractor.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QBuffer>

#include <cstdarg>
#include <cstdlib>

using namespace DecoderTest;

namespace {
// FFmpeg's error-level lines, as the extractor reports why a source cannot be used.
QMutex errorLinesLock;
QStringList errorLines;

void captureErrors(void *, int level, const char *format, va_list arguments)
{
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    vsnprintf(line, sizeof line, format, arguments);
    QMutexLocker lock(&errorLinesLock);
    errorLines.append(QString::fromUtf8(line));
}

QString thumbnailFolder()
{
    return Utilities::cachesThumbnailPath(QString());
}

// What the thumbnail worker does with a source: open, seek to 0.1 s, take one picture and store
// it under the source's key.
struct Grab
{
    bool opened = false;
    bool stepped = false;
    bool cached = false;
    QString thumbnail;
};

Grab grabThumbnail(const QString &source)
{
    Grab grab;
    auto extractor = VideoFrameExtractor::initWithVideo(source);
    grab.opened = extractor != nullptr;
    if (!extractor)
        return grab;
    extractor->seekTime(0.1);
    grab.stepped = extractor->stepFrame();
    if (grab.stepped)
        grab.cached = extractor->cacheCurrentImage(VideoFrameExtractor::thumbnailKey(source));
    grab.thumbnail = extractor->thumbmailPath();
    return grab;
}
} // namespace

class VideoFrameExtractorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FFmpegLog::applyLevelOnce(); // the grabber's own callback first; this test's replaces it
        av_log_set_callback(captureErrors);
        ASSERT_TRUE(QDir().mkpath(thumbnailFolder())); // the worker's job in the application
    }
    void TearDown() override { av_log_set_callback(av_log_default_callback); }

    static QStringList loggedErrors()
    {
        QMutexLocker lock(&errorLinesLock);
        return errorLines;
    }
};

// ---- thumbnails of files

struct FileCase
{
    const char *name;
    const char *fixture;
    int width;
    int height;
    bool withFileScheme;
};

void PrintTo(const FileCase &c, std::ostream *out)
{
    *out << c.name;
}

class VideoFrameExtractorFileTest : public VideoFrameExtractorTest,
                                    public ::testing::WithParamInterface<FileCase>
{};

// The thumbnail is a JPEG at the source's own size, named "<key>_cacheThumbnail.jpg" where the
// key is the source with every "/" replaced; an older file of that name is replaced. Videos
// without sound (video_only, odd_size, yuvj420p) get theirs too.
TEST_P(VideoFrameExtractorFileTest, WritesTheThumbnailAtTheSourceSize)
{
    const FileCase c = GetParam();
    const QString path = MediaFixtures::path(c.fixture);
    ASSERT_FALSE(path.isEmpty());
    const QString source = c.withFileScheme ? "file:" + path : path;
    QString key = source;
    key.replace('/', '_');
    const QString expected = thumbnailFolder() + "/" + key + "_cacheThumbnail.jpg";
    if (!c.withFileScheme)
        EXPECT_TRUE(QFileInfo(expected).fileName().startsWith('_')); // an absolute path
    TestSupport::writeFile(expected, "an older thumbnail");

    const Grab grab = grabThumbnail(source);
    ASSERT_TRUE(grab.opened);
    ASSERT_TRUE(grab.stepped);
    EXPECT_TRUE(grab.cached);
    EXPECT_EQ(grab.thumbnail, expected);
    EXPECT_EQ(VideoFrameExtractor::thumbnailPath(VideoFrameExtractor::thumbnailKey(source)), expected);

    QImageReader reader(expected);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(c.width, c.height));
    EXPECT_TRUE(loggedErrors().isEmpty()) << loggedErrors().join("").toStdString();
    EXPECT_EQ(QDir(thumbnailFolder()).entryList(QDir::Files).size(), 1); // no temporary left
}

INSTANTIATE_TEST_SUITE_P(Fixtures, VideoFrameExtractorFileTest,
                         ::testing::Values(FileCase{"Mp4WithSound", "h264_aac.mp4", 320, 240, false},
                                           FileCase{"FileAddress", "h264_aac.mp4", 320, 240, true},
                                           // one key frame, before the 0.1 s asked for
                                           FileCase{"SilentMp4", "video_only.mp4", 320, 240, false},
                                           FileCase{"SilentOddSize", "odd_size.mkv", 321, 241, false},
                                           FileCase{"SilentFullRange", "yuvj420p.mkv", 160, 120, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The stored file is the picture the extractor hands out, give or take JPEG's losses, and JPEG
// at its smallest size keeps it well under a good-quality encoding.
TEST_F(VideoFrameExtractorTest, ThePictureIsTheSourcePictureAtTheSmallestJpegSize)
{
    const QString path = MediaFixtures::path("video_only.mp4");
    auto extractor = VideoFrameExtractor::initWithVideo(path);
    ASSERT_TRUE(extractor);
    EXPECT_EQ(extractor->audioStream(), -1);
    ASSERT_TRUE(extractor->stepFrame());
    EXPECT_NEAR(extractor->currentTime(), 0.0, 1e-6);
    EXPECT_NEAR(extractor->duration(), 1.0, 0.05);
    const QImage image = extractor->currentImage(); // also written under the file's own name
    ASSERT_EQ(image.size(), QSize(320, 240));
    EXPECT_EQ(extractor->thumbmailPath(), thumbnailFolder() + "/video_only.mp4_cacheThumbnail.jpg");

    const QImage stored(extractor->thumbmailPath());
    ASSERT_EQ(stored.size(), image.size());
    double difference = 0;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8)
            difference += std::abs(qGray(image.pixel(x, y)) - qGray(stored.pixel(x, y)));
    EXPECT_LT(difference / ((image.width() / 8) * (image.height() / 8)), 40.0);

    QByteArray bestQuality;
    QBuffer buffer(&bestQuality);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    EXPECT_LT(QFileInfo(extractor->thumbmailPath()).size(), bestQuality.size() / 2);
}

// ---- writing

// Success means the file is in place; a write that fails leaves no claim of a thumbnail.
TEST_F(VideoFrameExtractorTest, AFailedWriteIsReportedAndSetsNoThumbnailPath)
{
    auto extractor = VideoFrameExtractor::initWithVideo(MediaFixtures::path("h264_aac.mp4"));
    ASSERT_TRUE(extractor);
    EXPECT_FALSE(extractor->cacheCurrentImage("early")); // no picture decoded yet
    ASSERT_TRUE(extractor->stepFrame());

    ASSERT_TRUE(QDir(thumbnailFolder()).removeRecursively()); // as the settings page empties it
    EXPECT_FALSE(extractor->cacheCurrentImage("key"));
    EXPECT_TRUE(extractor->thumbmailPath().isEmpty());

    ASSERT_TRUE(QDir().mkpath(thumbnailFolder()));
    ASSERT_TRUE(extractor->cacheCurrentImage("key"));
    const QString written = extractor->thumbmailPath();
    EXPECT_EQ(written, thumbnailFolder() + "/key_cacheThumbnail.jpg");

    // A folder standing in the file's place cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(VideoFrameExtractor::thumbnailPath("other")));
    EXPECT_FALSE(extractor->cacheCurrentImage("other"));
    EXPECT_EQ(extractor->thumbmailPath(), written);
}

TEST_F(VideoFrameExtractorTest, WriteImageChoosesTheEncodingByExtensionAndRefusesWhatItCannotWrite)
{
    QImage image(16, 8, QImage::Format_RGB888);
    image.fill(Qt::red);
    const QString folder = TestSupport::freshDirectory("images");

    EXPECT_TRUE(VideoFrameExtractor::writeImage(image, folder + "/a.png"));
    EXPECT_EQ(QImageReader(folder + "/a.png").format(), "png");
    EXPECT_TRUE(VideoFrameExtractor::writeImage(image, folder + "/a.jpg"));
    EXPECT_EQ(QImageReader(folder + "/a.jpg").format(), "jpeg");
    EXPECT_TRUE(VideoFrameExtractor::writeImage(image, folder + "/a.PNG")); // only "png" is PNG
    EXPECT_EQ(QImageReader(folder + "/a.PNG").format(), "jpeg");

    EXPECT_FALSE(VideoFrameExtractor::writeImage(QImage(), folder + "/null.jpg"));
    EXPECT_FALSE(VideoFrameExtractor::writeImage(image, QString()));
    EXPECT_FALSE(VideoFrameExtractor::writeImage(image, folder + "/missing/a.jpg"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/null.jpg"));
}

// A key is one file name: its slashes never lead out of the thumbnail folder.
TEST_F(VideoFrameExtractorTest, KeysStayInsideTheThumbnailFolder)
{
    EXPECT_EQ(VideoFrameExtractor::thumbnailKey("/home/u/a b.mp4"), "_home_u_a b.mp4");
    EXPECT_EQ(VideoFrameExtractor::thumbnailKey("http://h:8/x/y.m3u8?a=1"), "http:__h:8_x_y.m3u8?a=1");
    EXPECT_EQ(VideoFrameExtractor::thumbnailPath("../../escape"),
              thumbnailFolder() + "/.._.._escape_cacheThumbnail.jpg");

    auto extractor = VideoFrameExtractor::initWithVideo(MediaFixtures::path("yuvj420p.mkv"));
    ASSERT_TRUE(extractor);
    ASSERT_TRUE(extractor->stepFrame());
    ASSERT_TRUE(extractor->cacheCurrentImage("../outside"));
    EXPECT_EQ(QFileInfo(extractor->thumbmailPath()).path(), thumbnailFolder());
}

// A thumbnail's name is the key and "_cacheThumbnail.jpg" where that fits the file system's
// 255 bytes with the temporary file's suffix; a longer one gets a short name made from the key,
// the same every time, so the thumbnail of a file with a long name is written and found again.
TEST_F(VideoFrameExtractorTest, LongKeysGetAShortStableNameThatIsWrittenAndFound)
{
    const QString suffix = "_cacheThumbnail.jpg";
    const QString fits = QString(248 - suffix.size(), u'a');
    EXPECT_EQ(VideoFrameExtractor::thumbnailPath(fits), thumbnailFolder() + "/" + fits + suffix);
    auto picture = VideoFrameExtractor::initWithVideo(MediaFixtures::path("yuvj420p.mkv"));
    ASSERT_TRUE(picture && picture->stepFrame());
    EXPECT_TRUE(picture->cacheCurrentImage(fits));
    EXPECT_NE(VideoFrameExtractor::thumbnailPath(fits + "b"), thumbnailFolder() + "/" + fits + "b" + suffix);

    const QString folder = TestSupport::freshDirectory("long names");
    const QString longName = QString::fromUtf8("节目") + QString(196, u'x') + ".mkv"; // 206 bytes in UTF-8
    ASSERT_EQ(longName.toUtf8().size(), 206);
    const QString film = folder + "/" + longName;
    ASSERT_TRUE(QFile::copy(MediaFixtures::path("yuvj420p.mkv"), film));
    const QString key = VideoFrameExtractor::thumbnailKey(film);
    const QString path = VideoFrameExtractor::thumbnailPath(key);
    EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(path.endsWith(suffix));
    EXPECT_EQ(QFileInfo(path).path(), thumbnailFolder());
    EXPECT_EQ(VideoFrameExtractor::thumbnailPath(key), path);
    EXPECT_NE(VideoFrameExtractor::thumbnailPath(key + "2"), path);

    auto extractor = VideoFrameExtractor::initWithVideo(film);
    ASSERT_TRUE(extractor);
    ASSERT_TRUE(extractor->stepFrame());
    ASSERT_TRUE(extractor->cacheCurrentImage(key));
    EXPECT_EQ(extractor->thumbmailPath(), path);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// ---- sources that give no thumbnail

struct UnusableCase
{
    const char *name;
    QString (*source)();
    const char *logged;
};

void PrintTo(const UnusableCase &c, std::ostream *out)
{
    *out << c.name;
}

class VideoFrameExtractorUnusableTest : public VideoFrameExtractorTest,
                                        public ::testing::WithParamInterface<UnusableCase>
{};

TEST_P(VideoFrameExtractorUnusableTest, IsRefusedWithItsReason)
{
    const UnusableCase c = GetParam();
    EXPECT_EQ(VideoFrameExtractor::initWithVideo(c.source()), nullptr);
    EXPECT_TRUE(loggedErrors().contains(c.logged)) << loggedErrors().join("|").toStdString();
    EXPECT_TRUE(QDir(thumbnailFolder()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, VideoFrameExtractorUnusableTest,
    ::testing::Values(
        UnusableCase{"MissingFile", [] { return TestSupport::freshDirectory("none") + "/missing.mp4"; },
                     "Couldn't open file\n"},
        UnusableCase{"NotMedia",
                     [] { return TestSupport::writeFile(TestSupport::freshDirectory("text") + "/notes.mp4",
                                                        QByteArray(4096, '\x01')); },
                     "Couldn't open file\n"},
        UnusableCase{"EmptySource", [] { return QString(); }, "Couldn't open file\n"},
        UnusableCase{"NoVideo", [] { return MediaFixtures::path("subtitles_only.mkv"); },
                     "Cannot find a video stream in the input file\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- network sources

TEST_F(VideoFrameExtractorTest, AStreamAddressGetsItsThumbnail)
{
    ASSERT_FALSE(MediaFixtures::path("live.ts").isEmpty());
    LoopbackMediaServer server(MediaFixtures::directory(), LoopbackMediaServer::Live);
    const QString address = server.url("live.ts");
    const Grab grab = offMainThread([&] { return grabThumbnail(address); });
    ASSERT_TRUE(grab.cached);
    QString key = address;
    EXPECT_EQ(QFileInfo(grab.thumbnail).fileName(), key.replace('/', '_') + "_cacheThumbnail.jpg");
    EXPECT_EQ(QImage(grab.thumbnail).size(), QSize(320, 240));
}

TEST_F(VideoFrameExtractorTest, AnAddressThatIsNotThereIsRefused)
{
    LoopbackMediaServer server(MediaFixtures::directory(), LoopbackMediaServer::Files);
    const QString address = server.url("nothing-here.ts");
    EXPECT_FALSE(offMainThread([&] { return grabThumbnail(address).opened; }));
    EXPECT_TRUE(loggedErrors().contains("Couldn't open file\n"));
}

// ---- the time budget (virtual time)

// A server that accepts and never answers holds the open for the budget and not a moment more.
TEST_F(VideoFrameExtractorTest, ANeverAnsweringSourceIsGivenUpAfterTheBudget)
{
    VirtualTimeScope virtualTime;
    LoopbackMediaServer server(QString(), LoopbackMediaServer::Silent);
    const QString address = server.url("live.ts");
    auto opening = std::async(std::launch::async, [&] { return VideoFrameExtractor::initWithVideo(address); });
    auto finished = [&] { return opening.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.acceptedConnections() > 0; }));

    MainQueue::advance(VideoFrameExtractor::kTimeBudget - 0.1);
    EXPECT_FALSE(TestSupport::waitUntil(finished, 400));
    MainQueue::advance(0.2);
    ASSERT_TRUE(TestSupport::waitUntil(finished));
    EXPECT_EQ(opening.get(), nullptr);
    EXPECT_TRUE(loggedErrors().contains("Couldn't open file\n"));
}

// The budget starts with the open and covers what follows: a picture that is still to be read
// once 8 s have gone since the open is not read.
TEST_F(VideoFrameExtractorTest, TheBudgetCoversTheReadsAfterTheOpen)
{
    VirtualTimeScope virtualTime;
    const QString path = MediaFixtures::path("h264_aac.mp4");
    for (const double elapsed : {VideoFrameExtractor::kTimeBudget - 0.1, VideoFrameExtractor::kTimeBudget + 0.1}) {
        auto extractor = VideoFrameExtractor::initWithVideo(path);
        ASSERT_TRUE(extractor);
        MainQueue::advance(elapsed);
        extractor->seekTime(1.0); // the second key frame, past what the open has read
        EXPECT_EQ(extractor->stepFrame(), elapsed < VideoFrameExtractor::kTimeBudget) << elapsed;
        if (elapsed < VideoFrameExtractor::kTimeBudget)
            EXPECT_NEAR(extractor->currentTime(), 1.0, 1e-6);
    }
}
