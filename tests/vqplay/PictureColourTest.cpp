// True colours: clips of flat black, white, grey, red, green and blue bars, encoded in each range
// and matrix (tagged, and untagged at SD and HD sizes), 8- and 10-bit, shown by every path a
// picture takes to the user: the video view's shader, the RGB frames of the image view, and the
// thumbnails. Each bar must match ffmpeg's own conversion of the same frame to RGB.
#include "DecoderTestSupport.h"
#include "UIWindow.h"
#include "Utilities.h"
#include "VideoFrameExtractor.h"
#include "VqMovieDecoding.h"
#include "VqMovieGLView.h"
#include "VqVideoFrameRGB.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DecoderTest;

namespace {

// Black and white, and a grey, red, green and blue that neither range nor matrix can clip to the
// same value when read wrongly; each bar of an even width.
constexpr int kBars = 6;
const char *const kBarColours[kBars] = {"black", "white", "0x404040", "0xC03030", "0x30C030", "0x3030C0"};
constexpr int kTolerance = 4; // per channel, out of 255

struct ColourClip
{
    const char *name;
    int width, height;
    const char *pixelFormat;
    const char *range;      // "tv", "pc" or nullptr: the stream says nothing
    const char *colorspace; // "smpte170m", "bt709", "bt2020nc" or nullptr: the stream says nothing
    const char *readAs;     // the matrix a player takes for it, in ffmpeg's scale filter's terms
};

void PrintTo(const ColourClip &clip, std::ostream *out)
{
    *out << clip.name;
}

const ColourClip kClips[] = {
    {"LimitedBT601", 360, 240, "yuv420p", "tv", "smpte170m", "bt601"},
    {"LimitedUntaggedSD", 360, 240, "yuv420p", nullptr, nullptr, "bt601"},
    {"LimitedBT709", 1920, 1080, "yuv420p", "tv", "bt709", "bt709"},
    {"LimitedUntaggedHD", 1920, 1080, "yuv420p", nullptr, nullptr, "bt709"},
    {"FullBT709", 1920, 1080, "yuv420p", "pc", "bt709", "bt709"},
    {"FullBT601", 360, 240, "yuv420p", "pc", "smpte170m", "bt601"},
    {"TenBitLimitedBT709", 1920, 1080, "yuv420p10le", "tv", "bt709", "bt709"},
    {"TenBitLimitedBT2020", 1920, 1080, "yuv420p10le", "tv", "bt2020nc", "bt2020"},
    {"TenBitFullBT601", 360, 240, "yuv420p10le", "pc", "smpte170m", "bt601"},
};

bool runFfmpeg(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    const bool done = ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    if (output)
        *output = ffmpeg.readAllStandardOutput();
    return done;
}

// One H.264 picture of the six bars, its samples in the clip's range and matrix, tagged as given.
QString makeClip(const QString &folder, const ColourClip &clip)
{
    const QString size = QStringLiteral("%1x%2").arg(clip.width / kBars).arg(clip.height);
    QString graph;
    int bar = 0;
    for (const char *colour : kBarColours)
        graph += QStringLiteral("color=c=%1:s=%2:d=0.04[b%3];").arg(colour, size).arg(bar++);
    for (int i = 0; i < kBars; ++i)
        graph += QStringLiteral("[b%1]").arg(i);
    const QString range = clip.range ? clip.range : "tv";
    const QString matrix = clip.colorspace ? clip.readAs : "bt601";
    graph += QStringLiteral("hstack=inputs=%1,scale=out_range=%2:out_color_matrix=%3,format=%4")
                                              .arg(kBars).arg(range, matrix, clip.pixelFormat);
    QStringList arguments{"-filter_complex", graph, "-frames:v", "1", "-c:v", "libx264", "-preset", "ultrafast"};
    if (clip.range)
        arguments += {"-color_range", clip.range};
    if (clip.colorspace)
        arguments += {"-colorspace", clip.colorspace};
    const QString path = folder + "/" + clip.name + ".mkv";
    return runFfmpeg(arguments + QStringList{path}) ? path : QString();
}

// ffmpeg's own RGB picture of the clip's frame, read with the clip's range and matrix.
QImage referencePicture(const QString &path, const ColourClip &clip)
{
    const QString filter = QStringLiteral("scale=in_range=%1:in_color_matrix=%2:out_range=full,format=rgb24")
                               .arg(clip.range && QByteArray(clip.range) == "pc" ? "full" : "limited", clip.readAs);
    QByteArray rgb;
    if (!runFfmpeg({"-i", path, "-frames:v", "1", "-vf", filter, "-f", "rawvideo", "-"}, &rgb)
        || rgb.size() != qsizetype(clip.width) * clip.height * 3)
        return {};
    return QImage(reinterpret_cast<const uchar *>(rgb.constData()), clip.width, clip.height, clip.width * 3,
                  QImage::Format_RGB888)
        .copy();
}

// The colour at the middle of each bar.
QList<QColor> barColours(const QImage &image)
{
    QList<QColor> colours;
    for (int i = 0; i < kBars; ++i)
        colours.append(image.pixelColor(int((i + 0.5) * image.width() / kBars), image.height() / 2));
    return colours;
}

class PictureColourTest : public ::testing::TestWithParam<ColourClip>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        clip = makeClip(folder.path(), GetParam());
        ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the clip";
        const QImage reference = referencePicture(clip, GetParam());
        ASSERT_FALSE(reference.isNull());
        expected = barColours(reference);
    }

    // The clip's first picture as the player's decoder hands it out, in the frame format it was
    // set up for.
    static std::shared_ptr<VqVideoFrame> firstPicture(VqMovieDecoder &decoder)
    {
        const Pass pass = decodeAll(decoder);
        return pass.video().isEmpty() ? nullptr : pass.video().first();
    }

    void expectBars(const QImage &shown, const char *path)
    {
        ASSERT_FALSE(shown.isNull()) << path;
        const QList<QColor> colours = barColours(shown);
        const char *names[kBars] = {"black", "white", "grey", "red", "green", "blue"};
        for (int i = 0; i < kBars; ++i) {
            EXPECT_NEAR(colours[i].red(), expected[i].red(), kTolerance) << path << ": " << names[i] << " bar, red";
            EXPECT_NEAR(colours[i].green(), expected[i].green(), kTolerance) << path << ": " << names[i] << " bar, green";
            EXPECT_NEAR(colours[i].blue(), expected[i].blue(), kTolerance) << path << ": " << names[i] << " bar, blue";
        }
    }

    QTemporaryDir folder;
    QString clip;
    QList<QColor> expected;
};

