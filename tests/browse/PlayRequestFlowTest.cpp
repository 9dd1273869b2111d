// The play flow on virtual time: the row tap's checks, every way to play an entry, the
// resolver's answers posted directly, the system player's ends and the stops.
#include "ChannelListFixtures.h"
#include "ConfigAgent_Engine.h"
#include "FlowTestSupport.h"
#include "IPAddressInfoHelper.h"
#include "LoopbackHttpServer.h"
#include "MPMoviePlayerController.h"
#include "MPMoviePlayerViewController.h"
#include "MoviePlaybackEngine.h"
#include "NetworkReachabilityAgent.h"
#include "PlayBlockHelper.h"
#include "PlayListTableViewController.h"
#include "UIAlertView.h"
#include "UINavigationController.h"
#include "TipViewWithText.h"
#include "UILabel.h"
#include "WebBrowserViewController.h"

using namespace BrowseFixtures;

namespace {

// The resolver's rules point at a server that never answers in time, so an entry handed to the
// resolver stays pending until the test posts the answer itself.
class ResolverFlowTest : public FlowTest
{
protected:
    void SetUp() override
    {
        server.route("GET", "/api/live", {.body = "{}", .delayMs = 3600 * 1000});
        installEngineRulesFor(server);
        FlowTest::SetUp();
    }
    QString pendingPage(const QString &id) const { return server.url("/live/" + id + ".html"); }

    LoopbackHttpServer server;
};

MPMoviePlayerController *systemPlayer(const PlayRequestFlow &flow)
{
    return flow.moviePlayViewController() ? flow.moviePlayViewController()->moviePlayer() : nullptr;
}

RecordingMoviePlaybackEngine *systemEngine(const PlayRequestFlow &flow)
{
    return dynamic_cast<RecordingMoviePlaybackEngine *>(systemPlayer(flow)->engine());
}

QUrl browserAddress(UIViewController *presented)
{
    auto *navigation = dynamic_cast<UINavigationController *>(presented);
    auto *browser = navigation ? dynamic_cast<WebBrowserViewController *>(navigation->topViewController()) : nullptr;
    return browser ? browser->url() : QUrl("about:none");
}

} // namespace

TEST_F(FlowTest, EmbeddedPlayerGetsTheEntrysAddressLabelsAndOptions)
{
    const QVariantMap news = channel("新闻", {entry("http://h/a.m3u8?x=1&amp;y=2", {{"s", "="}, {"avopts", "a==1"}}),
                                              entry("http://h/b.wmv", {{"s", "源二"}})});
    flow->didSelectChannel(news);
    ASSERT_TRUE(waitForPlayer("http://h/a.m3u8?x=1&y=2"));
    auto player = flow->vc();
    EXPECT_EQ(player->titleString(), "新闻");
    EXPECT_EQ(player->sourceString(), "http://h/a.m3u8?x=1&y=2");
    EXPECT_EQ(std::static_pointer_cast<FakeMovieDecoder>(player->decoder())->openOptions, (QVariantMap{{"a", "1"}}));
    EXPECT_TRUE(player->view()->isDescendantOfView(&window));
    EXPECT_EQ(flow->retryTimes(), 1);
    EXPECT_GE(screen->layouts, 1);
    EXPECT_EQ(recentPosts, 1);
    EXPECT_TRUE(RecentChDataHelper::getInstance().isExist(news));

    // A refresh starts the list again with a new player.
    NotificationCenter::defaultCenter().post("Notification_RePlayForRefreshBtn_LiveVideo");
    ASSERT_TRUE(waitForPlayer("http://h/a.m3u8?x=1&y=2"));
    EXPECT_NE(flow->vc(), player);
    EXPECT_EQ(screen->childViewControllers().size(), 1u);
}

