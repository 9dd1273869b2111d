// A desktop player plays on while another program's window has the focus and while the user
// drags its window's edge. Under a real window manager (openbox) on the test's display, the
// launched application plays a channel; another program's window takes the focus, then the
// player's window is resized by its edge with the pointer. Throughout, the same player keeps
// playing from where it was, and the stream is never asked for again. Minimising the window is
// what pauses it.
#include "PlayingPictureFixture.h"

#include <QProcess>

namespace {

// A program on the test's display, ended with the test.
class DisplayProgram
{
public:
    explicit DisplayProgram(const QString &program, const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~DisplayProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool started() { return m_process.waitForStarted(); }

private:
    QProcess m_process;
};

// What an X tool prints, the event loop turning meanwhile (the launched application lives on it).
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    TestSupport::waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 60000);
    return tool.readAllStandardOutput();
}

bool windowManagerRuns()
{
    return runTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
}

QByteArray activeWindowName()
{
    return runTool("xdotool", {"getactivewindow", "getwindowname"}).trimmed();
}

class OtherWindowFocusTest : public PlayingPictureFixture, public ::testing::WithParamInterface<Device::Idiom>
{
protected:
    // Runs `action` (which may take seconds) and then lets the channel play on for a few more:
    // the player must stay the one that played, playing all the while, its position moved on
    // by about the time that passed, without a new request for the stream.
    void expectPlaysOnThrough(const char *what, const std::function<void()> &action)
    {
        const std::shared_ptr<VqMovieViewController> player = flow->vc();
        ASSERT_NE(player, nullptr) << what;
        const std::shared_ptr<VqMovieDecoding> decoder = player->decoder();
        const qsizetype requests = media->requests().size();
        const double start = player->moviePosition();
        QElapsedTimer clock;
        clock.start();
        bool paused = false;
        const auto checkedPlaying = [&] {
            paused = paused || !player->playing();
            return !paused;
        };
        const QMetaObject::Connection watch = QObject::connect(&pollTimer, &QTimer::timeout, checkedPlaying);
        pollTimer.start(20);
        action();
        const qint64 actionEnded = clock.elapsed();
        TestSupport::waitUntil([&] { return !checkedPlaying() || clock.elapsed() > actionEnded + kPlayOnMs; },
                               kPlayOnMs + 5000);
        pollTimer.stop();
        QObject::disconnect(watch);
        ASSERT_EQ(flow->vc(), player) << what << ": the player was replaced";
        EXPECT_EQ(player->decoder(), decoder) << what << ": the source was opened again";
        EXPECT_FALSE(paused) << what << ": the player paused";
        const double played = player->moviePosition() - start;
        EXPECT_GT(played, 0.5 * double(clock.elapsed()) / 1000) << what << ": from " << start << " s";
        EXPECT_EQ(media->requests().size(), requests) << what << ": the stream was asked for again";
    }

    // openbox on the test's display, then the application of the device form playing its first
    // channel in a window that has the focus.
    void launchUnderWindowManager()
    {
        windowManager = std::make_unique<DisplayProgram>("openbox", QStringList{"--sm-disable"});
        ASSERT_TRUE(windowManager->started());
        ASSERT_TRUE(TestSupport::waitUntil(windowManagerRuns, 20000)) << "openbox did not take the display";
        launchAndPlay(GetParam());
        ASSERT_FALSE(HasFatalFailure());
        runTool("xdotool", {"windowactivate", "--sync", QString::number(window->winId())});
        ASSERT_TRUE(TestSupport::waitUntil([&] { return window->isActiveWindow(); })) << "the player's window has the focus";
    }

    void TearDown() override
    {
        PlayingPictureFixture::TearDown();
        windowManager.reset();
    }

    static constexpr int kPlayOnMs = 3000;
    QTimer pollTimer;
    std::unique_ptr<DisplayProgram> windowManager;
};

TEST_P(OtherWindowFocusTest, AnotherWindowTakingTheFocusAndAResizeByTheEdgeLeaveThePlayerPlaying)
{
    launchUnderWindowManager();
    ASSERT_FALSE(HasFatalFailure());

    std::unique_ptr<DisplayProgram> other;
    expectPlaysOnThrough("another program's window took the focus", [&] {
        other = std::make_unique<DisplayProgram>("xmessage", QStringList{"-name", "otherprogram", "-center", "Another program"});
        ASSERT_TRUE(other->started());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return activeWindowName() == "otherprogram"; }, 20000))
            << "the other window never took the focus";
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->isActiveWindow(); }));
    });

    // The bottom edge of the window's frame, dragged down and up again over a second and a half.
    const QRect frame = window->frameGeometry();
    const int x = frame.center().x(), y = frame.bottom() - 1;
    QStringList drag{"mousemove", QString::number(x), QString::number(y), "mousedown", "1"};
    for (int step : {20, 40, 60, 80, 60, 40, 20, 0})
        drag += {"sleep", "0.2", "mousemove", QString::number(x), QString::number(y - step)};
    drag += {"mouseup", "1"};
    const QSize before = window->size();
    bool resized = false;
    expectPlaysOnThrough("the window's edge was dragged", [&] {
        QProcess dragging;
        dragging.start("xdotool", drag);
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            resized = resized || window->size() != before;
            return dragging.state() == QProcess::NotRunning;
        }, 30000));
    });
    EXPECT_TRUE(resized) << "the drag did not resize the window";
}

// Minimising is what sends a desktop program away, as the home button does on a phone: the
// player pauses, and plays on from there when the window comes back.
TEST_P(OtherWindowFocusTest, MinimisingPausesAndRestoringPlaysOnFromThere)
{
    launchUnderWindowManager();
    ASSERT_FALSE(HasFatalFailure());
    const std::shared_ptr<VqMovieViewController> player = flow->vc();
    runTool("xdotool", {"windowminimize", "--sync", QString::number(window->winId())});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->playing(); })) << "the minimised player plays on";
    const double pausedAt = player->moviePosition();
    runTool("xdotool", {"windowactivate", "--sync", QString::number(window->winId())});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->playing(); })) << "the restored player stays paused";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->moviePosition() > pausedAt + 1; }));
    EXPECT_EQ(flow->vc(), player);
}

INSTANTIATE_TEST_SUITE_P(Forms, OtherWindowFocusTest, ::testing::Values(Device::Idiom::Phone, Device::Idiom::Tablet),
                         [](const auto &info) { return std::string(info.param == Device::Idiom::Phone ? "Phone" : "Tablet"); });

} // namespace
