// The whole player on real media: the real decoder, the GL view under Xvfb, and the audio output
// on SDL's disk driver, in real time.
#include "DecoderTestSupport.h"
#include "Device.h"
#include "PauseTimeMonitorAgent.h"
#include "UserMonitorAgent.h"
#include "LoopbackMediaServer.h"
#include "Log.h"
#include "PlayerTestSupport.h"
#include "QtPrinting.h"
#include "ScreenShot.h"
#include "UIApplication.h"
#include "UIDriver.h"
#include "UISlider.h"
#include "UITableView.h"
#include "UITableViewCell.h"
#include "UIWindow.h"
#include "VqMovieGLView.h"
#include "VqMovieViewController.h"
#include "VqPlayerTexts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QEventLoop>
#include <QMutex>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A live feed on 127.0.0.1 that sends the start of a file and then goes quiet with the
// connection open, like a broadcast that stalls. It serves from a thread of its own, so it
// keeps its word while the test's main thread is busy; it closes when released, or by itself
// after a safety limit so that a test which waits on it still ends.
class StallingFeed
{
public:
    explicit StallingFeed(QByteArray head) : m_head(std::move(head))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~StallingFeed()
    {
        release();
        m_thread.join();
        ::close(m_listener);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/live.ts").arg(m_port); }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    // The feed went quiet and then closed by itself: nobody released it in time.
    bool closedByItself() const { return m_closedByItself; }

private:
    void serve()
    {
        pollfd waiting{m_listener, POLLIN, 0};
        while (::poll(&waiting, 1, 100) <= 0) {
            std::lock_guard lock(m_mutex);
            if (m_released)
                return;
        }
        const int client = ::accept(m_listener, nullptr, nullptr);
        QByteArray request;
        char buffer[1024];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
        }
        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n" + m_head;
        for (qsizetype sent = 0; sent < reply.size();) {
            const ssize_t put = ::send(client, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
            if (put <= 0)
                break;
            sent += put;
        }
        std::unique_lock lock(m_mutex);
        m_closedByItself = !m_wake.wait_for(lock, std::chrono::seconds(15), [this] { return m_released; });
        ::close(client);
    }

    QByteArray m_head;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::atomic<bool> m_closedByItself = false;
};

class VqMovieViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test runs in a process of its own, so SDL starts with this driver.
        diskFile = TestSupport::freshDirectory("audio") + "/out.raw";
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", diskFile.toUtf8());
        UIApplication::setIdleInhibitor([](bool) {});
        Log::setSink([this](const QString &line) {
            QMutexLocker lock(&logMutex);
            logLines.append(line);
        });
        window = std::make_unique<UIWindow>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        dropPlayer(player);
        Log::setSink({});
    }

    void start(const QString &path)
    {
        player = VqMovieViewController::movieViewControllerWithContentPath(path, {}, QVariantMap());
        player->setDelegate(delegate);
        player->setFramePresentedObserver([this](double position) { presented.append(position); });
        player->view()->setFrame(window->bounds());
        window->addSubview(player->view());
    }

    bool logged(const QString &text)
    {
        QMutexLocker lock(&logMutex);
        for (const QString &line : logLines)
            if (line.contains(text))
                return true;
        return false;
    }

    static bool increasing(const QList<double> &positions)
    {
        for (qsizetype i = 1; i < positions.size(); ++i)
            if (positions[i] <= positions[i - 1])
                return false;
        return true;
    }

    QString diskFile;
    std::unique_ptr<UIWindow> window;
    std::shared_ptr<RecordingPlayerDelegate> delegate = std::make_shared<RecordingPlayerDelegate>();
    VqMovieViewController::Ptr player;
    QList<double> presented;
    QMutex logMutex;
    QStringList logLines;
};

TEST_F(VqMovieViewControllerTest, LocalFilePlaysToItsEndWithPictureAndSound)
{
    const QString path = MediaFixtures::path("testsrc_3s.mp4");
    ASSERT_FALSE(path.isEmpty());
    start(path);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->prepared == 1; }, 15000));
    EXPECT_TRUE(player->isLocalVideo());
    if (QGuiApplication::platformName() != "offscreen")
        EXPECT_NE(player->glView(), nullptr);

    // Half-way: a screenshot of the test pattern playing.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->moviePosition() >= 1.5; }, 15000));
    const QImage shot = ScreenShot::of(window.get());
    const QString shotPath = QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/player-test-pattern.png");
    QDir().mkpath(QFileInfo(shotPath).path());
    EXPECT_TRUE(shot.save(shotPath));

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->playing(); }, 20000));
    EXPECT_FALSE(player->isFinishPlay());
    EXPECT_GE(presented.size(), 60);  // 75 pictures in the file; a few may be dropped by timing
    EXPECT_TRUE(increasing(presented));
    EXPECT_GE(presented.last(), 2.9);
    EXPECT_TRUE(player->decoder()->isEOF());
    EXPECT_GT(QFileInfo(diskFile).size(), 44100 * 2); // over half a second of sound written
    EXPECT_EQ(delegate->failed, 0);
}