// A player put on the screen shown (on a phone, over the whole window) appears there and then,
// as the user-activity watchdog needs: its controls show and count from that moment. Taken
// away, it disappears.
TEST_F(FlowTest, EmbeddedPlayerAppearsOnTheShownScreenAndDisappearsWhenTakenAway)
{
    ASSERT_TRUE(screen->isAppeared());
    flow->didSelectChannel(channel("新闻", {entry("http://h/a.m3u8")}));
    ASSERT_TRUE(waitForPlayer("http://h/a.m3u8"));
    const auto player = flow->vc();
    EXPECT_TRUE(player->isAppeared());
    EXPECT_TRUE(player->moviefullscreen());
    EXPECT_FALSE(player->getHiddenHud());
    EXPECT_FALSE(player->donebtnHUD()->isHidden()) << "in full screen its way back shows";

    flow->stopVedioAll();
    settle();
    EXPECT_FALSE(player->isAppeared());
}

// A channel the user added has no source label, but the player shows the name it was given.
TEST_F(FlowTest, UserChannelPlaysUnderItsNameWithTheGlobalOptions)
{
    ConfigAgent::getInstance().avoptionsDic = {{"timeout", "5"}};
    flow->didSelectChannel(userChannel("Mine", "http://h/mine.m3u8"));
    ASSERT_TRUE(waitForPlayer("http://h/mine.m3u8"));
    EXPECT_EQ(flow->vc()->titleString(), "Mine");
    EXPECT_TRUE(flow->vc()->sourceString().isEmpty());
    EXPECT_EQ(std::static_pointer_cast<FakeMovieDecoder>(flow->vc()->decoder())->openOptions,
              (QVariantMap{{"timeout", "5"}}));
}

TEST_F(FlowTest, DeadEntryFallsToTheNextOne)
{
    flow->didSelectChannel(channel("A", {entry("http://h/dead.m3u8"), entry("http://h/live.m3u8")}));
    ASSERT_TRUE(waitForPlayer("http://h/live.m3u8"));
    EXPECT_TRUE(logged("MOVIE play failed"));
    EXPECT_EQ(flow->retryTimes(), 2);
    EXPECT_EQ(screen->childViewControllers().size(), 1u);
}

// Sources that fail for one reason, one after the other: each failure has a line of its own
// that names its source, never the same line again.
TEST_F(FlowTest, EachFailedSourceIsLoggedOnce)
{
    flow->didSelectChannel(channel("A", {entry("http://h/dead.m3u8"), entry("http://h/dead-too.m3u8"), entry("http://h/live.m3u8")}));
    ASSERT_TRUE(waitForPlayer("http://h/live.m3u8"));
    QMutexLocker lock(&logMutex);
    EXPECT_EQ(logLines.filter("MOVIE play failed").join(" | ").toStdString(),
              "MOVIE play failed | MOVIE play failed");
}

TEST_F(FlowTest, SystemPlayerAndBrowserArePresented)
{
    flow->didSelectChannel(channel("A", {entry("http://h/vod.mp4", {{"ptag", "1"}}), entry("http://h/page.html", {{"ptag", "2"}})}));
    auto *player = dynamic_cast<MPMoviePlayerViewController *>(presented());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(systemEngine(*flow)->source(), QUrl("http://h/vod.mp4"));
    EXPECT_TRUE(systemEngine(*flow)->calls().contains("play"));
    EXPECT_EQ(flow->retryTimes(), 1);

    // The movie fails: the next entry is a page, shown in the browser.
    systemEngine(*flow)->fireFailed("no route");
    MainQueue::advance(1);
    EXPECT_EQ(browserAddress(presented()), QUrl("http://h/page.html"));
    EXPECT_EQ(flow->retryTimes(), 2);
}

