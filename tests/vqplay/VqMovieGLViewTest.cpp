// The video view: the quad for each content mode, and known frames drawn with OpenGL (Mesa under
// Xvfb) and read back.
#include "FakeMovieDecoder.h"
#include "MainQueue.h"
#include "QtPrinting.h"
#include "TestSupport.h"
#include "UIWindow.h"
#include "VqMovieGLView.h"
#include "VqVideoFrameRGB.h"
#include "VqVideoFrameYUV.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct QuadCase
{
    const char *name;
    double w, h, backingW, backingH;
    UIViewContentMode mode;
    float ex, ey;
};

TEST(VqMovieGLViewQuadTest, AspectFitShowsAllAndFillCutsEvenly)
{
    const QuadCase cases[] = {
        {"720p in 1024x768, fit: bars above and below", 1280, 720, 1024, 768, UIViewContentMode::ScaleAspectFit, 1.0f, 0.75f},
        {"720p in 1024x768, fill: sides cut", 1280, 720, 1024, 768, UIViewContentMode::ScaleAspectFill, 1.3333334f, 1.0f},
        {"4:3 in 16:9, fit: bars left and right", 640, 480, 1920, 1080, UIViewContentMode::ScaleAspectFit, 0.75f, 1.0f},
        {"any other mode fills", 640, 480, 1920, 1080, UIViewContentMode::ScaleToFill, 1.0f, 1.3333334f},
    };
    for (const QuadCase &c : cases) {
        const auto quad = VqMovieGLView::quadFor(c.w, c.h, c.backingW, c.backingH, c.mode);
        ASSERT_TRUE(quad) << c.name;
        const VqMovieGLView::Quad expected = {-c.ex, -c.ey, c.ex, -c.ey, -c.ex, c.ey, c.ex, c.ey};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR((*quad)[i], expected[i], 1e-5) << c.name << " corner value " << i;
    }
    // A frame without width or height gives no quad (no division by zero).
    EXPECT_FALSE(VqMovieGLView::quadFor(0, 480, 1024, 768, UIViewContentMode::ScaleAspectFit));
    EXPECT_FALSE(VqMovieGLView::quadFor(640, 0, 1024, 768, UIViewContentMode::ScaleAspectFill));
}

// A decoder that only answers the view's questions.
class PictureDecoder : public FakeMovieDecoder
{
public:
    PictureDecoder(bool yuv, quint64 w, quint64 h) : FakeMovieDecoder(Script{}), m_yuv(yuv), m_w(w), m_h(h) {}
    bool setupVideoFrameFormat(int format) override { return format == 0 || m_yuv; }
    quint64 frameWidth() const override { return m_w; }
    quint64 frameHeight() const override { return m_h; }

private:
    bool m_yuv;
    quint64 m_w, m_h;
};

// A YUV frame of w x h from its three planes, held in one buffer.
std::shared_ptr<VqVideoFrameYUV> yuvFrame(quint64 w, quint64 h, const QByteArray &luma, const QByteArray &chromaB,
                                          const QByteArray &chromaR)
{
    auto frame = std::make_shared<VqVideoFrameYUV>();
    frame->width = w;
    frame->height = h;
    auto planes = std::make_shared<QByteArray>(luma + chromaB + chromaR);
    const auto *base = reinterpret_cast<const uchar *>(planes->constData());
    frame->luma = VqPlane(planes, base, luma.size());
    frame->chromaB = VqPlane(planes, base + luma.size(), chromaB.size());
    frame->chromaR = VqPlane(planes, base + luma.size() + chromaB.size(), chromaR.size());
    return frame;
}

class VqMovieGLViewPixelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() == "offscreen")
            GTEST_SKIP() << "needs a display with OpenGL (run under scripts/with-xvfb)";
    }

    VqMovieGLView *makeView(bool yuv, quint64 w, quint64 h, const QSizeF &size)
    {
        window = std::make_unique<UIWindow>();
        window->setFrame(QRectF(0, 0, size.width(), size.height()));
        VqMovieGLView *view =
            VqMovieGLView::create(QRectF(QPointF(), size), std::make_shared<PictureDecoder>(yuv, w, h));
        if (!view)
            return nullptr;
        window->addSubview(view);
        window->show();
        QApplication::processEvents();
        return view;
    }

    static void expectColour(const QImage &image, QPoint at, QColor expected, const char *what)
    {
        const QColor got = image.pixelColor(at);
        EXPECT_NEAR(got.red(), expected.red(), 6) << what;
        EXPECT_NEAR(got.green(), expected.green(), 6) << what;
        EXPECT_NEAR(got.blue(), expected.blue(), 6) << what;
    }
    static bool near(QColor got, QColor expected)
    {
        return qAbs(got.red() - expected.red()) <= 6 && qAbs(got.green() - expected.green()) <= 6
            && qAbs(got.blue() - expected.blue()) <= 6;
    }
    // The widgets over the picture reach it on later turns of the event loop: the view drawn
    // once the point (in points of a view `width` points wide) shows the colour, or at the
    // deadline.
    static QImage drawnShowing(VqMovieGLView *view, double width, QPointF at, QColor expected)
    {
        QImage image;
        TestSupport::waitUntil([&] {
            MainQueue::runPending();
            image = view->grabFramebuffer();
            const double k = image.width() / width;
            return near(image.pixelColor(QPoint(int(at.x() * k), int(at.y() * k))), expected);
        });
        return image;
    }

    std::unique_ptr<UIWindow> window;
};

TEST_F(VqMovieGLViewPixelTest, RGBFrameIsDrawnUprightAndFittedWithBars)
{
    // 4x2 picture: top row red, bottom row blue, in a 200x200 view: fitted to 200x100 with black
    // bars above and below.
    VqMovieGLView *view = makeView(false, 4, 2, QSizeF(200, 200));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->usesYUV());
    view->setContentMode(UIViewContentMode::ScaleAspectFit);
    auto frame = std::make_shared<VqVideoFrameRGB>();
    frame->width = 4;
    frame->height = 2;
    frame->linesize = 12;
    for (int i = 0; i < 4; ++i)
        frame->rgb.append("\xff\x00\x00", 3);
    for (int i = 0; i < 4; ++i)
        frame->rgb.append("\x00\x00\xff", 3);
    view->render(frame);
    const QImage image = view->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    const double k = image.width() / 200.0; // device pixels per point
    expectColour(image, QPoint(int(100 * k), int(10 * k)), Qt::black, "bar above");
    expectColour(image, QPoint(int(100 * k), int(60 * k)), Qt::red, "top row");
    expectColour(image, QPoint(int(100 * k), int(140 * k)), Qt::blue, "bottom row");
    expectColour(image, QPoint(int(100 * k), int(190 * k)), Qt::black, "bar below");

    view->setContentMode(UIViewContentMode::ScaleAspectFill);
    const QImage filled = view->grabFramebuffer();
    expectColour(filled, QPoint(int(100 * k), int(10 * k)), Qt::red, "fill reaches the top");
    expectColour(filled, QPoint(int(100 * k), int(190 * k)), Qt::blue, "fill reaches the bottom");
}

TEST_F(VqMovieGLViewPixelTest, YUVFrameIsConvertedByTheShader)
{
    VqMovieGLView *view = makeView(true, 4, 4, QSizeF(100, 100));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->usesYUV());
    // Y 0.5, U 0.25 + 0.5, V 0.5: R = 0.5, G = 0.5 - 0.344 x 0.25 = 0.414, B = 0.5 + 1.772 x 0.25 = 0.943.
    view->render(yuvFrame(4, 4, QByteArray(16, char(128)), QByteArray(4, char(192)), QByteArray(4, char(128))));
    const QImage image = view->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    const double y = 128 / 255.0, u = 192 / 255.0 - 0.5, v = 128 / 255.0 - 0.5;
    const QColor expected = QColor::fromRgbF(float(y + 1.402 * v), float(y - 0.344 * u - 0.714 * v), float(y + 1.772 * u));
    expectColour(image, QPoint(image.width() / 2, image.height() / 2), expected, "converted colour");

    // A frame with planes too small is skipped: the picture stays.
    view->render(yuvFrame(4, 4, QByteArray(3, char(128)), QByteArray(), QByteArray()));
    expectColour(view->grabFramebuffer(), QPoint(image.width() / 2, image.height() / 2), expected, "kept");
}

