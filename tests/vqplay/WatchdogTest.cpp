/*
 * Runs three monitors on a virtual clock and checks at which second each one acts. The tests bind
 * a fake player to the monitors that need one, set the date of the last action, advance the queue
 * and then look at the player's flag or at the recorded notification times. Checks run on fixed
 * periods, so an action comes at the first check past its limit and not at the limit itself.
 */
#include "CheckRightTimeMonitorAgent.h"
#include "ConfigAgent.h"
#include "NotificationCenter.h"
#include "PauseTimeMonitorAgent.h"
#include "TestSupport.h"
#include "UserMonitorAgent.h"

#include <gtest/gtest.h>

namespace {

// The defaults describe a live stream that is playing; a test changes a field to put the player in
// another state between two checks.
struct FakePlayer : MonitoredPlayer
{
    bool hudHidden = false;
    bool isPlaying = true;
    bool live = true;
    bool userPaused = false;
    bool finished = false;
    bool getHiddenHud() const override { return hudHidden; }
    bool playing() const override { return isPlaying; }
    bool isLiveStream() const override { return live; }
    bool isUserPauseActioning() const override { return userPaused; }
    bool isFinishPlay() const override { return finished; }
    // Stored inverted: hudHidden turns true only through showHUD(false) here, so a true flag shows
    // that the monitor made the call.
    void showHUD(bool show) override { hudHidden = !show; }
};

// Seconds after the start at which the notification was posted.
class PostTimes
{
public:
    explicit PostTimes(const char *name) : m_start(Clock::now())
    {
        NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification &) {
            times << m_start.secsTo(Clock::now());
        });
    }
    // The observer's lambda writes through this, so it has to be unregistered before the members
    // go.
    ~PostTimes() { NotificationCenter::defaultCenter().removeObserver(this); }
    QList<qint64> times;

private:
    QDateTime m_start;
};

} // namespace

TEST(UserMonitorAgent, HidesTheControlsOnTheFirstCheckSixSecondsAfterTheLastAction)
{
    // Declared first and so destroyed last: the monitor lives wholly within virtual time.
    VirtualTimeScope scope;
    UserMonitorAgent monitor;
    auto player = std::make_shared<FakePlayer>();
    monitor.resetPlayerView(player);
    MainQueue::advance(0.5); // first check at start: no action recorded yet
    EXPECT_FALSE(player->hudHidden);

    monitor.updateUserActionDate(Clock::now()); // t = 0.5
    MainQueue::advance(5);                       // check at 5: 4.5 s since the action
    EXPECT_FALSE(player->hudHidden);
    MainQueue::advance(5);                       // check at 10: 9.5 s
    EXPECT_TRUE(player->hudHidden);

    // Paused: the controls stay.
    player->hudHidden = false;
    player->isPlaying = false;
    monitor.updateUserActionDate(Clock::now());
    // Far past the limit that hid the controls above, so only the paused state can keep them
    // shown.
    MainQueue::advance(30);
    EXPECT_FALSE(player->hudHidden);

    // A new binding forgets the last action.
    player->isPlaying = true;
    // The recorded action is 30 s old by now; had it survived the binding, the next check would
    // hide the controls.
    monitor.resetPlayerView(player);
    MainQueue::advance(30);
    EXPECT_FALSE(player->hudHidden);
}

TEST(PauseTimeMonitorAgent, ReloadsAStalledLiveStreamOnlyWhenItShould)
{
    VirtualTimeScope scope;
    // Shared by all tests through the singleton, so each stall test sets its own value. With 0 the
    // limit is 20 s, as the first case shows.
    ConfigAgent::getInstance().bufferTime4Reload = 0;
    // The reloads are in seconds from the start of the case. Nothing renews the action date after
    // a reload, hence the repeats at 24 and 28.
    struct Case { const char *what; bool live, playing, userPaused, finished; QList<qint64> reloads; };
    const Case cases[] = {
        {"stalled live stream: first 4 s check at or after 20 s", true, true, false, false, {20, 24, 28}},
        {"paused by the user is never reloaded", true, false, true, false, {}},
        {"a stopped player is never reloaded", true, true, false, true, {}},
        {"a local file is never reloaded", false, true, false, false, {}},
        {"not playing and not paused by the user counts as a stall", true, false, false, false, {20, 24, 28}},
    };
    for (const Case &c : cases) {
        PauseTimeMonitorAgent monitor;
        auto player = std::make_shared<FakePlayer>();
        player->isPlaying = c.playing;
        player->live = c.live;
        player->userPaused = c.userPaused;
        player->finished = c.finished;
        monitor.resetPlayerView(player);
        // Made anew for each case, because the virtual clock runs on from one case to the next.
        PostTimes reloads("Notification_RePlayForRefreshBtn_LiveVideo");
        monitor.updateActionDate(Clock::now());
        MainQueue::advance(30);
        EXPECT_EQ(reloads.times, c.reloads) << c.what;
    }
}

TEST(PauseTimeMonitorAgent, AfterAUserPauseTheStallClockStartsFromTheLastCheck)
{
    VirtualTimeScope scope;
    ConfigAgent::getInstance().bufferTime4Reload = 10;
    PauseTimeMonitorAgent monitor;
    auto player = std::make_shared<FakePlayer>();
    player->isPlaying = false;
    player->userPaused = true;
    monitor.resetPlayerView(player);
    PostTimes reloads("Notification_RePlayForRefreshBtn_LiveVideo");
    monitor.updateActionDate(Clock::now());
    MainQueue::advance(100); // checks at 0, 4, ..., 100 keep moving the date
    player->isPlaying = true;
    player->userPaused = false;
    // The last check under the pause, at 100, set the date: 104 and 108 give 4 and 8 s, 112 gives
    // 12 s, the first past the configured 10. Counted from the action at 0, the reload would come
    // at 104 already.
    MainQueue::advance(12);
    EXPECT_EQ(reloads.times, QList<qint64>({112}));
}

// The watchdogs watch the player they were given, and own nothing of it: a player its screen
// dropped goes at once, with its decoder, pictures and views, and the watchdogs go quiet.
TEST(Watchdogs, ADroppedPlayerIsGoneAndNoLongerWatched)
{
    VirtualTimeScope scope;
    ConfigAgent::getInstance().bufferTime4Reload = 0;
    UserMonitorAgent controls;
    PauseTimeMonitorAgent stalls;
    auto player = std::make_shared<FakePlayer>();
    // Weak, so that the test can see the player's end without delaying it.
    const std::weak_ptr<FakePlayer> watched = player;
    controls.resetPlayerView(player);
    stalls.resetPlayerView(player);
    controls.updateUserActionDate(Clock::now());
    stalls.updateActionDate(Clock::now());
    PostTimes reloads("Notification_RePlayForRefreshBtn_LiveVideo");

    player.reset();
    EXPECT_TRUE(watched.expired());
    MainQueue::advance(30); // past the controls' 6 s and the stall's 20 s
    EXPECT_TRUE(reloads.times.isEmpty());
}

TEST(CheckRightTimeMonitorAgent, PostsAtStartThenEverySixtySeconds)
{
    VirtualTimeScope scope;
    PostTimes checks("Notification_CheckBlockChannel");
    // Comes after the observer, which would otherwise miss a post made at second 0.
    CheckRightTimeMonitorAgent monitor;
    MainQueue::advance(180);
    EXPECT_EQ(checks.times, QList<qint64>({0, 60, 120, 180}));
}
