// The player against ffplay and mpv on the same sources, each a process of its own started the
// same way, in interleaved rounds (player, ffplay, mpv, player, ...) so that a machine whose
// speed drifts weighs on all three alike:
//   - time to the first picture: from the start of the process to the line it prints once the
//     first picture is on screen (the player's "first picture"; ffplay's first status line after
//     it made the texture for its first picture; mpv's "first video frame after restart shown");
//   - CPU seconds (user + system, all threads) per second of the process's life.
// Each figure is printed as the median with the lowest and highest of the rounds, and the
// ratios player / peer are taken round by round.
//
//   scripts/with-xvfb build/bench/bench_player [rounds=5]      (SDL_AUDIODRIVER defaults to dummy)
#include "LoopbackMediaServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kSeconds = 6;
constexpr int kLongestRunMs = 60'000;

double childrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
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

// How one player is started on a source, and the line of its output that says its first
// picture is on screen.
struct Peer
{
    const char *name;
    QString program;
    QStringList (*arguments)(const QString &source);
    QRegularExpression firstPicture;
};

QStringList playerArguments(const QString &source)
{
    return {source};
}

// ffplay says (at the verbose level) when it makes the texture for its first picture, and
// presents that picture before it prints its next status line. A status line alone says
// nothing about the picture: its clock is the sound's, which starts before the first picture.
QStringList ffplayArguments(const QString &source)
{
    return {"-autoexit", "-hide_banner", "-loglevel", "verbose", "-x", "375", "-y", "667", source};
}

// mpv refuses a software rasterizer for its GPU output unless told; sound goes nowhere, as the
// others' does under SDL's dummy driver.
QStringList mpvArguments(const QString &source)
{
    return {"--no-config", "--vo=gpu", "--gpu-sw", "--ao=null", "--geometry=375x667", "--msg-level=all=status,cplayer=v",
            source};
}

struct Run
{
    double firstPicture = -1; // seconds from the start of the process
    double cpuPerSecond = -1; // CPU seconds per second of the process's life
};

// Runs one player to its end; a run that fails or never shows a picture has negative figures.
Run run(const Peer &peer, const QString &source)
{
    Run result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    QByteArray output;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        output += process.readAllStandardOutput();
        if (result.firstPicture < 0 && peer.firstPicture.match(QString::fromLatin1(output)).hasMatch())
            result.firstPicture = timer.nsecsElapsed() / 1e9;
    });
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    const double cpuBefore = childrenCpuSeconds();
    timer.start();
    process.start(peer.program, peer.arguments(source));
    if (!process.waitForStarted())
        return {};
    loop.exec();
    const double wall = timer.nsecsElapsed() / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || wall * 1000 > kLongestRunMs) {
        std::fprintf(stderr, "%s on %s failed:\n%s\n", peer.name, qPrintable(source), output.right(2000).constData());
        return {};
    }
    result.cpuPerSecond = (childrenCpuSeconds() - cpuBefore) / wall;
    return result;
}

struct Spread
{
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

void printRow(const char *what, const std::vector<double> &values, const char *unit)
{
    const Spread s = spreadOf(values);
    std::printf("  %-30s median %7.3f%s  (%.3f - %.3f, %zu rounds)\n", what, s.median, unit, s.low, s.high,
                values.size());
}

// Ratios round by round, so that a round on a slower machine compares with itself.
std::vector<double> ratios(const std::vector<Run> &ours, const std::vector<Run> &theirs, double Run::*figure)
{
    std::vector<double> result;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
        if (ours[i].*figure > 0 && theirs[i].*figure > 0)
            result.push_back(ours[i].*figure / theirs[i].*figure);
    return result;
}

std::vector<double> figures(const std::vector<Run> &runs, double Run::*figure)
{
    std::vector<double> result;
    for (const Run &r : runs)
        if (r.*figure > 0)
            result.push_back(r.*figure);
    return result;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const QString dir = QStringLiteral(LIVETV_BENCH_DIR);
    if (!makeSources(dir)) {
        std::fprintf(stderr, "could not make the sources with ffmpeg\n");
        return 1;
    }
    LoopbackMediaServer server(dir + "/hls", LoopbackMediaServer::Files);

    const std::vector<Peer> peers = {
        {"player", QCoreApplication::applicationDirPath() + "/bench_player_run", playerArguments,
         QRegularExpression(QStringLiteral("^first picture$"), QRegularExpression::MultilineOption)},
        {"ffplay", "ffplay", ffplayArguments,
         QRegularExpression(QStringLiteral("Created [0-9]+x[0-9]+ texture[^\\n]*\\n[\\s\\S]*(M-V|A-V|M-A):"))},
        {"mpv", "mpv", mpvArguments, QRegularExpression(QStringLiteral("first video frame after restart shown"))},
    };
    const std::vector<std::pair<const char *, QString>> sources = {{"local 1080p", dir + "/bench-1080p.mp4"},
                                                                   {"loopback HLS", server.url("index.m3u8")}};

    // runs[source][peer][round]
    std::vector<std::vector<std::vector<Run>>> runs(sources.size(), std::vector<std::vector<Run>>(peers.size()));
    for (int round = 0; round < rounds; ++round)
        for (size_t s = 0; s < sources.size(); ++s)
            for (size_t p = 0; p < peers.size(); ++p)
                runs[s][p].push_back(run(peers[p], sources[s].second));

    for (size_t s = 0; s < sources.size(); ++s) {
        std::printf("%s\n", sources[s].first);
        for (size_t p = 0; p < peers.size(); ++p) {
            printRow(qPrintable(QString("%1 first picture").arg(peers[p].name)), figures(runs[s][p], &Run::firstPicture), " s");
            printRow(qPrintable(QString("%1 CPU per second").arg(peers[p].name)), figures(runs[s][p], &Run::cpuPerSecond), "");
        }
        for (size_t p = 1; p < peers.size(); ++p) {
            printRow(qPrintable(QString("first picture player/%1").arg(peers[p].name)),
                     ratios(runs[s][0], runs[s][p], &Run::firstPicture), "x");
            printRow(qPrintable(QString("CPU per second player/%1").arg(peers[p].name)),
                     ratios(runs[s][0], runs[s][p], &Run::cpuPerSecond), "x");
        }
    }
    return 0;
}