// How each end of the system player moves the walk: an end or an error goes on while entries
// remain; the user leaving stops it quietly; the last entry ending tells the user.
TEST_F(FlowTest, SystemPlayerEndsMoveOnOnlyAfterAnEndOrAnError)
{
    enum class End { Ended, Failed, UserExited };
    const struct
    {
        End end;
        int retryTimes;
        QUrl nowPlaying;
    } cases[] = {
        {End::Ended, 2, QUrl("http://h/2.mp4")},
        {End::Failed, 2, QUrl("http://h/2.mp4")},
        {End::UserExited, 1, QUrl("http://h/1.mp4")},
    };
    const QVariantMap twoFiles = channel("A", {entry("http://h/1.mp4", {{"ptag", "1"}}), entry("http://h/2.mp4", {{"ptag", "1"}})});
    for (const auto &c : cases) {
        flow->didSelectChannel(twoFiles);
        MPMoviePlayerController *movie = systemPlayer(*flow);
        if (c.end == End::Ended)
            systemEngine(*flow)->fireEnded();
        else if (c.end == End::Failed)
            systemEngine(*flow)->fireFailed("bad media");
        else
            movie->finishByUser();
        MainQueue::advance(1);
        EXPECT_EQ(flow->retryTimes(), c.retryTimes) << int(c.end);
        EXPECT_EQ(movie->contentURL(), c.nowPlaying) << int(c.end);
        EXPECT_FALSE(tipShows("ConncetError")) << int(c.end);
        if (presented())
            screen->dismissViewController(false);
    }
    EXPECT_EQ(systemPlayer(*flow), systemPlayer(*flow)); // made once, reused for every entry

    // The last entry ends normally: the user hears of it for 3 s.
    flow->didSelectChannel(channel("B", {entry("http://h/3.mp4", {{"ptag", "1"}})}));
    systemEngine(*flow)->fireEnded();
    MainQueue::advance(0.5);
    EXPECT_TRUE(tipShows("ConncetError"));
    EXPECT_EQ(systemPlayer(*flow)->initialPlaybackTime(), -1);
    MainQueue::advance(3);
    EXPECT_EQ(flow->tipViewWithText()->alpha(), 0);
}

// Offline, no source of a channel plays: whichever way its last entry plays, the user is told.
// The system player's last failure runs the exhausted step (5 s, all stopped, its screen gone);
// a page that fails to load tells the user over the browser, which stays.
TEST_F(FlowTest, TheLastFailureOfEveryWayToPlayTellsTheUser)
{
    flow->didSelectChannel(channel("Film", {entry("http://h/dead.m3u8"), entry("http://h/dead.mp4", {{"ptag", "1"}})}));
    flow->moviePlayFail();
    ASSERT_NE(dynamic_cast<MPMoviePlayerViewController *>(presented()), nullptr);
    systemEngine(*flow)->fireFailed("Could not open file");
    MainQueue::advance(1);
    EXPECT_EQ(presented(), nullptr);
    EXPECT_TRUE(tipShows("ConncetError"));
    EXPECT_EQ(flow->retryTimes(), PlayRequestFlow::kStoppedIndex);
    MainQueue::advance(4.5);
    EXPECT_EQ(flow->tipViewWithText()->alpha(), 0);

    flow->didSelectChannel(channel("Page", {entry("http://h/page.html", {{"ptag", "2"}})}));
    UIViewController *navigation = presented();
    WebBrowserViewController *browser = browserWhosePageFailed(navigation);
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(browser->failureTip(), nullptr);
    EXPECT_FALSE(browser->failureTip()->isHidden());
    EXPECT_EQ(browser->failureTip()->alpha(), 1);
    EXPECT_EQ(browser->failureTip()->loadingText()->text(), Bundle::localizedString("ConncetError"));
    EXPECT_EQ(browser->view()->subviews().last(), browser->failureTip());
    EXPECT_EQ(presented(), navigation);
    MainQueue::advance(60); // it stays until the user acts
    EXPECT_EQ(browser->failureTip()->alpha(), 1);
}

