// A live HLS channel whose encoder restarts, played by the whole player on the real decoder:
// however the restart shows (a discontinuity, a new size, a list that starts over, a playlist
// missing for a while), the new run's pictures end up playing, the loading tip shows whenever
// the picture stands still, and a reload, when one is needed, comes from the stall watchdog.
#include "ConfigAgent.h"
#include "LiveHlsFeed.h"
#include "Log.h"
#include "MediaFixtures.h"
#include "NotificationCenter.h"
#include "PlayerTestSupport.h"
#include "UIApplication.h"
#include "UIWindow.h"
#include "VqMovieViewController.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The first run's times start at 1000 s and last 6 s; the second run's start anew near 0, which
// the transport stream's reader may also take for a wrap of its 33-bit clock.
constexpr double kFirstRunStart = 1000;
constexpr double kFirstRunEnd = 1010;
// How far the position may run ahead of the last picture: one skip ahead, and a second.
constexpr double kOneSkip = 10 + 1;
// A short stall time keeps the tests short; the rule is the same at the usual 20 s.
constexpr double kReloadAfter = 6;
// Longer than any gap between two pictures of a playing stream.
constexpr qint64 kStandingStillMs = 1500;

struct RestartCase
{
    const char *name;
    const char *secondRun;
    LiveHlsFeed::Restart restart;
};

class LiveRestartTest : public ::testing::TestWithParam<RestartCase>
{
protected:
    void SetUp() override
    {
        qputenv("SDL_AUDIODRIVER", "dummy");
        UIApplication::setIdleInhibitor([](bool) {});
        Log::setSink([this](const QString &line) { logLines.append(line); });
        ConfigAgent::getInstance().bufferTime4Reload = float(kReloadAfter);
        window = std::make_unique<UIWindow>();
        window->makeKeyAndVisible();
        // The play flow's answer to a reload request: a new player on the same address.
        NotificationCenter::defaultCenter().addObserver(this, "Notification_RePlayForRefreshBtn_LiveVideo",
                                                        [this](const Notification &) {
            reloadsAfterLastPicture.append(sinceLastPicture.elapsed());
            QTimer::singleShot(0, [this] { start(url); });
        });
        sinceLastPicture.start();
        // Samples what the user sees: a picture that stands still must have the tip over it.
        QObject::connect(&sampler, &QTimer::timeout, [this] {
            const bool opened = player && player->decoder();
            if (opened && players != playersOpened) { // a new player's wait starts at its open
                playersOpened = players;
                sinceLastPicture.restart();
            }
            if (opened && !presented.isEmpty())
                furthestAhead = std::max(furthestAhead, player->moviePosition() - presented.last());
            if (opened && sinceLastPicture.elapsed() > kStandingStillMs && player->activityIndicatorView()->isHidden())
                ++stillWithoutTip;
        });
        sampler.start(100);
    }
    void TearDown() override
    {
        sampler.stop();
        NotificationCenter::defaultCenter().removeObserver(this);
        drop();
        Log::setSink({});
    }

    void start(const QString &address)
    {
        drop();
        ++players;
        player = VqMovieViewController::movieViewControllerWithContentPath(address, {}, QVariantMap());
        player->setDelegate(delegate);
        player->setFramePresentedObserver([this](double position) {
            presented.append(position);
            sinceLastPicture.restart();
        });
        player->view()->setFrame(window->bounds());
        window->addSubview(player->view());
        player->beginAppearanceTransition(true, false);
        player->endAppearanceTransition();
    }
    void drop()
    {
        if (!player)
            return;
        player->stop();
        player->setDelegate(nullptr);
        player->view()->removeFromSuperview();
        player.reset();
    }
    int linesWith(const QString &text) const
    {
        return int(std::count_if(logLines.cbegin(), logLines.cend(), [&](const QString &line) { return line.contains(text); }));
    }
    bool secondRunShown() const
    {
        return std::any_of(presented.cbegin(), presented.cend(), [](double p) { return p < kFirstRunStart || p > kFirstRunEnd; });
    }

    QString url;
    std::unique_ptr<UIWindow> window;
    std::shared_ptr<RecordingPlayerDelegate> delegate = std::make_shared<RecordingPlayerDelegate>();
    VqMovieViewController::Ptr player;
    QList<double> presented;
    QStringList logLines;
    QElapsedTimer sinceLastPicture;
    QList<qint64> reloadsAfterLastPicture;
    QTimer sampler;
    int stillWithoutTip = 0;
    int players = 0, playersOpened = 0;
    double furthestAhead = 0; // of the position over the last picture shown
};

TEST_P(LiveRestartTest, TheNewRunPlays)
{
    const RestartCase &c = GetParam();
    const QString firstRun = MediaFixtures::path("live_run/index.m3u8");
    const QString secondRun = MediaFixtures::path(c.secondRun);
    ASSERT_FALSE(firstRun.isEmpty());
    ASSERT_FALSE(secondRun.isEmpty());
    LiveHlsFeed feed(QFileInfo(firstRun).path(), QFileInfo(secondRun).path(), c.restart);
    url = feed.url();
    start(url);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !presented.isEmpty(); }, 15000));

    // The reload, if one is needed, comes a stall time after the last picture, and a new
    // player needs a few seconds to show its first.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return secondRunShown(); }, 40000)) << c.name;
    EXPECT_LE(furthestAhead, kOneSkip) << c.name;
    EXPECT_EQ(stillWithoutTip, 0) << c.name << ": tenths of a second the picture stood still without the tip";
    for (qint64 ms : reloadsAfterLastPicture)
        EXPECT_LE(ms, qint64((kReloadAfter + 4 + 1) * 1000)) << c.name; // checked every 4 s
    EXPECT_LE(reloadsAfterLastPicture.size(), 1) << c.name;
    // One line for the end of the source, however long the picture stands still.
    EXPECT_LE(linesWith("live source ended"), 1) << c.name;
}

const RestartCase kRestarts[] = {
    {"Discontinuity", "live_rerun/index.m3u8", LiveHlsFeed::Restart::Continues},
    {"DiscontinuityAndNewSize", "live_rerun_480/index.m3u8", LiveHlsFeed::Restart::Continues},
    {"ListStartsOver", "live_rerun/index.m3u8", LiveHlsFeed::Restart::StartsOver},
    {"PlaylistMissingThenListStartsOver", "live_rerun/index.m3u8", LiveHlsFeed::Restart::Vanishes},
    {"PlaylistMissingThenNewSize", "live_rerun_480/index.m3u8", LiveHlsFeed::Restart::Vanishes},
};

std::string caseName(const ::testing::TestParamInfo<RestartCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Restarts, LiveRestartTest, ::testing::ValuesIn(kRestarts), caseName);

} // namespace