// The info table's stream rows switch the decoder's streams while playing; the check marks
// follow what the decoder took, and subtitles show once a subtitle stream is chosen.
TEST_F(VqMovieViewControllerTest, InfoTableSwitchesSoundAndSubtitleStreams)
{
    const QString path = MediaFixtures::path("streams.mkv");
    ASSERT_FALSE(path.isEmpty());
    start(path);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->prepared == 1; }, 15000));
    player->showInfoView(true, false);
    UITableView *table = player->tableView();
    ASSERT_NE(table, nullptr);
    enum { Audio = 2, Subtitles = 3 };
    const auto checked = [&](int section, int row) {
        return player->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(row, section))->accessoryType()
            == UITableViewCell::Accessory::Checkmark;
    };
    ASSERT_EQ(player->numberOfRowsInSection(table, Audio), 2);
    ASSERT_EQ(player->numberOfRowsInSection(table, Subtitles), 2); // "Disable" and the one stream
    EXPECT_TRUE(checked(Audio, 0));
    EXPECT_FALSE(checked(Audio, 1));
    EXPECT_TRUE(checked(Subtitles, 0)); // subtitles start off
    ASSERT_NE(player->subtitlesLabel(), nullptr);

    // The switch happens between decoding passes; the check mark moves once the decoder took it.
    player->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(1, Audio));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return checked(Audio, 1); }, 5000));
    EXPECT_EQ(player->decoder()->selectedAudioStream(), 1);
    EXPECT_FALSE(checked(Audio, 0));

    player->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(1, Subtitles));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return checked(Subtitles, 1); }, 5000));
    EXPECT_EQ(player->decoder()->selectedSubtitleStream(), 0);
    EXPECT_FALSE(checked(Subtitles, 0));
    player->setMoviePosition(0); // the texts already decoded past were missed; go back for them
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->subtitlesLabel()->isHidden(); }, 10000));
    const QString shown = player->subtitlesLabel()->text();
    EXPECT_TRUE(shown == "Hello there" || shown == "Two\nlines") << shown.toStdString();

    player->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, Subtitles));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return checked(Subtitles, 0); }, 5000));
    EXPECT_EQ(player->decoder()->selectedSubtitleStream(), -1);
    EXPECT_TRUE(player->subtitlesLabel()->isHidden());
    EXPECT_TRUE(player->playing());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->playing(); }, 15000)); // plays on to its end
    EXPECT_EQ(delegate->failed, 0);
}

TEST_F(VqMovieViewControllerTest, HlsFromLoopbackPlaysAndEndsLikeAFile)
{
    const QString index = MediaFixtures::path("hls/index.m3u8");
    ASSERT_FALSE(index.isEmpty());
    LoopbackMediaServer server(QFileInfo(index).path(), LoopbackMediaServer::Files);
    start(server.url("index.m3u8"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->prepared == 1; }, 15000));
    EXPECT_TRUE(player->isLiveStream());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !presented.isEmpty() && presented.last() >= 2.5; }, 20000));
    // A finished playlist has an end: it stops there instead of skipping ahead and looping.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->playing(); }, 10000));
    EXPECT_TRUE(increasing(presented));
    TestSupport::waitUntil([] { return false; }, 500);
    EXPECT_FALSE(player->playing());
}

TEST_F(VqMovieViewControllerTest, LiveTransportStreamSkipsAheadAtItsEnd)
{
    const QString live = MediaFixtures::path("live.ts");
    ASSERT_FALSE(live.isEmpty());
    LoopbackMediaServer server(QFileInfo(live).path(), LoopbackMediaServer::Live);
    start(server.url("live.ts"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->prepared == 1; }, 15000));
    EXPECT_TRUE(player->isLiveStream());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !presented.isEmpty() && presented.last() >= 2.5; }, 20000));
    // The feed closes; the player moves 10 s ahead and plays on instead of stopping.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("player: live source ended, skipping ahead"); }, 15000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->playing(); }, 5000));
    EXPECT_EQ(delegate->failed, 0);
}

