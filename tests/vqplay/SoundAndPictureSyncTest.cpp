// The picture in step with the sound that is heard. A clip flashes and beeps together every
// 2 s; it plays on SDL's disk driver, paced by SDL_DISKAUDIODELAY at the wall clock's pace or a
// little slower or faster, as real sound cards are. The moment each flash is handed to the view
// is set against the moment its beep was taken by the device, read from the buffers the device
// takes as it takes them: the sound a listener hears from then on, at the device's pace.
#include "LoopbackMediaServer.h"
#include "MediaFixtures.h"
#include "PlayerTestSupport.h"
#include "QtPrinting.h"
#include "UIApplication.h"
#include "UIWindow.h"
#include "VqAudioManager.h"
#include "VqMovieViewController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using SteadyClock = std::chrono::steady_clock;

double secondsOf(SteadyClock::time_point time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// Finds the beeps in what the device takes: the first loud sample after half a second of
// quiet. Also counts what the device took, for its pace. Fed on the render thread.
class BeepListener
{
public:
    void heard(SteadyClock::time_point taken, const float *data, quint32 frames, quint32 channels, double rate)
    {
        const double now = secondsOf(taken);
        std::lock_guard lock(m_mutex);
        // The device plays the last buffer until it takes this one; a longer gap is a pause.
        if (m_lastTaken > 0 && now - m_lastTaken < kLongestGap) {
            m_playedSeconds += m_lastFrames / rate;
            m_wallSeconds += now - m_lastTaken;
        }
        m_lastTaken = now;
        m_lastFrames = frames;
        for (quint32 i = 0; i < frames; ++i) {
            ++m_quietFrames;
            if (std::abs(data[i * channels]) < kLoud)
                continue;
            if (m_quietFrames > rate / 2)
                m_beeps.push_back(now + i / rate);
            m_quietFrames = 0;
        }
    }
    std::vector<double> beeps() const
    {
        std::lock_guard lock(m_mutex);
        return m_beeps;
    }
    // The device's pace against the wall clock's while it played: above 1 it plays faster.
    double pace() const
    {
        std::lock_guard lock(m_mutex);
        return m_wallSeconds > 0 ? m_playedSeconds / m_wallSeconds : 0;
    }

private:
    static constexpr float kLoud = 0.2f; // the beeps reach 0.5
    static constexpr double kLongestGap = 0.2;
    mutable std::mutex m_mutex;
    std::vector<double> m_beeps;
    double m_quietFrames = 0;
    double m_lastTaken = 0, m_playedSeconds = 0, m_wallSeconds = 0;
    quint32 m_lastFrames = 0;
};

// Stands between the device and the player's sound: it passes every buffer on and tells the
// listener what went out and when.
struct ListeningBlock
{
    VqAudioManager::OutputBlock inner;
    std::shared_ptr<BeepListener> listener;
    double rate;
    void operator()(float *data, quint32 frames, quint32 channels) const
    {
        const SteadyClock::time_point taken = SteadyClock::now();
        inner(data, frames, channels);
        listener->heard(taken, data, frames, channels, rate);
    }
};

// A live HLS stream made of a finished one: its playlist shows the next 2 s segment every 2 s,
// six at a time, and never ends. A player starts three segments before the newest, so it
// always plays well inside the window and never has to skip segments that left it. It writes the playlist from a thread of its own into a folder
// that a loopback server serves.
class SlidingPlaylist
{
public:
    SlidingPlaylist(const QString &vodIndex, const QString &folder) : m_folder(folder)
    {
        const QString source = QFileInfo(vodIndex).path();
        QString duration;
        for (const QString &line : QString::fromUtf8(TestSupport::readFile(vodIndex)).split('\n')) {
            if (line.startsWith("#EXTINF:")) {
                duration = line;
            } else if (line.endsWith(".ts")) {
                QFile::copy(source + "/" + line, folder + "/" + line);
                m_segments.append(duration + "\n" + line + "\n");
            }
        }
        publish(kShown);
        m_thread = std::thread([this] { slide(); });
    }
    ~SlidingPlaylist()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void slide()
    {
        std::unique_lock lock(m_mutex);
        for (qsizetype shown = kShown + 1; shown <= m_segments.size(); ++shown) {
            if (m_wake.wait_for(lock, std::chrono::seconds(2), [this] { return m_stopped; }))
                return;
            publish(shown);
        }
    }
    void publish(qsizetype shown)
    {
        const qsizetype first = std::max<qsizetype>(0, shown - kShown);
        QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:"
            + QByteArray::number(first) + "\n";
        for (qsizetype i = first; i < shown; ++i)
            text += m_segments[i].toUtf8();
        QSaveFile file(m_folder + "/live.m3u8");
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.commit();
        }
    }

    static constexpr qsizetype kShown = 6;
    const QString m_folder;
    QStringList m_segments;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
};

