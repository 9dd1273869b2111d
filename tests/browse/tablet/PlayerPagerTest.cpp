// The tablet's player page: its in-page form of the play flow on virtual time, with the resolver
// answering within its call, late answers, the exhausted list, full screen and the inline system
// player.
#include "ChannelListFixtures.h"
#include "TabletFixture.h"

using namespace BrowseFixtures;

namespace {

class PlayerPagerTest : public TabletTest
{
protected:
    void SetUp() override
    {
        TabletTest::SetUp();
        detail->view()->setFrame(QRectF(0, 0, 703, 768));
        window.setRootViewController(detail);
        pager = std::make_shared<PlayerPager>(QRectF(5, 69, 693, PlayerPager::kPlayerHeight), *detail);
        detail->addChildViewController(pager);
        detail->view()->addSubview(pager->view());
    }
    void TearDown() override
    {
        pager->stopVedioAll();
        settle(); // the stopped player's decoder winds down
        TabletTest::TearDown();
    }
    PlayRequestFlow &flow() { return pager->flow(); }
    bool loadingTipShown() { return !flow().tipView()->isHidden(); }
    QRectF inPageFrame() { return QRectF(0, 0, pager->view()->frame().width(), PlayerPager::kPlayerHeight); }

    std::shared_ptr<UIViewController> detail = std::make_shared<UIViewController>();
    std::shared_ptr<PlayerPager> pager;
};

} // namespace

// The resolver may answer before its call returns (no rule fits the address): the page is
// already listening, so the answer moves the walk on instead of leaving the loading tip for ever.
TEST_F(PlayerPagerTest, ResolverAnswersWithinItsCallAreNotLost)
{
    TestSupport::writeFile(ConfigAgent_Engine::cacheFilePath(), "<Config/>");
    const struct
    {
        const char *name;
        QByteArray unresolvable;
        bool opensPage;
    } cases[] = {
        {"template: next stream", entry("http://norule.invalid/a##%@", {{"ptag", "3"}}), false},
        {"page without failptag: next stream", entry("http://norule.invalid/a.html", {{"ptag", "3"}}), false},
        {"page with failptag 2: browser", entry("http://norule.invalid/a.html", {{"ptag", "3"}, {"failptag", "2"}}), true},
    };
    for (const auto &c : cases) {
        pager->onHandlePlayVideoRequest(channel("A", {c.unresolvable, entry("http://h/live.m3u8")}));
        if (c.opensPage) {
            EXPECT_EQ(browserAddress(detail->presentedViewController()), QUrl("http://norule.invalid/a.html")) << c.name;
            EXPECT_EQ(flow().retryTimes(), 1) << c.name;
            detail->dismissViewController(false);
            continue;
        }
        ASSERT_TRUE(waitForPlayer(flow(), "http://h/live.m3u8")) << c.name;
        EXPECT_EQ(flow().retryTimes(), 2) << c.name;
        EXPECT_FALSE(logged("ignored")) << c.name;
    }
}

// After a stop or an exhausted list no entry waits for the resolver: late answers change nothing.
TEST_F(PlayerPagerTest, LateResolverAnswersAreIgnored)
{
    const QVariantMap one = channel("A", {entry("http://h/live.m3u8")});
    for (const bool stopped : {true, false}) {
        pager->onHandlePlayVideoRequest(one);
        ASSERT_TRUE(waitForPlayer(flow(), "http://h/live.m3u8"));
        if (stopped)
            pager->stopVedioAll();
        else
            flow().moviePlayFail(); // the list is exhausted
        const int index = flow().retryTimes();
        const auto player = flow().vc();
        NotificationCenter &center = NotificationCenter::defaultCenter();
        center.post("OnPlayerVideo", QString("http://h/other.m3u8"));
        center.post("OnLoadWebPage", QString("http://h/page.html"));
        center.post("onLoadNextStream");
        MainQueue::runPending();
        EXPECT_EQ(flow().retryTimes(), index) << stopped;
        EXPECT_EQ(flow().vc(), player) << stopped;
        EXPECT_EQ(detail->presentedViewController(), nullptr) << stopped;
        EXPECT_TRUE(logged("ignored")) << stopped;
    }
}

TEST_F(PlayerPagerTest, ExhaustedListKeepsTheLastPlayerAndARefreshStartsAgain)
{
    pager->onHandlePlayVideoRequest(channel("A", {entry("http://h/a.m3u8"), entry("http://h/dead.m3u8")}));
    EXPECT_TRUE(loadingTipShown());
    ASSERT_TRUE(waitForPlayer(flow(), "http://h/a.m3u8"));
    flow().moviePlayFail();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        MainQueue::runPending();
        return flow().retryTimes() == 2 && tipShows(flow().tipViewWithText(), Bundle::localizedString("ConncetError"));
    }));
    const auto last = flow().vc();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->path(), "http://h/dead.m3u8");
    EXPECT_TRUE(last->view()->isDescendantOfView(pager->view()));
    EXPECT_FALSE(loadingTipShown());

    NotificationCenter::defaultCenter().post("Notification_RePlayForRefreshBtn_LiveVideo");
    ASSERT_TRUE(waitForPlayer(flow(), "http://h/a.m3u8"));
    EXPECT_EQ(flow().retryTimes(), 1);
}