// A live feed that stalls leaves its decoding pass waiting inside a read. The screen going away
// meanwhile (the player's view leaving, then coming back) must not wait for the feed.
TEST_F(VqMovieViewControllerTest, StalledFeedDoesNotHoldUpTheScreenLeavingReturningOrTheInfoTable)
{
    const QString live = MediaFixtures::path("live.ts");
    ASSERT_FALSE(live.isEmpty());
    const QByteArray whole = TestSupport::readFile(live);
    StallingFeed feed(whole.left(whole.size() / 2));
    start(feed.url());
    player->beginAppearanceTransition(true, false);
    player->endAppearanceTransition();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->prepared == 1; }, 15000));
    // Everything sent is shown; the player waits for more while its pass waits on the socket.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->buffered() && player->decoding(); }, 15000));

    player->beginAppearanceTransition(false, false);
    player->endAppearanceTransition();
    player->beginAppearanceTransition(true, false);
    player->endAppearanceTransition();
    player->showInfoView(true, false); // its rows show the streams in use
    const bool heldUp = feed.closedByItself();
    feed.release();
    EXPECT_FALSE(heldUp);
    EXPECT_TRUE(player->playing());
}

TEST_F(VqMovieViewControllerTest, DeadSourceSendsMoviePlayFail)
{
    start(QStringLiteral("http://127.0.0.1:9/nothing.ts")); // the discard port: nobody listens
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->failed == 1; }, 15000));
    EXPECT_TRUE(logged("player: open failed (1 Unable to open file)"));
    EXPECT_EQ(delegate->prepared, 0);
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(player->decoder(), nullptr);
}

TEST_F(VqMovieViewControllerTest, StopBeforeTheOpenCompletesPlaysNothingAndFailsNothing)
{
    LoopbackMediaServer server(MediaFixtures::directory(), LoopbackMediaServer::Silent);
    start(server.url("live.ts"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.acceptedConnections() > 0; }, 10000));
    player->stop();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("player: open failed"); }, 10000));
    TestSupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(delegate->failed, 0);
    EXPECT_EQ(delegate->prepared, 0);
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(presented.isEmpty());
    // The output may run, but only silence reaches it.
    const QByteArray sound = TestSupport::readFile(diskFile);
    EXPECT_EQ(sound.count('\0'), sound.size());
}

// Anonymous resident memory of this process (the heap and other private pages), in MiB.
double anonymousResidentMiB()
{
    for (const QByteArray &line : TestSupport::readFile("/proc/self/status").split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Runs the event loop itself, so that the views a dropped player left for deletion go too.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A live channel played without input is reloaded after every stall: a new player on the same
// address each time, the last one dropped as the play flow drops it. Each player's threads
// allocate and free tens of megabytes; once a player is gone, the process is back where it was,
// not a few megabytes higher per restart.
TEST_F(VqMovieViewControllerTest, RestartsGiveBackWhatEachPlayerTook)
{
    const QString index = MediaFixtures::path("hls/index.m3u8");
    ASSERT_FALSE(index.isEmpty());
    LoopbackMediaServer server(QFileInfo(index).path(), LoopbackMediaServer::Files);
    constexpr int kRestarts = 7;
    // From the lower of the first two figures to the lowest of the last three, so that one
    // figure read while a thread still held a moment's memory does not decide. A restart that
    // keeps what it took adds megabytes each time (over 25 MiB here).
    constexpr double kAllowedGrowthMiB = 5;
    QList<double> residentMiB;
    QStringList figures;
    for (int restart = 0; restart < kRestarts; ++restart) {
        start(server.url("index.m3u8"));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->prepared == restart + 1; }, 15000));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return player->playing(); }, 15000));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->playing(); }, 20000));
        player->stop();
        player->setDelegate(nullptr);
        player->view()->removeFromSuperview();
        player.reset();
        runEventLoop(1500);
        residentMiB.append(anonymousResidentMiB());
        figures.append(QString::number(residentMiB.last(), 'f', 1));
    }
    const double before = std::min(residentMiB[0], residentMiB[1]);
    const double after = *std::min_element(residentMiB.end() - 3, residentMiB.end());
    EXPECT_LT(after - before, kAllowedGrowthMiB)
        << "MiB after each restart: " << figures.join(' ').toStdString();
    EXPECT_EQ(delegate->failed, 0);
}