// A channel whose only source fails, tapped again and again: whichever way it plays, every tap
// ends as the first, with the user told and nothing left standing.
TEST_F(ResolverFlowTest, EveryTapOnAChannelWhoseSourceFailsEndsAsTheFirst)
{
    const struct
    {
        const char *name;
        QByteArray entry;
        std::function<void()> fail;
        bool browserStays; // a page that fails tells the user over the browser, which stays
    } cases[] = {
        {"own player", entry("http://h/dead.m3u8"), [] { settle(); }, false},
        {"system player", entry("http://h/dead.mp4", {{"ptag", "1"}}),
         [this] { systemEngine(*flow)->fireFailed("Could not open file"); }, false},
        {"web page", entry("http://h/page.html", {{"ptag", "2"}}), [this] { browserWhosePageFailed(presented()); }, true},
        {"resolver", entry(pendingPage("a"), {{"ptag", "3"}}),
         [this] { postResolverAnswer("onLoadNextStream", QVariant(), pendingPage("a")); }, false},
    };
    for (const auto &c : cases) {
        for (int tap = 1; tap <= 3; ++tap) {
            const std::string trace = std::string(c.name) + ", tap " + std::to_string(tap);
            flow->didSelectChannel(channel("C", {c.entry}));
            c.fail();
            MainQueue::advance(1);
            if (c.browserStays) {
                WebBrowserViewController *browser = browserWhosePageFailed(presented());
                ASSERT_NE(browser, nullptr) << trace;
                EXPECT_EQ(browser->failureTip()->alpha(), 1) << trace;
                screen->dismissViewController(false); // the user leaves the page
            } else {
                EXPECT_TRUE(tipShows("ConncetError")) << trace;
                EXPECT_EQ(presented(), nullptr) << trace;
                EXPECT_EQ(flow->vc(), nullptr) << trace;
                EXPECT_EQ(flow->retryTimes(), PlayRequestFlow::kStoppedIndex) << trace;
            }
            MainQueue::advance(5);
        }
    }
}

TEST_F(FlowTest, ExhaustedListStopsEverythingAndStillRecordsTheChannel)
{
    const QVariantMap empty = channel("Nothing");
    flow->didSelectChannel(empty);
    EXPECT_TRUE(tipShows("ConncetError"));
    EXPECT_EQ(flow->retryTimes(), PlayRequestFlow::kStoppedIndex);
    EXPECT_TRUE(RecentChDataHelper::getInstance().isExist(empty));
    EXPECT_EQ(recentPosts, 1);
    MainQueue::advance(4.9);
    EXPECT_TRUE(tipShows("ConncetError"));
    MainQueue::advance(0.5);
    EXPECT_EQ(flow->tipViewWithText()->alpha(), 0);
}

TEST_F(FlowTest, UnknownWaysToPlayAndEntriesWithoutAnAddressStall)
{
    const QString garbage = "bm90IGEgY2lwaGVy";
    const struct
    {
        QByteArray entry;
        bool encrypted;
    } cases[] = {
        {entry("http://h/a", {{"ptag", "4"}}), false},
        {entry("http://h/a", {{"ptag", "-1"}}), false},
        {entry("not an address", {{"ptag", "0"}}), false},
        {entry("http://h/bad address", {{"ptag", "1"}}), false},
        // An entry that does not decrypt never becomes a player on an empty address.
        {entry(garbage, {{"ptag", "0"}}), true},
        {entry(garbage, {{"ptag", "1"}}), true},
    };
    for (const auto &c : cases) {
        ConfigAgent::getInstance().isEncrypt = c.encrypted;
        flow->didSelectChannel(channel("A", {c.entry, entry("http://h/next.m3u8")}));
        NotificationCenter::defaultCenter().post("Notification_RePlayForRefreshBtn_LiveVideo");
        settle();
        EXPECT_EQ(flow->retryTimes(), 0) << c.entry.toStdString();
        EXPECT_EQ(flow->vc(), nullptr) << c.entry.toStdString();
        EXPECT_EQ(presented(), nullptr) << c.entry.toStdString();
    }
    EXPECT_TRUE(logged("could not be decrypted"));

    // An entry to resolve that does not decrypt fails like one the resolver cannot read.
    ConfigAgent::getInstance().isEncrypt = true;
    flow->didSelectChannel(channel("A", {entry(garbage, {{"ptag", "3"}}), entry("http://h/next.m3u8")}));
    EXPECT_TRUE(waitForPlayer("http://h/next.m3u8"));
    EXPECT_FALSE(flow->awaitsResolver());
    ConfigAgent::getInstance().isEncrypt = false;
}