// A new player takes over the full screen of the one it replaces; leaving full screen, the
// player goes on in the page.
TEST_F(PlayerPagerTest, FullScreenPassesToTheNextPlayerAndLeavingItKeepsPlaying)
{
    for (const bool fullscreen : {false, true}) {
        pager->onHandlePlayVideoRequest(channel("A", {entry("http://h/a.m3u8"), entry("http://h/b.m3u8")}));
        ASSERT_TRUE(waitForPlayer(flow(), "http://h/a.m3u8"));
        EXPECT_FALSE(flow().vc()->moviefullscreen());
        EXPECT_EQ(flow().vc()->view()->frame(), inPageFrame());
        flow().moviePreparedToPlay(); // the player tells its delegate
        if (fullscreen)
            flow().vc()->setFullscreen(true, false);
        flow().moviePlayFail();
        ASSERT_TRUE(waitForPlayer(flow(), "http://h/b.m3u8"));
        EXPECT_EQ(flow().vc()->moviefullscreen(), fullscreen);
        EXPECT_EQ(pager->childViewControllers().size(), 1u);
    }
    const auto player = flow().vc();
    player->setFullscreen(true, false);
    MainQueue::advance(1);
    player->setFullscreen(false, true);
    MainQueue::advance(2);
    EXPECT_EQ(flow().vc(), player);
    EXPECT_EQ(player->view()->superview(), pager->view());
    EXPECT_EQ(player->view()->frame(), inPageFrame());
    EXPECT_TRUE(player->playing());
}

TEST_F(PlayerPagerTest, InlineSystemPlayerStaysHiddenUntilPreparedAndIsNeverPresented)
{
    pager->onHandlePlayVideoRequest(channel("A", {entry("http://h/bad address", {{"ptag", "1"}})}));
    EXPECT_EQ(flow().inlinePlayer(), nullptr);
    EXPECT_EQ(flow().retryTimes(), 0); // no URL: nothing played, the index stays

    pager->onHandlePlayVideoRequest(channel("A", {entry("http://h/vod.mp4", {{"ptag", "1"}})}));
    MPMoviePlayerController *movie = flow().inlinePlayer();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(detail->presentedViewController(), nullptr);
    EXPECT_EQ(movie->view()->superview(), pager->view());
    EXPECT_TRUE(movie->view()->isHidden());
    EXPECT_TRUE(loadingTipShown());
    dynamic_cast<RecordingMoviePlaybackEngine *>(movie->engine())->firePrepared();
    MainQueue::advance(1);
    EXPECT_FALSE(movie->view()->isHidden());
    EXPECT_FALSE(loadingTipShown());

    // An address the URL class refuses still goes to the embedded player, which then fails.
    pager->onHandlePlayVideoRequest(channel("B", {entry("not an address")}));
    EXPECT_EQ(flow().retryTimes(), 1);
    ASSERT_NE(flow().vc(), nullptr);
    EXPECT_EQ(flow().vc()->path(), "not an address");
}

// Offline, the inline system player's last source fails: the page tells the user (5 s) and
// keeps what it shows; a page that fails to load tells the user over the browser.
TEST_F(PlayerPagerTest, TheLastFailureOfTheSystemPlayerOrAPageTellsTheUser)
{
    pager->onHandlePlayVideoRequest(channel("A", {entry("http://h/vod.mp4", {{"ptag", "1"}})}));
    MPMoviePlayerController *movie = flow().inlinePlayer();
    ASSERT_NE(movie, nullptr);
    dynamic_cast<RecordingMoviePlaybackEngine *>(movie->engine())->fireFailed("Could not open file");
    MainQueue::advance(1);
    EXPECT_TRUE(tipShows(flow().tipViewWithText(), Bundle::localizedString("ConncetError")));
    EXPECT_EQ(flow().tipViewWithText()->superview(), pager->view());
    EXPECT_EQ(pager->view()->subviews().last(), flow().tipViewWithText());
    EXPECT_FALSE(loadingTipShown());
    EXPECT_EQ(flow().retryTimes(), 1);
    MainQueue::advance(4.5);
    EXPECT_FALSE(tipShows(flow().tipViewWithText(), Bundle::localizedString("ConncetError")));

    pager->onHandlePlayVideoRequest(channel("B", {entry("http://h/page.html", {{"ptag", "2"}})}));
    WebBrowserViewController *browser = browserWhosePageFailed(detail->presentedViewController());
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(browser->failureTip(), nullptr);
    EXPECT_TRUE(tipShows(browser->failureTip(), Bundle::localizedString("ConncetError")));
}