// Widgets stacked over the picture are blended over it in the GL pass, where they are and only
// there, and follow their changes: a new colour, hidden, shown again over a new frame.
TEST_F(VqMovieGLViewPixelTest, WidgetsOverThePictureAreBlendedAndFollowTheirChanges)
{
    VqMovieGLView *view = makeView(false, 1, 1, QSizeF(200, 200));
    ASSERT_NE(view, nullptr);
    auto *bar = new UIView(QRectF(0, 150, 200, 50));
    bar->setBackgroundColor(QColor(255, 255, 255, 128));
    window->addSubview(bar);
    auto frameOf = [](const char *rgb) {
        auto frame = std::make_shared<VqVideoFrameRGB>();
        frame->width = frame->height = 1;
        frame->linesize = 3;
        frame->rgb = QByteArray(rgb, 3);
        return frame;
    };
    const QPointF underBarPoint(100, 175);
    view->render(frameOf("\x00\x00\xff"));
    QImage image = drawnShowing(view, 200, underBarPoint, QColor(128, 128, 255));
    const double k = image.width() / 200.0;
    const QPoint underBar(int(100 * k), int(175 * k)), clear(int(100 * k), int(100 * k));
    expectColour(image, clear, Qt::blue, "picture where nothing lies over it");
    expectColour(image, underBar, QColor(128, 128, 255), "half-white bar over blue");

    bar->setBackgroundColor(QColor(255, 0, 0, 255));
    expectColour(drawnShowing(view, 200, underBarPoint, Qt::red), underBar, Qt::red, "the bar's new colour");

    bar->setHidden(true);
    expectColour(drawnShowing(view, 200, underBarPoint, Qt::blue), underBar, Qt::blue, "hidden bar, picture alone");

    bar->setHidden(false);
    view->render(frameOf("\x00\xff\x00"));
    image = drawnShowing(view, 200, underBarPoint, Qt::red);
    expectColour(image, underBar, Qt::red, "bar shown again over the next frame");
    expectColour(image, clear, Qt::green, "next frame");
}

// A widget inside a bar that paints again is drawn again at its own place, the rest of the bar
// as it was.
TEST_F(VqMovieGLViewPixelTest, APartOfABarThatPaintsAgainChangesOnlyThere)
{
    VqMovieGLView *view = makeView(false, 1, 1, QSizeF(200, 200));
    ASSERT_NE(view, nullptr);
    auto *bar = new UIView(QRectF(0, 150, 200, 50));
    bar->setBackgroundColor(QColor(255, 255, 255, 128));
    auto *label = new UIView(QRectF(100, 20, 50, 20));
    label->setBackgroundColor(Qt::red);
    bar->addSubview(label);
    window->addSubview(bar);
    auto frame = std::make_shared<VqVideoFrameRGB>();
    frame->width = frame->height = 1;
    frame->linesize = 3;
    frame->rgb = QByteArray("\x00\x00\xff", 3);
    view->render(frame);
    const QPointF onTheLabel(125, 180);
    drawnShowing(view, 200, onTheLabel, Qt::red);
    label->setBackgroundColor(Qt::green);
    const QImage image = drawnShowing(view, 200, onTheLabel, Qt::green);
    const double k = image.width() / 200.0;
    expectColour(image, QPoint(int(125 * k), int(180 * k)), Qt::green, "the label's new colour at its place");
    expectColour(image, QPoint(int(25 * k), int(160 * k)), QColor(128, 128, 255), "the rest of the bar");
    expectColour(image, QPoint(int(100 * k), int(100 * k)), Qt::blue, "the picture above the bar");
}