TEST_F(ResolverFlowTest, ResolverAnswersActOnTheEntryThatWasResolved)
{
    const QString resolved = "http://r/stream.m3u8";
    const QString page = "http://r/page.html";
    enum class Expect { EmbeddedResolved, SystemResolved, Nothing, BrowserOnPage, NextEntry };
    const struct
    {
        QVariantMap attributes;
        QString answer;
        QVariant object;
        Expect expect;
    } cases[] = {
        {{{"ptag", "3"}}, "OnPlayerVideo", resolved, Expect::EmbeddedResolved},
        {{{"ptag", "3"}, {"subptag", "1"}}, "OnPlayerVideo", resolved, Expect::SystemResolved},
        {{{"ptag", "3"}, {"subptag", "2"}}, "OnPlayerVideo", resolved, Expect::Nothing},
        {{{"ptag", "3"}}, "OnPlayerVideo", "not an address", Expect::Nothing},
        {{{"ptag", "3"}, {"failptag", "2"}}, "OnLoadWebPage", page, Expect::BrowserOnPage},
        {{{"ptag", "3"}}, "OnLoadWebPage", page, Expect::NextEntry},
        {{{"ptag", "3"}, {"failptag", "2"}}, "onLoadNextStream", QVariant(), Expect::NextEntry},
    };
    for (const auto &c : cases) {
        const QString trace = c.answer.toStdString().c_str() + QString(" ") + QString::number(int(c.expect));
        flow->didSelectChannel(channel("A", {entry(pendingPage("a"), c.attributes), entry("http://h/next.m3u8")}));
        ASSERT_TRUE(flow->awaitsResolver()) << trace.toStdString();
        EXPECT_FALSE(flow->tipView()->isHidden());
        postResolverAnswer(c.answer, c.object, pendingPage("a"));
        settle();
        EXPECT_FALSE(flow->awaitsResolver());
        switch (c.expect) {
        case Expect::EmbeddedResolved:
            EXPECT_TRUE(waitForPlayer(resolved));
            EXPECT_EQ(flow->retryTimes(), 1);
            EXPECT_TRUE(flow->tipView()->isHidden());
            break;
        case Expect::SystemResolved:
            ASSERT_NE(systemPlayer(*flow), nullptr);
            EXPECT_EQ(systemPlayer(*flow)->contentURL(), QUrl(resolved));
            EXPECT_EQ(flow->retryTimes(), 1);
            break;
        case Expect::Nothing:
            EXPECT_EQ(flow->vc(), nullptr) << trace.toStdString();
            EXPECT_EQ(presented(), nullptr) << trace.toStdString();
            EXPECT_EQ(flow->retryTimes(), 1);
            break;
        case Expect::BrowserOnPage:
            EXPECT_EQ(browserAddress(presented()), QUrl(page));
            break;
        case Expect::NextEntry:
            EXPECT_TRUE(waitForPlayer("http://h/next.m3u8")) << trace.toStdString();
            EXPECT_EQ(flow->retryTimes(), 2);
            break;
        }
        flow->stopVedioAll();
        if (presented())
            screen->dismissViewController(false);
        settle();
    }
}

// An answer that comes after the walk moved on (a new tap, a stop) belongs to an earlier entry
// and must not act on the current one.
TEST_F(ResolverFlowTest, LateResolverAnswersAreIgnored)
{
    flow->didSelectChannel(channel("A", {entry(pendingPage("a"), {{"ptag", "3"}, {"failptag", "2"}})}));
    ASSERT_TRUE(flow->awaitsResolver());
    flow->didSelectChannel(channel("B", {entry("http://h/b.m3u8")}));
    ASSERT_TRUE(waitForPlayer("http://h/b.m3u8"));
    const auto playing = flow->vc();
    for (const char *answer : {"OnPlayerVideo", "OnLoadWebPage", "onLoadNextStream"})
        postResolverAnswer(answer, "http://r/stale.m3u8", pendingPage("a"));
    settle();
    EXPECT_EQ(flow->vc(), playing);
    EXPECT_EQ(flow->retryTimes(), 1);
    EXPECT_EQ(presented(), nullptr);

    // After a stop there is no entry at index - 1 at all.
    flow->didSelectChannel(channel("C", {entry(pendingPage("c"), {{"ptag", "3"}, {"failptag", "2"}})}));
    flow->stopVedioAll();
    postResolverAnswer("OnLoadWebPage", "http://r/page.html", pendingPage("c"));
    postResolverAnswer("onLoadNextStream", QVariant(), pendingPage("c"));
    EXPECT_EQ(presented(), nullptr);
    EXPECT_EQ(flow->retryTimes(), PlayRequestFlow::kStoppedIndex);
    EXPECT_FALSE(tipShows("ConncetError"));
    EXPECT_TRUE(logged("no stream entry awaits the resolver"));
}