// A channel whose only source fails, tapped again and again: in the page too, every tap ends as
// the first, with the user told.
TEST_F(PlayerPagerTest, EveryTapOnAChannelWhoseSourceFailsEndsAsTheFirst)
{
    const struct
    {
        const char *name;
        QByteArray entry;
        std::function<void()> fail;
        bool browser;
    } cases[] = {
        {"own player", entry("http://h/dead.m3u8"), [] {}, false},
        {"system player", entry("http://h/dead.mp4", {{"ptag", "1"}}),
         [this] { dynamic_cast<RecordingMoviePlaybackEngine *>(flow().inlinePlayer()->engine())->fireFailed("Could not open file"); },
         false},
        {"web page", entry("http://h/page.html", {{"ptag", "2"}}), [] {}, true},
    };
    for (const auto &c : cases) {
        for (int tap = 1; tap <= 3; ++tap) {
            const std::string trace = std::string(c.name) + ", tap " + std::to_string(tap);
            pager->onHandlePlayVideoRequest(channel("C", {c.entry}));
            c.fail();
            if (c.browser) {
                WebBrowserViewController *browser = browserWhosePageFailed(detail->presentedViewController());
                ASSERT_NE(browser, nullptr) << trace;
                EXPECT_TRUE(tipShows(browser->failureTip(), Bundle::localizedString("ConncetError"))) << trace;
                detail->dismissViewController(false); // the user leaves the page
            } else {
                EXPECT_TRUE(TestSupport::waitUntil([&] {
                    MainQueue::runPending();
                    return tipShows(flow().tipViewWithText(), Bundle::localizedString("ConncetError"));
                })) << trace;
                EXPECT_FALSE(loadingTipShown()) << trace;
            }
            MainQueue::advance(5);
        }
    }
}

// A resolved address is played with "&amp;" read as "&", in the player its entry names.
TEST_F(PlayerPagerTest, ResolvedAddressesPlayInThePage)
{
    LoopbackHttpServer server;
    server.route("GET", "/api/live", {.body = "{}", .delayMs = 3600 * 1000});
    installEngineRulesFor(server);
    const QString page = server.url("/live/1.html");

    pager->onHandlePlayVideoRequest(channel("A", {entry(page, {{"ptag", "3"}, {"subptag", "0"}})}));
    EXPECT_TRUE(flow().awaitsResolver());
    postResolverAnswer("OnPlayerVideo", QString("http://h/a.m3u8?x=1&amp;y=2"), page);
    EXPECT_TRUE(loadingTipShown()); // until the player is prepared
    ASSERT_TRUE(waitForPlayer(flow(), "http://h/a.m3u8?x=1&y=2"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { MainQueue::runPending(); return !loadingTipShown(); }));
    EXPECT_EQ(flow().retryTimes(), 1);

    pager->onHandlePlayVideoRequest(channel("B", {entry(page, {{"ptag", "3"}, {"subptag", "1"}})}));
    postResolverAnswer("OnPlayerVideo", QString("http://h/vod.mp4"), page);
    ASSERT_NE(flow().inlinePlayer(), nullptr);
    EXPECT_EQ(flow().inlinePlayer()->contentURL(), QUrl("http://h/vod.mp4"));
    EXPECT_EQ(flow().vc(), nullptr);
    EXPECT_EQ(detail->presentedViewController(), nullptr);
}

// Two channels whose entries both wait for the resolver: the first one's answer comes while the
// second waits for its own and is dropped; the second plays under its own name.
TEST_F(PlayerPagerTest, AnEarlierChannelsAnswerNeverActsOnTheWalkOfALaterOne)
{
    LoopbackHttpServer server;
    const QByteArray list = channelsResolvedLateAndLater(server);
    pager->onHandlePlayVideoRequest(ChannelListFixtures::channelNamed("A", list));
    pager->onHandlePlayVideoRequest(ChannelListFixtures::channelNamed("B", list));

    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("OnPlayerVideo ignored: it answers " + server.url("/page/a.html")); }));
    settle();
    EXPECT_EQ(flow().vc(), nullptr);
    EXPECT_TRUE(loadingTipShown());
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        MainQueue::runPending();
        return flow().vc() && flow().vc()->decoder();
    }, 20000));
    EXPECT_EQ(flow().vc()->path(), "http://h/b.m3u8");
    EXPECT_EQ(flow().vc()->titleString(), "B");
}