// At the first picture the time labels already tell the file's length, rather than the texts
// the controls are built with.
TEST_F(VqMovieViewControllerTest, TimesAreShownWithTheFirstPicture)
{
    const QString path = MediaFixtures::path("testsrc_10s.mp4");
    ASSERT_FALSE(path.isEmpty());
    QString elapsed, remaining;
    start(path);
    player->setFramePresentedObserver([&](double) {
        if (elapsed.isEmpty()) {
            elapsed = player->progressLabel()->text();
            remaining = player->leftLabel()->text();
        }
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !elapsed.isEmpty(); }, 15000));
    EXPECT_EQ(elapsed, "0:00:00");
    EXPECT_EQ(remaining, VqPlayerTexts::formatTime(player->decoder()->duration(), true));
    // And they go on telling it as it plays.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->moviePosition() >= 1.5; }, 15000));
    const double played = player->moviePosition() - player->decoder()->startTime();
    EXPECT_EQ(player->leftLabel()->text(), VqPlayerTexts::formatTime(player->decoder()->duration() - played, true));
}

// A seek made with the slider's handle, as a finger drags it, on real files: to the start, the
// middle and the end, while playing and while paused.
struct SliderSeekCase
{
    const char *name;
    const char *fixture;
    bool paused;
    double share; // where the handle is let go, as a share of the slider
};

void PrintTo(const SliderSeekCase &c, std::ostream *out)
{
    *out << c.name;
}

class SliderSeekTest : public VqMovieViewControllerTest, public ::testing::WithParamInterface<SliderSeekCase>
{
protected:
    // Presses on the handle, drags it and lets go past the share's point (the slider keeps its
    // value within its ends), as a finger does.
    void dragHandleTo(double share)
    {
        UISlider *slider = player->progressSlider();
        const double thumb = 24; // the handle's width: its centre runs from 12 to width - 12
        const double usable = slider->width() - thumb;
        const double y = slider->height() / 2.0;
        const double past = share <= 0 ? -20 : share >= 1 ? 20 : 0;
        UIDriver::drag(slider, QPointF(thumb / 2 + slider->value() * usable, y),
                       QPointF(thumb / 2 + share * usable + past, y));
    }

    // What the controls show, sampled at each turn of the event loop until `done`.
    struct Sample
    {
        double handle;
        QString elapsed;
        double picture; // the position of the last picture shown
    };
    QList<Sample> samplesUntil(const std::function<bool()> &done, int timeoutMs)
    {
        QList<Sample> samples;
        TestSupport::waitUntil([&] {
            samples.append({player->progressSlider()->value(), player->progressLabel()->text(),
                            presented.isEmpty() ? -1.0 : presented.last()});
            return done();
        }, timeoutMs);
        return samples;
    }

    double frameDuration() const { return QString(GetParam().fixture).contains("2h") ? 0.5 : 0.04; }
};

