// The player against ffplay on the same sources in one run: time from the start to the first
// picture on screen, and CPU time per second of playback (user + system, all threads).
//
//   scripts/with-xvfb bench_player      (SDL_AUDIODRIVER defaults to dummy)
//
// ffplay's first picture is the first status line with a running clock ("0.03 M-V: ..."),
// which it prints from its display refresh once a picture is shown.
#include "GraphicsProcess.h"
#include "LoopbackMediaServer.h"
#include "MainQueue.h"
#include "UIApplication.h"
#include "UIWindow.h"
#include "VqMovieViewController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {
constexpr int kSeconds = 6;

double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool ffmpeg(const QStringList &arguments)
{
    return QProcess::execute("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments) == 0;
}

// A 1080p30 file with stereo sound and the same as HLS in 1 s segments, made once.
bool makeSources(const QString &dir)
{
    const QString file = dir + "/bench-1080p.mp4";
    if (!QFile::exists(file) &&
        !ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kSeconds), "-f",
                 "lavfi", "-i", QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(kSeconds), "-c:v",
                 "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30", "-c:a", "aac", "-ac", "2",
                 file}))
        return false;
    QDir().mkpath(dir + "/hls");
    const QString index = dir + "/hls/index.m3u8";
    return QFile::exists(index) ||
           ffmpeg({"-i", file, "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", index});
}

struct Result
{
    double firstFrame = -1; // seconds
    double cpuPerSecond = -1; // CPU seconds per wall second
};

Result runPlayer(UIWindow &window, const QString &source)
{
    Result result;
    QElapsedTimer timer;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    timer.start();
    auto player = VqMovieViewController::movieViewControllerWithContentPath(source, {}, QVariantMap());
    player->setFramePresentedObserver([&](double) {
        if (result.firstFrame < 0)
            result.firstFrame = timer.nsecsElapsed() / 1e9;
    });
    player->view()->setFrame(window.bounds());
    window.addSubview(player->view());
    QEventLoop loop;
    QTimer poll;
    bool started = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        started = started || player->playing();
        if ((started && !player->playing()) || timer.elapsed() > (kSeconds + 20) * 1000)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    const double wall = timer.nsecsElapsed() / 1e9;
    result.cpuPerSecond = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / wall;
    player->stop();
    player->view()->removeFromSuperview();
    player.reset();
    return result;
}

// ffplay runs in the environment the bench was started with, as a user would start it.
Result runFfplay(const QString &source, const QProcessEnvironment &environment)
{
    Result result;
    QProcess ffplay;
    ffplay.setProcessEnvironment(environment);
    QElapsedTimer timer;
    static const QRegularExpression running(QStringLiteral("(^|\\r)\\s*-?[0-9]+\\.[0-9]+ (M-V|A-V|M-A):"));
    QByteArray output;
    QObject::connect(&ffplay, &QProcess::readyReadStandardError, [&] {
        output += ffplay.readAllStandardError();
        if (result.firstFrame < 0 && running.match(QString::fromLatin1(output)).hasMatch())
            result.firstFrame = timer.nsecsElapsed() / 1e9;
    });
    QEventLoop loop;
    QObject::connect(&ffplay, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&ffplay, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    timer.start();
    ffplay.start("ffplay", {"-autoexit", "-hide_banner", "-x", "375", "-y", "667", source});
    loop.exec();
    const double wall = timer.nsecsElapsed() / 1e9;
    if (ffplay.exitStatus() != QProcess::NormalExit || ffplay.exitCode() != 0)
        return {};
    result.cpuPerSecond = (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / wall;
    return result;
}

void report(const char *source, const Result &ours, const Result &ffplay)
{
    std::printf("%-14s first picture: player %.3f s, ffplay %.3f s (ratio %.2f)\n", source, ours.firstFrame,
                ffplay.firstFrame, ffplay.firstFrame > 0 ? ours.firstFrame / ffplay.firstFrame : 0.0);
    std::printf("%-14s CPU per second: player %.3f, ffplay %.3f (ratio %.2f)\n", source, ours.cpuPerSecond,
                ffplay.cpuPerSecond, ffplay.cpuPerSecond > 0 ? ours.cpuPerSecond / ffplay.cpuPerSecond : 0.0);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    const QProcessEnvironment startEnvironment = QProcessEnvironment::systemEnvironment();
    GraphicsProcess::prepare();
    QApplication app(argc, argv);
    UIApplication::setIdleInhibitor([](bool) {});
    const QString dir = QStringLiteral(LIVETV_BENCH_DIR);
    if (!makeSources(dir)) {
        std::fprintf(stderr, "could not make the sources with ffmpeg\n");
        return 1;
    }
    UIWindow window;
    window.makeKeyAndVisible();
    LoopbackMediaServer server(dir + "/hls", LoopbackMediaServer::Files);

    const QString file = dir + "/bench-1080p.mp4";
    const QString hls = server.url("index.m3u8");
    const Result fileOurs = runPlayer(window, file);
    const Result fileFfplay = runFfplay(file, startEnvironment);
    const Result hlsOurs = runPlayer(window, hls);
    const Result hlsFfplay = runFfplay(hls, startEnvironment);
    report("local 1080p", fileOurs, fileFfplay);
    report("loopback HLS", hlsOurs, hlsFfplay);
    return 0;
}