// Two taps whose entries both wait for the resolver: the answer for the first tap comes while
// the second waits for its own, and must not play under the second channel's name.
TEST_F(ResolverFlowTest, AnEarlierTapsAnswerNeverActsOnTheWalkOfALaterTap)
{
    const QByteArray list = channelsResolvedLateAndLater(server);
    flow->didSelectChannel(ChannelListFixtures::channelNamed("A", list));
    flow->didSelectChannel(ChannelListFixtures::channelNamed("B", list));

    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("OnPlayerVideo ignored: it answers " + server.url("/page/a.html")); }));
    settle();
    EXPECT_EQ(flow->vc(), nullptr);
    EXPECT_TRUE(flow->awaitsResolver());
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        MainQueue::runPending();
        return flow->vc() && flow->vc()->decoder();
    }, 20000));
    EXPECT_EQ(flow->vc()->path(), "http://h/b.m3u8");
    EXPECT_EQ(flow->vc()->titleString(), "B");
    EXPECT_FALSE(flow->awaitsResolver());
}

// The resolver answers entries it cannot read before it returns; a long run of them is walked in
// a loop, in order, and the first playable entry after them plays.
TEST_F(FlowTest, EntriesThatFailAtOnceAreWalkedInOrder)
{
    QByteArrayList entries;
    for (int i = 0; i < 20000; ++i)
        entries << entry(QString("http://nowhere/%1.html##%@").arg(i), {{"ptag", "3"}});
    entries << entry("http://h/last.m3u8");
    flow->didSelectChannel(channel("Long", entries));
    ASSERT_TRUE(waitForPlayer("http://h/last.m3u8"));
    EXPECT_EQ(flow->retryTimes(), 20001);
    EXPECT_FALSE(flow->awaitsResolver());
}

TEST_F(FlowTest, GuideModeOpensTheGuideAndRecordsTheChannel)
{
    ConfigAgent::getInstance().Appstate = "0";
    const QVariantMap withGuide = ChannelListFixtures::channelNamed("综合频道");
    flow->didSelectChannel(withGuide);
    auto *navigation = dynamic_cast<UINavigationController *>(presented());
    ASSERT_NE(navigation, nullptr);
    auto *guide = dynamic_cast<PlayListTableViewController *>(navigation->topViewController());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->targetDic(), withGuide);
    EXPECT_EQ(guide->title(), "综合频道");
    EXPECT_EQ(flow->vc(), nullptr);
    screen->dismissViewController(false);
    MainQueue::advance(1);

    const QVariantMap withoutGuide = userChannel("B", "http://h/b");
    flow->didSelectChannel(withoutGuide);
    EXPECT_TRUE(tipShows("NOPlaylistTip"));
    EXPECT_EQ(presented(), nullptr);
    EXPECT_EQ(recentPosts, 2);
    EXPECT_EQ(RecentChDataHelper::getInstance().dataSource, (QVariantList{withoutGuide, withGuide}));

    // The row's guide button asks for the same.
    NotificationCenter::defaultCenter().post("TOplaylistPage", withGuide);
    EXPECT_NE(dynamic_cast<UINavigationController *>(presented()), nullptr);
}