TEST_P(SliderSeekTest, LandsAtItsTargetAndGoesOnFromThere)
{
    const SliderSeekCase &c = GetParam();
    const QString path = MediaFixtures::path(c.fixture);
    ASSERT_FALSE(path.isEmpty());
    start(path);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->prepared == 1; }, 15000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->moviePosition() >= 1.0; }, 15000));
    if (c.paused) {
        UIDriver::tap(player->playButton());
        ASSERT_FALSE(player->playing());
        TestSupport::waitUntil([] { return false; }, 300);
    }
    player->showHUD(true);
    const double start = player->decoder()->startTime();
    const double duration = player->decoder()->duration();
    const qsizetype shownBefore = presented.size();
    dragHandleTo(c.share);
    // Where the handle was let go (a point of the slider spans a minute of a long file); the
    // last second is the furthest a seek goes.
    const double target = start + std::min(player->progressSlider()->value() * duration, duration - 1.0);
    const double targetShare = (target - start) / duration;
    const auto landed = [&] {
        return presented.size() > shownBefore && std::fabs(player->moviePosition() - presented[shownBefore]) < 1e-9
            && !player->isHUDUpdateDisabled();
    };
    const QList<Sample> seeking = samplesUntil(landed, 10000);
    ASSERT_TRUE(landed()) << "the seek never showed a picture";
    // The target's picture is the first one shown, and the handle and the times went straight
    // there, never back to where playback was.
    const double shown = presented[shownBefore];
    EXPECT_LE(shown, target + 1e-6);
    EXPECT_GT(shown, target - frameDuration() - 1e-6);
    // (The picture that covers the target may start just before the whole second it is in.)
    const QStringList targetTimes = {VqPlayerTexts::formatTime(target - start, false),
                                     VqPlayerTexts::formatTime(shown - start, false)};
    for (const Sample &sample : seeking) {
        ASSERT_NEAR(sample.handle, targetShare, 0.02) << "handle while seeking";
        ASSERT_TRUE(targetTimes.contains(sample.elapsed)) << "elapsed time while seeking: " << sample.elapsed.toStdString();
    }
    EXPECT_EQ(player->playing(), !c.paused);

    if (c.paused) {
        // It stays there, paused, until Play; then it plays on from there.
        TestSupport::waitUntil([] { return false; }, 500);
        EXPECT_EQ(presented.size(), shownBefore + 1);
        EXPECT_DOUBLE_EQ(player->moviePosition(), shown);
        EXPECT_NEAR(player->progressSlider()->value(), targetShare, 0.02);
        UIDriver::tap(player->playButton());
        ASSERT_TRUE(player->playing());
    }
    // Playing on from the target: the pictures follow it, and the counter follows the pictures.
    const QList<Sample> after = samplesUntil([&] { return presented.size() > shownBefore + 8 || !player->playing(); }, 10000);
    for (qsizetype i = shownBefore + 1; i < presented.size(); ++i) {
        ASSERT_GT(presented[i], presented[i - 1]);
        ASSERT_LT(presented[i], shown + 8 * frameDuration() + 0.5);
    }
    for (const Sample &sample : after) {
        ASSERT_GE(sample.handle, targetShare - 0.02) << "handle after the seek";
        ASSERT_EQ(sample.elapsed.toStdString(), VqPlayerTexts::formatTime(sample.picture - start, false).toStdString())
            << "the counter follows the picture";
    }
    EXPECT_NEAR(player->moviePosition(), presented.last(), 1e-9);

    if (duration - (target - start) > 2.0)
        return;
    // A seek to the end ends the file as its natural end does; Play then starts it again.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->playing(); }, 10000));
    EXPECT_GE(presented.last(), start + duration - 2 * frameDuration() - 0.05);
    EXPECT_NEAR(player->progressSlider()->value(), 1.0, 0.02);
    EXPECT_EQ(player->leftLabel()->text(), VqPlayerTexts::formatTime(start + duration - presented.last(), true));
    const qsizetype shownAtEnd = presented.size();
    UIDriver::tap(player->playButton());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presented.size() > shownAtEnd + 3; }, 10000));
    EXPECT_LT(presented[shownAtEnd], start + frameDuration() / 2);
    EXPECT_TRUE(player->playing());
}

INSTANTIATE_TEST_SUITE_P(
    Files, SliderSeekTest,
    ::testing::Values(SliderSeekCase{"ShortPlayingToTheMiddle", "testsrc_10s.mp4", false, 0.5},
                      SliderSeekCase{"ShortPlayingToTheEnd", "testsrc_10s.mp4", false, 1.0},
                      SliderSeekCase{"ShortPlayingToTheStart", "testsrc_10s.mp4", false, 0.0},
                      SliderSeekCase{"ShortPausedToAQuarter", "testsrc_10s.mp4", true, 0.25},
                      SliderSeekCase{"ShortPausedToTheEnd", "testsrc_10s.mp4", true, 1.0},
                      SliderSeekCase{"ShortPausedToTheStart", "testsrc_10s.mp4", true, 0.0},
                      SliderSeekCase{"TenBitPausedToAQuarter", "testsrc_10s_10bit.mkv", true, 0.25},
                      SliderSeekCase{"TenBitPlayingToTheEnd", "testsrc_10s_10bit.mkv", false, 1.0},
                      SliderSeekCase{"LongPlayingToTheMiddle", "testsrc_2h.mp4", false, 0.5},
                      SliderSeekCase{"LongPlayingToTheEnd", "testsrc_2h.mp4", false, 1.0},
                      SliderSeekCase{"LongPlayingToTheStart", "testsrc_2h.mp4", false, 0.0},
                      SliderSeekCase{"LongPausedToAQuarter", "testsrc_2h.mp4", true, 0.25},
                      SliderSeekCase{"LongPausedToTheEnd", "testsrc_2h.mp4", true, 1.0},
                      SliderSeekCase{"LongPausedToTheStart", "testsrc_2h.mp4", true, 0.0}),
    [](const auto &info) { return std::string(info.param.name); });