// The surface made while a source opens, warmed up once its view is there and before the first
// picture: the picture is drawn whole, in both content modes (the warm-up draws from textures
// of its own, not the picture's).
TEST_F(VqMovieGLViewPixelTest, SurfaceMadeAheadAndWarmedUpDrawsTheFirstPicture)
{
    VqMovieGLView::prepare();
    MainQueue::runPending(); // the surface is made
    VqMovieGLView *view = makeView(true, 4, 2, QSizeF(100, 100));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->usesYUV());
    MainQueue::runPending(); // its warm-up
    view->setContentMode(UIViewContentMode::ScaleAspectFit);
    // 4x2 grey picture: top row light, bottom row dark, no colour.
    view->render(yuvFrame(4, 2, QByteArray(4, char(200)) + QByteArray(4, char(60)), QByteArray(2, char(128)),
                          QByteArray(2, char(128))));
    const QImage fitted = view->grabFramebuffer();
    ASSERT_FALSE(fitted.isNull());
    const double k = fitted.width() / 100.0;
    const QColor light(200, 200, 200), dark(60, 60, 60);
    expectColour(fitted, QPoint(int(50 * k), int(10 * k)), Qt::black, "bar above");
    expectColour(fitted, QPoint(int(50 * k), int(36 * k)), light, "top row");
    expectColour(fitted, QPoint(int(50 * k), int(64 * k)), dark, "bottom row");
    expectColour(fitted, QPoint(int(50 * k), int(90 * k)), Qt::black, "bar below");

    view->setContentMode(UIViewContentMode::ScaleAspectFill);
    const QImage filled = view->grabFramebuffer();
    expectColour(filled, QPoint(int(50 * k), int(10 * k)), light, "fill reaches the top");
    expectColour(filled, QPoint(int(50 * k), int(90 * k)), dark, "fill reaches the bottom");
}

TEST_F(VqMovieGLViewPixelTest, ContentModeBeforeTheFirstFrameOnlyMovesTheQuad)
{
    VqMovieGLView *view = makeView(false, 640, 480, QSizeF(320, 180));
    ASSERT_NE(view, nullptr);
    view->setContentMode(UIViewContentMode::ScaleAspectFit);
    const VqMovieGLView::Quad quad = view->vertices();
    EXPECT_NEAR(quad[1], -1.0f, 1e-5);
    EXPECT_NEAR(quad[2], 0.75f, 1e-5);
    expectColour(view->grabFramebuffer(), QPoint(10, 10), Qt::black, "nothing drawn yet");
}

} // namespace

// Test processes draw with the program's set-up: on Mesa's software rasterizer, the program's
// one thread rather than one per core (which also makes the exit path the one the program takes).
TEST_F(VqMovieGLViewPixelTest, SoftwareRasterizerRunsOnTheProgramsThreads)
{
    VqMovieGLView *view = makeView(false, 4, 2, QSizeF(64, 64));
    ASSERT_NE(view, nullptr);
    auto frame = std::make_shared<VqVideoFrameRGB>();
    frame->width = 4;
    frame->height = 2;
    frame->linesize = 12;
    frame->rgb = QByteArray(24, '\x80');
    view->render(frame);
    ASSERT_FALSE(view->grabFramebuffer().isNull());
    int rasterizerThreads = 0;
    for (const QFileInfo &task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("llvmpipe"))
            ++rasterizerThreads;
    }
    if (rasterizerThreads == 0)
        GTEST_SKIP() << "not drawn by Mesa's software rasterizer";
    EXPECT_EQ(rasterizerThreads, 1);
}

// Under a platform plugin whose windows cannot host an OpenGL widget (offscreen, with a display
// present so that a GL context can still be made), the view is not made and the player shows
// RGB frames in an image view. Runs in a child process, since the plugin is chosen once.
TEST(VqMovieGLViewPlatformTest, DISABLED_ChildPaintsAPlayerWindow)
{
    UIWindow window;
    window.setFrame(QRectF(0, 0, 200, 200));
    VqMovieGLView *view = VqMovieGLView::create(QRectF(0, 0, 200, 200), std::make_shared<PictureDecoder>(false, 4, 2));
    if (view)
        window.addSubview(view);
    window.show();
    QApplication::processEvents();
    if (view)
        view->render(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(view, nullptr);
}

TEST(VqMovieGLViewPlatformTest, OffscreenPluginWithADisplayGetsNoGLView)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display (run under scripts/with-xvfb)";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=VqMovieGLViewPlatformTest.DISABLED_ChildPaintsAPlayerWindow"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
}