TEST_F(FlowTest, RefusedTapsRecordNothing)
{
    enum class Refusal { Cellular, Geo, Time };
    PlayBlockHelper::sharedClient().setClock([] { return QDateTime::fromString("2026-12-17T12:00:00+08:00", Qt::ISODate); });
    const struct
    {
        Refusal refusal;
        QVariantMap channel;
        QString tip;
        int retryTimes;
    } cases[] = {
        {Refusal::Cellular, channel("A", {entry("http://h/a")}), QString(), 1},
        // No location is known yet: a channel with a geo block stays blocked.
        {Refusal::Geo, channel("B", {entry("http://h/b")}, {{"geo", "31"}}), "GEO_Block", 0},
        {Refusal::Time,
         channel("C", {entry("http://h/c")}, {{"week", "1,2,3,4,5,6,7"}, {"bbtime", "00:00"}, {"betime", "23:59"}}),
         "Time_Block", PlayRequestFlow::kStoppedIndex},
    };
    const QVariantMap playing = channel("Playing", {entry("http://h/vod.mp4", {{"ptag", "1"}})});
    for (const auto &c : cases) {
        NetworkReachabilityAgent::installSource(std::make_unique<FixedReachability>(ReachabilitySource::Status::ViaWiFi));
        flow->didSelectChannel(playing); // a walk stands at its second entry when the tap comes
        screen->dismissViewController(false);
        MainQueue::advance(1);
        if (c.refusal == Refusal::Cellular)
            NetworkReachabilityAgent::installSource(std::make_unique<FixedReachability>(ReachabilitySource::Status::ViaWWAN));
        const int postsBefore = recentPosts;

        flow->didSelectChannel(c.channel);
        EXPECT_EQ(flow->retryTimes(), c.retryTimes) << int(c.refusal);
        EXPECT_EQ(recentPosts, postsBefore) << int(c.refusal);
        EXPECT_FALSE(RecentChDataHelper::getInstance().isExist(c.channel)) << int(c.refusal);
        EXPECT_EQ(flow->vc(), nullptr);
        if (c.tip.isEmpty()) {
            ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
            UIAlertView *alert = UIAlertView::visibleAlerts().first();
            EXPECT_EQ(alert->message(), Bundle::localizedString("NotSupport_cellular_network"));
            alert->dismissWithClickedButtonIndex(0, false);
        } else {
            EXPECT_TRUE(tipShows(c.tip)) << int(c.refusal);
        }
    }

    // A list that allows cellular connections plays on one.
    NetworkReachabilityAgent::installSource(std::make_unique<FixedReachability>(ReachabilitySource::Status::ViaWWAN));
    ConfigAgent::getInstance().supportNotWifi = true;
    flow->didSelectChannel(channel("A", {entry("http://h/a")}));
    EXPECT_TRUE(waitForPlayer("http://h/a"));
    ConfigAgent::getInstance().supportNotWifi = false;
}

TEST_F(FlowTest, ClosingStoppingAndRestarting)
{
    const QVariantMap news = channel("A", {entry("http://h/dead"), entry("http://h/a.m3u8")});
    flow->didSelectChannel(news);
    ASSERT_TRUE(waitForPlayer("http://h/a.m3u8"));

    // The user closes the player: it goes, the walk stays where it is.
    NotificationCenter::defaultCenter().post("tapDoneByUser");
    EXPECT_EQ(flow->vc(), nullptr);
    EXPECT_TRUE(screen->childViewControllers().empty());
    EXPECT_EQ(screen->closes, 1);
    EXPECT_EQ(flow->retryTimes(), 2);

    // The local videos screen plays: every play screen stops.
    NotificationCenter::defaultCenter().post("Notification_RePlayForRefreshBtn_LiveVideo");
    ASSERT_TRUE(waitForPlayer("http://h/a.m3u8"));
    const auto stopped = flow->vc();
    NotificationCenter::defaultCenter().post("stopvedioall");
    EXPECT_EQ(flow->vc(), nullptr);
    EXPECT_EQ(flow->retryTimes(), PlayRequestFlow::kStoppedIndex);
    EXPECT_TRUE(stopped->isFinishPlay());
    EXPECT_FALSE(stopped->view()->isDescendantOfView(&window));

    NotificationCenter::defaultCenter().post("Notification_RePlayForRefreshBtn_LocalVideo");
    EXPECT_EQ(flow->retryTimes(), 0);
    EXPECT_EQ(flow->vc(), nullptr);

    // A screen that does not show hears neither the resolver nor the refresh.
    flow->removeAppearanceObservers();
    NotificationCenter::defaultCenter().post("Notification_RePlayForRefreshBtn_LiveVideo");
    settle();
    EXPECT_EQ(flow->vc(), nullptr);

    // The periodic block re-check has no channel to test.
    NotificationCenter::defaultCenter().post("Notification_CheckBlockChannel");
    EXPECT_EQ(flow->retryTimes(), 0);
}