// Whether most of the middle of the window shows something other than black: the test
// pattern rather than an empty view.
bool showsAPictureInTheMiddle(const QImage &window)
{
    const QRect box(window.width() / 2 - 40, window.height() / 2 - 30, 80, 60);
    int lit = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            lit += QColor(window.pixel(x, y)).value() > 40 ? 1 : 0;
    return lit * 2 > box.width() * box.height();
}

// A driver can fail to build the picture's program once in a long while under load. The build
// is tried again on a new surface; when no surface builds, the pictures go to an image view.
// Either way the picture shows. One restart after another, as a live channel is reloaded.
TEST_F(VqMovieViewControllerTest, PictureShowsWhenItsProgramDoesNotBuild)
{
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "needs a display with OpenGL (run under scripts/with-xvfb)";
    const QString path = MediaFixtures::path("testsrc_3s.mp4");
    ASSERT_FALSE(path.isEmpty());
    struct Case
    {
        const char *name;
        int failingBuilds; // from the surface made ahead on
        bool drawnWithGL;
    };
    const Case cases[] = {
        {"every build succeeds", 0, true},
        {"the surface made ahead and the view's own fail once each", 2, true},
        {"every build fails", 4, false},
    };
    for (const Case &c : cases) {
        VqMovieGLView::breakNextProgramBuilds(c.failingBuilds);
        presented.clear();
        start(path);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return presented.size() >= 10; }, 15000)) << c.name;
        EXPECT_EQ(player->glView() != nullptr, c.drawnWithGL) << c.name;
        const QImage shot = ScreenShot::of(window.get());
        EXPECT_TRUE(showsAPictureInTheMiddle(shot)) << c.name;
        player->stop();
        player->setDelegate(nullptr);
        player->view()->removeFromSuperview();
        player.reset();
        runEventLoop(100);
    }
    VqMovieGLView::breakNextProgramBuilds(0);
    EXPECT_EQ(delegate->failed, 0);
}

} // namespace

namespace {

// The player in full screen with its controls shown, on a real file, phone and tablet: the
// pictures land in the build tree for a look.
class VqMovieControlsScreenshotTest : public ::testing::TestWithParam<Device::Idiom>
{
};

TEST_P(VqMovieControlsScreenshotTest, ControlsShownOverThePicture)
{
    qputenv("SDL_AUDIODRIVER", "dummy");
    UIApplication::setIdleInhibitor([](bool) {});
    Device::setIdiom(GetParam());
    const bool tablet = GetParam() == Device::Idiom::Tablet;
    const QString path = MediaFixtures::path("testsrc_3s.mp4");
    ASSERT_FALSE(path.isEmpty());
    UIWindow window;
    window.makeKeyAndVisible();
    auto delegate = std::make_shared<RecordingPlayerDelegate>();
    auto player = VqMovieViewController::movieViewControllerWithContentPath(path, {}, QVariantMap());
    player->setDelegate(delegate);
    player->setTitleString(QString::fromUtf8("CCTV-1 综合"));
    player->setSourceString(QStringLiteral("Mirror 1"));
    player->setFullscreen(true);
    player->view();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->prepared == 1; }, 15000));
    // A tablet player still fading into full screen when the open completes waits to be played.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->view()->superview() != nullptr; }, 5000));
    player->play();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->moviePosition() >= 1.0; }, 15000));
    player->pause();
    player->showHUD(true);
    TestSupport::waitUntil([] { return false; }, 500);
    ASSERT_EQ(player->view()->superview(), player->movieBackgroundView());
    const QString shotPath = QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/player-controls-%1.png")
                                 .arg(tablet ? QStringLiteral("tablet") : QStringLiteral("phone"));
    QDir().mkpath(QFileInfo(shotPath).path());
    EXPECT_TRUE(ScreenShot::of(&window).save(shotPath));
    UserMonitorAgent::getInstance().resetPlayerView(nullptr);
    PauseTimeMonitorAgent::getInstance().resetPlayerView(nullptr);
    player->stop();
}

INSTANTIATE_TEST_SUITE_P(Devices, VqMovieControlsScreenshotTest,
                         ::testing::Values(Device::Idiom::Phone, Device::Idiom::Tablet),
                         [](const auto &info) { return info.param == Device::Idiom::Phone ? "Phone" : "Tablet"; });

} // namespace