struct Pace
{
    const char *name;
    const char *delayMsPerBuffer; // SDL_DISKAUDIODELAY; none: SDL's own, the buffer's length
    double lowest, highest;        // the pace the device must show, for the run to count
};

void PrintTo(const Pace &pace, std::ostream *out)
{
    *out << pace.name;
}

// A buffer of 1024 frames at 44.1 kHz lasts 23.2 ms; the driver sleeps whole milliseconds
// between buffers, and a busy machine makes it sleep a little longer: 24 ms is 3 % slow or
// more, 21 ms is 10 % fast, or at least a few percent on a busy machine.
const Pace kNormal{"normal", nullptr, 0.9, 1.03};
const Pace kSlow{"slow", "24", 0.8, 0.975};
const Pace kFast{"fast", "21", 1.0, 1.12};

class SoundAndPictureSyncTest : public ::testing::TestWithParam<Pace>
{
protected:
    void SetUp() override
    {
        // Each test runs in a process of its own, so SDL starts with this driver and pace.
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", (TestSupport::freshDirectory("audio") + "/out.raw").toUtf8());
        if (GetParam().delayMsPerBuffer)
            qputenv("SDL_DISKAUDIODELAY", GetParam().delayMsPerBuffer);
        UIApplication::setIdleInhibitor([](bool) {});
        window = std::make_unique<UIWindow>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        dropPlayer(player);
    }