// The video view, which asks for YUV frames where the decoder can give them (8-bit 4:2:0) and
// takes RGB ones otherwise: its framebuffer is what the user sees.
TEST_P(PictureColourTest, TheVideoViewShowsFfmpegsColours)
{
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "needs a display with OpenGL (run under scripts/with-xvfb)";
    auto adapter = std::make_shared<VqMovieDecoderAdapter>();
    VqMovieDecoder &decoder = adapter->decoder();
    ASSERT_TRUE(decoder.openFile(clip, nullptr));
    UIWindow window;
    window.setFrame(QRectF(0, 0, 480, 240));
    VqMovieGLView *view = VqMovieGLView::create(QRectF(0, 0, 480, 240), adapter);
    ASSERT_NE(view, nullptr);
    window.addSubview(view);
    window.show();
    QApplication::processEvents();
    const bool yuv = view->usesYUV();
    EXPECT_EQ(yuv, QByteArray(GetParam().pixelFormat) == "yuv420p") << "8-bit 4:2:0 goes to the shader";
    const std::shared_ptr<VqVideoFrame> picture = firstPicture(decoder);
    ASSERT_NE(picture, nullptr);
    view->render(picture);
    expectBars(view->grabFramebuffer(), yuv ? "shader" : "RGB texture");
}

// The image view that stands in where OpenGL is missing shows the decoder's RGB frames as they are.
TEST_P(PictureColourTest, TheRGBFramesOfTheImageViewShowFfmpegsColours)
{
    VqMovieDecoder decoder;
    ASSERT_TRUE(decoder.openFile(clip, nullptr));
    ASSERT_TRUE(decoder.setupVideoFrameFormat(VqMovieDecoder::FrameFormatRGB));
    const std::shared_ptr<VqVideoFrame> picture = firstPicture(decoder);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->format(), VqVideoFrame::RGB);
    expectBars(std::static_pointer_cast<VqVideoFrameRGB>(picture)->asImage(), "RGB frame");
}

TEST_P(PictureColourTest, TheThumbnailShowsFfmpegsColours)
{
    ASSERT_TRUE(QDir().mkpath(Utilities::cachesThumbnailPath(QString())));
    auto extractor = VideoFrameExtractor::initWithVideo(clip);
    ASSERT_TRUE(extractor);
    ASSERT_TRUE(extractor->stepFrame());
    expectBars(extractor->currentImage(), "thumbnail");
}

INSTANTIATE_TEST_SUITE_P(Clips, PictureColourTest, ::testing::ValuesIn(kClips),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
