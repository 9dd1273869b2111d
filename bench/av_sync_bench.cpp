// Sound against picture for the player, ffplay and mpv on the same clips, each a process of its
// own, one after another, on SDL's disk audio driver at its own pace and paced 3 % slower and
// faster than the wall clock (SDL_DISKAUDIODELAY, set for each player's buffer length).
//
// The clips flash white and beep together every 2 s. The sound's moment: the driver writes each
// buffer to its file as it takes it, and a thread notes the file's size every millisecond, so a
// beep's place in the file gives the moment its buffer went out (the driver's file is written
// through stdio, which may hold a buffer back until the next one: the newest buffer in a write
// is the one that went out then). The picture's moment: another thread reads the centre pixel of
// the player's window from the X display every 2 ms. A flash's offset is the moment it turned
// white less the moment of the nearest beep: positive when the picture is late.
//
//   scripts/with-xvfb build-bench/bench/bench_av_sync [seconds=30]
//   DISPLAY=... bench_av_sync --watch SECONDS SOUND-FILE DEVICE-RATE BUFFER-FRAMES
//       watches a program started by hand on that display and that driver's file instead
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using SteadyClock = std::chrono::steady_clock;
constexpr int kLongestRunMs = 120'000;

double now()
{
    return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

QString loadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2) : QString();
}

struct Clip
{
    const char *name;
    int fps;
    int rate;
};

bool makeClip(const QString &path, const Clip &clip, int seconds)
{
    if (QFile::exists(path))
        return true;
    return QProcess::execute(
               "ffmpeg",
               {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                QString("color=c=black:size=320x240:rate=%1:duration=%2,"
                        "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t+1,2),0.12)'")
                    .arg(clip.fps)
                    .arg(seconds),
                "-f", "lavfi", "-i",
                QString("aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t+1\\,2)\\,0.1):s=%1:c=stereo:d=%2").arg(clip.rate).arg(seconds),
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", QString::number(clip.fps), "-c:a",
                "aac", "-b:a", "128k", path})
        == 0;
}

// How a player is started, and what its sound device is: the rate it opens it at and the frames
// of each buffer, which set the driver's pace and place each beep within its write.
struct Peer
{
    const char *name;
    QString program;
    std::function<QStringList(const QString &source)> arguments;
    std::function<int(const Clip &)> deviceRate;
    int bufferFrames;
};