    void start(const QString &path)
    {
        player = VqMovieViewController::movieViewControllerWithContentPath(path, {}, QVariantMap());
        player->setDelegate(delegate);
        player->setFramePresentedObserver([this](double position) {
            flashes.push_back({position, secondsOf(SteadyClock::now())});
        });
        player->view()->setFrame(window->bounds());
        window->addSubview(player->view());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->prepared == 1; }, 15000));
        startTime = player->decoder()->startTime();
    }

    // The player installs its sound again at every start; the listener goes in front of it.
    void listen()
    {
        VqAudioManager *audio = VqAudioManager::audioManager();
        const VqAudioManager::OutputBlock block = audio->outputBlock();
        if (block && !block.target<ListeningBlock>())
            audio->setOutputBlock(ListeningBlock{block, listener, audio->samplingRate()});
    }

    // Plays on, listening, until the picture reaches the position on the clip's own time line.
    bool playUntil(double clipSeconds)
    {
        return TestSupport::waitUntil([&] {
            listen();
            return player->moviePosition() >= startTime + clipSeconds;
        }, 30000);
    }

    void pauseFor(int ms)
    {
        player->pause();
        TestSupport::waitUntil([] { return false; }, ms);
        player->play();
    }

    // Each flash shown against the nearest beep heard: picture late is positive, in ms. A flash
    // lasts three pictures; the first of them shown counts, less its place in the flash (the
    // player passes over pictures whose time has gone).
    std::vector<double> offsets() const
    {
        const std::vector<double> beeps = listener->beeps();
        std::vector<double> result;
        double lastFlash = -1;
        for (const auto &[position, shown] : flashes) {
            const double clip = position - startTime - 1.0;
            const double intoFlash = clip - 2.0 * std::floor(clip / 2.0 + 0.01);
            const double flash = position - intoFlash;
            if (intoFlash > 0.1 || std::abs(flash - lastFlash) < 0.5)
                continue; // not white, or a flash already counted
            lastFlash = flash;
            double nearest = 1e9;
            for (double beep : beeps)
                if (std::abs(shown - intoFlash - beep) < std::abs(nearest))
                    nearest = shown - intoFlash - beep;
            result.push_back(nearest * 1000.0);
        }
        return result;
    }

    void expectInStep(size_t atLeast)
    {
        const std::vector<double> measured = offsets();
        QStringList text;
        for (double offset : measured)
            text << QString::number(offset, 'f', 0);
        std::printf("device pace %.4f, flash - beep in ms: %s\n", listener->pace(), qPrintable(text.join(' ')));
        EXPECT_GE(listener->pace(), GetParam().lowest) << "the device did not play at the pace asked for";
        EXPECT_LE(listener->pace(), GetParam().highest) << "the device did not play at the pace asked for";
        ASSERT_GE(measured.size(), atLeast);
        // Within 45 ms either way, closer than a viewer can tell; a busy machine may hold up
        // the display loop now and then, for a picture, never for the run.
        std::vector<double> sorted = measured;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_LE(std::abs(sorted[sorted.size() / 2]), 20.0) << "median";
        const auto apart = std::count_if(sorted.begin(), sorted.end(), [](double offset) { return std::abs(offset) > 45.0; });
        EXPECT_LE(size_t(apart), sorted.size() / 4) << "flashes more than 45 ms from their beeps";
    }

    std::unique_ptr<UIWindow> window;
    std::shared_ptr<RecordingPlayerDelegate> delegate = std::make_shared<RecordingPlayerDelegate>();
    VqMovieViewController::Ptr player;
    std::shared_ptr<BeepListener> listener = std::make_shared<BeepListener>();
    std::vector<std::pair<double, double>> flashes; // position shown, moment shown
    double startTime = 0;
};

// From the first second on, across a pause and a seek: flashes at 1, 3 and 5 s, a pause, 7 and
// 9 s, a seek to 14.5 s, then 15, 17 and 19 s.
TEST_P(SoundAndPictureSyncTest, FileAcrossPauseAndSeek)
{
    const QString path = MediaFixtures::path("flashes.mp4");
    ASSERT_FALSE(path.isEmpty());
    start(path);
    ASSERT_TRUE(playUntil(5.3));
    pauseFor(1000);
    ASSERT_TRUE(playUntil(9.3));
    player->setMoviePosition(startTime + 14.5);
    ASSERT_TRUE(playUntil(19.3));
    expectInStep(7);
}

TEST_P(SoundAndPictureSyncTest, LiveHlsAcrossPause)
{
    const QString index = MediaFixtures::path("flashes_hls/index.m3u8");
    ASSERT_FALSE(index.isEmpty());
    const QString folder = TestSupport::freshDirectory("live");
    SlidingPlaylist live(index, folder);
    LoopbackMediaServer server(folder, LoopbackMediaServer::Files);
    start(server.url("live.m3u8"));
    ASSERT_TRUE(player->isLiveStream());
    ASSERT_TRUE(playUntil(5.3));
    pauseFor(1000);
    ASSERT_TRUE(playUntil(12.3));
    expectInStep(5);
}

INSTANTIATE_TEST_SUITE_P(DevicePaces, SoundAndPictureSyncTest, ::testing::Values(kNormal, kSlow, kFast),
                         [](const ::testing::TestParamInfo<Pace> &info) { return std::string(info.param.name); });
} // namespace
