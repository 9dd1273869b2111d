// Resident memory over many restarts of one live channel, as a channel played without input
// goes: its stream ends, the player is torn down and a new one opens the same address (the
// stall watchdog's reload). Each cycle here plays a short HLS stream from 127.0.0.1 in a
// phone-size window, full screen with its controls shown, to its end, then tears the player
// down the way the play flow does and lets the main queue settle. It prints the process's
// resident memory after every cycle and, at the end, the growth from the first cycle to the
// last; it exits non-zero when that growth is above the limit, or when a cycle failed: it did
// not play to its end, no picture reached the view, or the video view logged that a program of
// its did not build (even one built again on another try: the driver failed once).
//
//   scripts/with-xvfb build/bench/bench_player_restarts [cycles=45] [seconds=2] [limit-MiB=20]
//
// 45 cycles stand for 30 minutes of a channel whose 30 s stream ends and stalls ~10 s before
// the reload; the stream's length changes only how long each cycle takes.
#include "GraphicsProcess.h"
#include "Log.h"
#include "player_process.h"
#include "LoopbackMediaServer.h"
#include "UIApplication.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "VqMovieViewController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <fstream>

namespace {
constexpr int kLongestCycleMs = 60'000;
constexpr int kSettleMs = 1500; // past the release of the freed pages (1 s)

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The demo channels' kind of stream: 640x360 at 25 fps with stereo AAC, as HLS in 1 s segments.
bool makeStream(const QString &dir, int seconds)
{
    const QString index = dir + "/index.m3u8";
    if (QFile::exists(index))
        return true;
    QDir().mkpath(dir);
    const QString length = QString::number(seconds);
    return QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=640x360:rate=25:duration=" + length, "-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=44100:duration=" + length, "-c:v", "libx264",
                                        "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-ac",
                                        "2", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", index}) == 0;
}

// Plays one address over and over, each time in a new player hosted by the screen, inside the
// application's event loop as the reloads of a running program are; quits the loop after the
// last cycle.
class RestartCycles
{
public:
    RestartCycles(UIViewController &screen, QString address, int cycles)
        : m_screen(screen), m_address(std::move(address)), m_cycles(cycles)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
    }

    void start() { startPlayer(); }
    // Every line of the log passes here (from any thread) on its way to standard error.
    void noteLogLine(const QString &line)
    {
        if (line.startsWith(QLatin1String("video view:"))
            && (line.contains(QLatin1String("did not build")) || line.contains(QLatin1String("do not build"))))
            m_programFailed = true;
    }
    int failedCycles() const { return m_failedCycles; }
    double firstMiB() const { return m_firstMiB; }
    double lastMiB() const { return m_lastMiB; }

private:
    void startPlayer()
    {
        m_player = VqMovieViewController::movieViewControllerWithContentPath(m_address, {}, QVariantMap());
        m_screen.addChildViewController(m_player);
        m_screen.view()->addSubview(m_player->view());
        m_player->view()->setFrame(m_screen.view()->bounds());
        m_player->setFullscreen(true);
        m_player->setFramePresentedObserver([this](double) { m_pictureShown = true; });
        m_started = false;
        m_pictureShown = false;
        m_programFailed = false;
        m_clock.start();
        m_poll.start(20);
    }

    void poll()
    {
        m_started = m_started || m_player->playing();
        const bool ended = m_started && !m_player->playing();
        if (!ended && m_clock.elapsed() < kLongestCycleMs)
            return;
        m_poll.stop();
        const char *failure = !ended             ? "the stream did not play to its end"
                              : m_programFailed ? "a program of the video view did not build"
                              : !m_pictureShown ? "no picture reached the view"
                                                : nullptr;
        if (failure) {
            std::fprintf(stderr, "cycle %d failed: %s\n", m_cycle + 1, failure);
            ++m_failedCycles;
        }
        tearDownPlayer();
        QTimer::singleShot(kSettleMs, [this] { finishCycle(); });
    }

    // As the play flow drops a player it replaces.
    void tearDownPlayer()
    {
        m_player->stop();
        m_player->setDelegate(nullptr);
        m_player->removeFromParentViewController();
        m_player->view()->removeFromSuperview();
        m_player.reset();
    }

    void finishCycle()
    {
        ++m_cycle;
        m_lastMiB = residentMiB();
        if (m_cycle == 1)
            m_firstMiB = m_lastMiB;
        std::printf("cycle %3d: %.1f MiB\n", m_cycle, m_lastMiB);
        std::fflush(stdout);
        if (m_cycle < m_cycles)
            startPlayer();
        else
            QCoreApplication::quit();
    }

    UIViewController &m_screen;
    const QString m_address;
    const int m_cycles;
    VqMovieViewController::Ptr m_player;
    QTimer m_poll;
    QElapsedTimer m_clock;
    int m_cycle = 0;
    bool m_started = false;
    bool m_pictureShown = false;
    std::atomic<bool> m_programFailed = false;
    int m_failedCycles = 0;
    double m_firstMiB = 0, m_lastMiB = 0;
};
} // namespace

int main(int argc, char **argv)
{
    preparePlayerProcess();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int cycles = argc > 1 ? std::max(2, atoi(argv[1])) : 45;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 2;
    const double limitMiB = argc > 3 ? atof(argv[3]) : 20.0;
    const QString dir = QStringLiteral(LIVETV_BENCH_DIR "/restarts-%1s").arg(seconds);
    if (!makeStream(dir, seconds)) {
        std::fprintf(stderr, "could not make the stream with ffmpeg\n");
        return 1;
    }
    UIApplication::setIdleInhibitor([](bool) {});
    LoopbackMediaServer server(dir, LoopbackMediaServer::Files);
    const QString address = server.url("index.m3u8");

    int status = 0;
    {
        UIWindow window;
        auto screen = std::make_shared<UIViewController>();
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        std::printf("before the first play: %.1f MiB\n", residentMiB());
        RestartCycles restarts(*screen, address, cycles);
        Log::setSink([&restarts](const QString &line) {
            std::fprintf(stderr, "%s\n", qPrintable(line));
            restarts.noteLogLine(line);
        });
        QTimer::singleShot(0, [&] { restarts.start(); });
        app.exec();
        Log::setSink({});
        const double growth = restarts.lastMiB() - restarts.firstMiB();
        std::printf("growth from cycle 1 to cycle %d: %.1f MiB (%.2f MiB per restart), limit %.0f MiB\n", cycles,
                    growth, growth / (cycles - 1), limitMiB);
        std::printf("failed cycles: %d of %d\n", restarts.failedCycles(), cycles);
        if (restarts.failedCycles() > 0 || growth > limitMiB)
            status = 1;
    }
    GraphicsProcess::tearDown();
    return status;
}