// The frames written to the driver's file, as the writes came: size in bytes and the moment.
class FileWatch
{
public:
    explicit FileWatch(QString path) : m_path(std::move(path)), m_thread([this] { run(); }) {}
    ~FileWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<std::pair<double, qint64>> writes;

private:
    void run()
    {
        qint64 last = -1;
        while (!m_stop) {
            const qint64 size = QFileInfo(m_path).size();
            if (size != last && size > 0)
                writes.push_back({now(), size});
            last = size;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    QString m_path;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// The moments the centre of the largest window on the display turned from dark to white.
class ScreenWatch
{
public:
    ScreenWatch() : m_thread([this] { run(); }) {}
    ~ScreenWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<double> flashes;

private:
    // Windows come and go while they are looked at: a request about one that has gone fails,
    // which must not end the bench.
    static int ignoreError(Display *, XErrorEvent *) { return 0; }

    void run()
    {
        XSetErrorHandler(&ignoreError);
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return;
        const Window root = DefaultRootWindow(display);
        int x = -1, y = -1;
        double lastLook = 0, lastBright = -1e9;
        bool bright = false;
        while (!m_stop) {
            if (now() - lastLook > 0.2) {
                findCentre(display, root, x, y);
                lastLook = now();
            }
            if (x >= 0) {
                XImage *image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
                if (image) {
                    const unsigned long pixel = XGetPixel(image, 0, 0);
                    XDestroyImage(image);
                    const int luma = int(((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff)) / 3;
                    const double t = now();
                    if (luma > 128 && !bright && t - lastBright > 0.5)
                        flashes.push_back(t);
                    if (luma > 128)
                        lastBright = t;
                    bright = luma > 128;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        XCloseDisplay(display);
    }
    static void findCentre(Display *display, Window root, int &x, int &y)
    {
        Window rootReturn, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
            return;
        long largest = 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            const long area = long(attributes.width) * attributes.height;
            if (area > largest && attributes.width > 100) {
                largest = area;
                x = attributes.x + attributes.width / 2;
                y = attributes.y + attributes.height / 2;
            }
        }
        if (children)
            XFree(children);
    }
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

struct Result
{
    double pace = 0;
    std::vector<double> offsets; // ms, picture late positive
    std::vector<double> moments; // of each flash, seconds after the first write
};

// The moments each beep went out: its write's moment, moved by its place in that write's newest
// buffer.
std::vector<double> beepMoments(const QByteArray &sound, const std::vector<std::pair<double, qint64>> &writes,
                                int rate, int bufferFrames)
{
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    const qint64 frames = sound.size() / 4;
    std::vector<double> moments;
    qint64 quiet = 0;
    size_t write = 0;
    for (qint64 f = 0; f < frames; ++f) {
        ++quiet;
        if (std::abs(int(samples[2 * f])) < 6554)
            continue;
        if (quiet > rate / 2) {
            while (write < writes.size() && writes[write].second / 4 <= f)
                ++write;
            if (write < writes.size())
                moments.push_back(writes[write].first + double(f - (writes[write].second / 4 - bufferFrames)) / rate);
        }
        quiet = 0;
    }
    return moments;
}

// Sets each flash seen against the nearest beep that went out, once the watches stopped.
Result measure(const FileWatch &file, const ScreenWatch &screen, const QString &soundFile, int rate, int bufferFrames)
{
    QFile raw(soundFile);
    if (!raw.open(QIODevice::ReadOnly) || file.writes.size() < 2)
        return {};
    const std::vector<double> beeps = beepMoments(raw.readAll(), file.writes, rate, bufferFrames);
    Result result;
    const auto &first = file.writes.front(), &last = file.writes.back();
    result.pace = double(last.second - first.second) / 4 / rate / (last.first - first.first);
    for (double flash : screen.flashes) {
        if (flash > last.first)
            break; // the player has gone: its window no longer shows the clip
        double nearest = 1e9;
        for (double beep : beeps)
            if (std::abs(flash - beep) < std::abs(nearest))
                nearest = flash - beep;
        if (std::abs(nearest) < 1.0) {
            result.moments.push_back(flash - first.first);
            result.offsets.push_back(nearest * 1000);
        }
    }
    return result;
}

Result play(const Peer &peer, const QString &source, const Clip &clip, double paceAsked, const QString &scratch)
{
    const int rate = peer.deviceRate(clip);
    const QString soundFile = scratch + QString("/%1.raw").arg(peer.name);
    QFile::remove(soundFile);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SDL_AUDIODRIVER", "disk");
    environment.insert("SDL_DISKAUDIOFILE", soundFile);
    // Whole milliseconds a buffer: at least the pace asked for, slower or faster.
    const double delay = peer.bufferFrames * 1000.0 / rate / paceAsked;
    if (paceAsked != 1.0)
        environment.insert("SDL_DISKAUDIODELAY", QString::number(paceAsked < 1 ? std::ceil(delay) : std::floor(delay)));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    ScreenWatch screen;
    FileWatch file(soundFile);
    process.start(peer.program, peer.arguments(source));
    if (!process.waitForStarted())
        return {};
    QTimer::singleShot(kLongestRunMs, &process, &QProcess::kill);
    loop.exec();
    screen.stop();
    file.stop();
    const Result result = measure(file, screen, soundFile, rate, peer.bufferFrames);
    QFile::remove(soundFile);
    return result;
}

// A program started by hand (the application itself, playing a clip of these) watched for a
// while: its driver's file and the display. Prints each minute's offsets.
int watch(const QStringList &arguments)
{
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: bench_av_sync --watch SECONDS SOUND-FILE DEVICE-RATE BUFFER-FRAMES\n");
        return 2;
    }
    const int seconds = arguments[0].toInt();
    ScreenWatch screen;
    FileWatch file(arguments[1]);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    screen.stop();
    file.stop();
    const Result result = measure(file, screen, arguments[1], arguments[2].toInt(), arguments[3].toInt());
    std::printf("pace %.4f, %zu flashes, load average %s\n", result.pace, result.offsets.size(), qPrintable(loadAverage()));
    for (int minute = 0; minute * 60 < seconds; ++minute) {
        std::vector<double> within;
        for (size_t i = 0; i < result.offsets.size(); ++i)
            if (int(result.moments[i] / 60) == minute)
                within.push_back(result.offsets[i]);
        if (within.empty())
            continue;
        std::sort(within.begin(), within.end());
        std::printf("  minute %2d: median %+5.0f  (%+.0f .. %+.0f) ms, %zu flashes\n", minute + 1,
                    within[within.size() / 2], within.front(), within.back(), within.size());
    }
    return 0;
}

void print(const char *player, const Result &result)
{
    if (result.offsets.empty()) {
        std::printf("    %-7s no flash measured\n", player);
        return;
    }
    std::vector<double> sorted = result.offsets;
    std::sort(sorted.begin(), sorted.end());
    std::printf("    %-7s pace %.3f  first %+5.0f  median %+5.0f  (%+.0f .. %+.0f)  last %+5.0f ms, %zu flashes\n", player,
                result.pace, result.offsets.front(), sorted[sorted.size() / 2], sorted.front(), sorted.back(),
                result.offsets.back(), sorted.size());
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == "--watch")
        return watch(app.arguments().mid(2));
    const int seconds = argc > 1 ? std::max(6, QByteArray(argv[1]).toInt()) : 30;
    const QString dir = QStringLiteral(LIVETV_BENCH_DIR);
    QTemporaryDir scratch;
    const std::vector<Clip> clips = {{"25 fps, 44.1 kHz", 25, 44100}, {"60 fps, 48 kHz", 60, 48000}};
    // Our output opens at 44.1 kHz on the disk driver, 1024 frames a buffer; ffplay opens at the
    // source's rate with 2048 frames at these rates; mpv is asked for buffers of the same length.
    const std::vector<Peer> peers = {
        {"player", QCoreApplication::applicationDirPath() + "/bench_player_run",
         [](const QString &source) { return QStringList{source}; }, [](const Clip &) { return 44100; }, 1024},
        {"ffplay", "ffplay",
         [](const QString &source) {
             return QStringList{"-autoexit", "-hide_banner", "-loglevel", "error", "-x", "375", "-y", "667", "-left", "0",
                                "-top", "0", source};
         },
         [](const Clip &clip) { return clip.rate; }, 2048},
        {"mpv", "mpv",
         [](const QString &source) {
             return QStringList{"--no-config", "--really-quiet", "--vo=gpu", "--gpu-sw", "--ao=sdl", "--sdl-buflen=0.04",
                                "--audio-format=s16", "--audio-channels=stereo", "--geometry=375x667+0+0", source};
         },
         [](const Clip &clip) { return clip.rate; }, 2048},
    };
    const std::vector<std::pair<const char *, double>> paces = {{"own pace", 1.0}, {"3 % slow", 1 / 1.03}, {"3 % fast", 1.03}};
    std::printf("load average at the start: %s\n", qPrintable(loadAverage()));
    for (const Clip &clip : clips) {
        const QString path = dir + QString("/av-sync-%1fps-%2-%3s.mp4").arg(clip.fps).arg(clip.rate).arg(seconds);
        if (!makeClip(path, clip, seconds)) {
            std::fprintf(stderr, "could not make the clip with ffmpeg\n");
            return 1;
        }
        for (const auto &[paceName, pace] : paces) {
            std::printf("%s, %d s, device at %s (flash - beep; picture late is positive)\n", clip.name, seconds, paceName);
            for (const Peer &peer : peers)
                print(peer.name, play(peer, path, clip, pace, scratch.path()));
            std::fflush(stdout);
        }
    }
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    return 0;
}
