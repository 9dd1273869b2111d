// The phone favourites and recents pages with their tables, driven by taps and swipes on
// virtual time: what each lists and when it reads its store again, deletes, plays and refusals.
#include "../FlowTestSupport.h"
#include "ChannelRowCell.h"
#include "MenuNavigationController.h"
#include "NetworkReachabilityAgent.h"
#include "PlayBlockHelper.h"
#include "PlayListTableViewController.h"
#include "StoredChannelsPage_iphone.h"
#include "UIAlertView.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "UINavigationController.h"

using namespace BrowseFixtures;

namespace {

// navigation() uses the value as an index into its two-element array, so Favourites must stay 0
// and Recents 1. The helpers below test for Favourites and take anything else as Recents, so a
// third kind would need a branch in each of them.
enum class Kind { Favourites, Recents };

const char *kindName(Kind kind)
{
    return kind == Kind::Favourites ? "favourites" : "recents";
}

// Both pages exist from construction on, but a page lists nothing until show() makes it the
// window's root. The tests change the stores directly and then look at the table, the flow and the
// notifications, so a test has to post the page's reload request before it can expect a store
// change in the rows.
class StoredChannelsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UIApplication::setIdleInhibitor([](bool) {});
        // Each player gets a scripted decoder, which waitForPlayer() looks for as the sign that
        // playback has really begun.
        VqMovieViewController::setDecoderFactory([] { return std::make_shared<ScriptedDecoder>(); });
        Log::setSink([this](const QString &line) { logLines << line; });
        // With "1" a tapped row plays its channel. The guide test sets "0" before its taps, and
        // the same tap then opens the guide.
        ConfigAgent::getInstance().Appstate = "1";
        onConnection(ReachabilitySource::Status::ViaWiFi);
        window.makeKeyAndVisible();
        // The recents page reloads on this same notification, so the count tells how often it was
        // asked to do so.
        NotificationCenter::defaultCenter().addObserver(this, "AddRecentSuccess", [this](const Notification &) {
            ++recentPosts;
        });
    }
    void TearDown() override
    {
        // The observer and the log sink both capture this fixture, so they have to go before it is
        // destroyed.
        NotificationCenter::defaultCenter().removeObserver(this);
        // Players are stopped while the window, the pages and the decoder factory are all still in
        // place.
        for (const auto &page : {favourites, recents})
            page->flow().stopVedioAll();
        VqMovieViewController::setDecoderFactory({});
        Log::setSink({});
    }

    // May be called again in the middle of a test: the next tap is then judged by the new
    // connection.
    static void onConnection(ReachabilitySource::Status status)
    {
        NetworkReachabilityAgent::installSource(std::make_unique<FixedReachability>(status));
    }
    // The stores are singletons, so the test and the pages work on the same data. They hold it
    // beyond a single loop round, which is why several tests empty or refill them between cases.
    static ChannelStore &store(Kind kind)
    {
        if (kind == Kind::Favourites)
            return FavChDataHelper::getInstance();
        return RecentChDataHelper::getInstance();
    }
    // Fills the store, newest first.
    static void fill(Kind kind, const QVariantList &channels)
    {
        // AddChannelData puts the new channel first, so the list is added from its end: for
        // {kMine, kNews} kNews goes in first and kMine lands above it. Adding a channel that is
        // already stored moves it to the top and makes no second entry.
        for (auto it = channels.crbegin(); it != channels.crend(); ++it)
            store(kind).AddChannelData(it->toMap());
    }
    StoredChannelsPage_iphone &page(Kind kind) const { return kind == Kind::Favourites ? *favourites : *recents; }
    UITableView *table(Kind kind) const { return page(kind).tableController().mainView(); }

    // The side menu makes each page once, in its navigation controller, and shows one of them
    // at a time as the drawer's centre.
    UIViewController::Ptr navigation(Kind kind)
    {
        // A reference into the array, so the controller made on the first call is kept there. A
        // second one would wrap a page that already has its navigation controller.
        auto &made = navigations[int(kind)];
        if (!made)
            made = std::make_shared<MenuNavigationController>(
                kind == Kind::Favourites ? UIViewController::Ptr(favourites) : UIViewController::Ptr(recents));
        return made;
    }
    void show(Kind kind) { window.setRootViewController(navigation(kind)); }
    // Reads the labels of the cells and not the table's data source, so it checks what a user
    // would see, in that order.
    QStringList rowNames(Kind kind) const
    {
        QStringList names;
        for (int row = 0; row < table(kind)->numberOfRowsInSection(0); ++row)
            names << static_cast<ChannelRowCell *>(table(kind)->cellForRowAtIndexPath({0, row}))->nameLabel()->text();
        return names;
    }
    // In the table's bounds, which scroll with its content.
    QPointF rowCenter(Kind kind, int row) const { return table(kind)->rectForRowAtIndexPath({0, row}).center(); }
    void tapRow(Kind kind, int row) { UIDriver::tap(table(kind), rowCenter(kind, row)); }
    void swipeDelete(Kind kind, int row)
    {
        // A drag of 120 to the left, at the height of the row, uncovers the row's delete button.
        UIDriver::drag(table(kind), rowCenter(kind, row), rowCenter(kind, row) - QPointF(120, 0));
        pressDelete(kind, row);
    }
    // Serves the swipe and the edit mode alike, since both end in a visible button with the
    // localized title. A hidden button is passed over, and when none is found the test is marked
    // failed but runs on.
    void pressDelete(Kind kind, int row)
    {
        for (UIButton *button : table(kind)->cellForRowAtIndexPath({0, row})->findChildren<UIButton *>())
            if (!button->isHidden() && button->currentTitle() == Bundle::localizedString("Delete")) {
                UIDriver::tap(button);
                return;
            }
        ADD_FAILURE() << "no delete button on row " << row;
    }
    // Polls for at most five seconds and runs the main queue each time, because under virtual time
    // the queued steps of a play request need that push. The address is compared as well, so a
    // player still on another stream does not count.
    bool waitForPlayer(Kind kind, const QString &address) const
    {
        return TestSupport::waitUntil([&] {
            MainQueue::runPending();
            const auto player = page(kind).flow().vc();
            return player && player->path() == address && player->decoder();
        }, 5000);
    }
    // The tip has to be visible by both its hidden flag and its alpha before its text is compared.
    bool tipShows(Kind kind, const QString &key) const
    {
        TipViewWithText *tip = page(kind).flow().tipViewWithText();
        return !tip->isHidden() && tip->alpha() > 0 && tip->loadingText()->text() == Bundle::localizedString(key);
    }
    // Gives the guide only when it is the top screen of a presented navigation controller, and
    // nullptr when nothing or something else is presented. Callers that need the guide's channel
    // cast the result back.
    UIViewController *presentedGuide(Kind kind) const
    {
        auto *navigation = dynamic_cast<UINavigationController *>(page(kind).navigationController()->presentedViewController());
        return navigation ? dynamic_cast<PlayListTableViewController *>(navigation->topViewController()) : nullptr;
    }

    // Declared first so that the window and the pages are built on virtual time and destroyed
    // before it ends.
    VirtualTimeScope virtualTime;
    UIWindow window;
    StoredChannelsPage_iphone::Ptr favourites = FavChPageController_iphone::initWithFrame(QRectF(0, 0, 375, 667));
    StoredChannelsPage_iphone::Ptr recents = RecentChPageController_iphone::initWithFrame(QRectF(0, 0, 375, 667));
    UIViewController::Ptr navigations[2];
    int recentPosts = 0;
    QStringList logLines;
};

const QVariantMap kNews = channel("新闻频道", {entry("http://h/news.m3u8", {{"s", "源一"}})}, {{"l", "news"}});
const QVariantMap kSports = channel("体育频道", {entry("http://h/sports.m3u8")});
const QVariantMap kMine = userChannel("我的频道", "http://h/mine.m3u8");

} // namespace

// The store is filled after the page was built, so the rows seen after show() prove that the first
// appearance reads it. Each kind is then sent the other's request, which must change nothing,
// before its own.
TEST_F(StoredChannelsPageTest, ListsItsStoreFromTheFirstAppearanceAndReloadsOnlyOnItsRequest)
{
    const struct
    {
        Kind kind;
        QString reloadRequest;
        QString otherRequest;
    } cases[] = {
        {Kind::Favourites, "AddFavoriteSuccess", "AddRecentSuccess"},
        {Kind::Recents, "AddRecentSuccess", "AddFavoriteSuccess"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        EXPECT_EQ(table(c.kind)->numberOfRowsInSection(0), 0);
        fill(c.kind, {kMine, kNews});
        show(c.kind);
        EXPECT_TRUE(page(c.kind).isInit());
        EXPECT_EQ(rowNames(c.kind), (QStringList{"我的频道", "新闻频道"}));
        EXPECT_EQ(page(c.kind).title(), Bundle::localizedString(c.kind == Kind::Favourites ? "MY_FAVORITES" : "HISTORICAL_RECORDS"));

        // A change to the store shows after the page's own request, also while it is hidden.
        store(c.kind).AddChannelData(kSports);
        NotificationCenter::defaultCenter().post(c.otherRequest);
        // The store holds three channels by now, but the table keeps its two rows: neither the
        // change itself nor the other page's request makes it read again.
        EXPECT_EQ(table(c.kind)->numberOfRowsInSection(0), 2);
        // Another screen takes the window, so the page is off screen when its own request arrives.
        window.setRootViewController(std::make_shared<FlowScreen>());
        NotificationCenter::defaultCenter().post(c.reloadRequest);
        EXPECT_EQ(rowNames(c.kind), (QStringList{"体育频道", "我的频道", "新闻频道"}));
    }
}

// The full list loses the deleted channel by value: a delete never takes a second entry with it,
// and the table keeps what the store keeps.
TEST_F(StoredChannelsPageTest, DeletingARowTakesThatChannelFromTableAndStore)
{
    for (Kind kind : {Kind::Favourites, Kind::Recents}) {
        SCOPED_TRACE(kindName(kind));
        fill(kind, {kNews, kSports, kMine});
        show(kind);
        // Row 1 is kSports, which leaves kNews and kMine with their order unchanged.
        swipeDelete(kind, 1);
        EXPECT_EQ(rowNames(kind), (QStringList{"新闻频道", "我的频道"}));
        EXPECT_EQ(page(kind).tableController().dataSource(), (QVariantList{kNews, kMine}));
        // Clearing the list in memory and calling Update() brings back what was saved, so the next
        // check shows that the delete reached the saved data and not just the list in memory.
        store(kind).dataSource.clear();
        store(kind).Update();
        EXPECT_EQ(store(kind).dataSource, (QVariantList{kNews, kMine}));

        // In edit mode every row offers the delete; a channel the store lost meanwhile still
        // leaves the table.
        store(kind).deleteAllObject();
        // No reload request has been posted since the store was emptied, so the table still shows
        // kNews and kMine here.
        page(kind).navigationItem().rightBarButtonItem()->trigger();
        EXPECT_TRUE(table(kind)->isEditing());
        // The point near the left edge hits the row's edit control, which brings out the delete
        // button that pressDelete() then looks for.
        UIDriver::tap(table(kind), QPointF(15, rowCenter(kind, 0).y()));
        pressDelete(kind, 0);
        EXPECT_EQ(rowNames(kind), QStringList{"我的频道"});
        // The same call that enters edit mode also leaves it.
        page(kind).editTable();
        EXPECT_FALSE(table(kind)->isEditing());
        store(kind).deleteAllObject();
    }
}

// The favourites page moves a played channel to the top of the recents and tells the recents
// page; the recents page plays without touching its own order. Neither labels the player.
TEST_F(StoredChannelsPageTest, TapPlaysTheChannelAndRecordsItAsThePageTells)
{
    // The cases run in order on shared stores, and both recentsAfter and posts build on the case
    // before. Recents begin as {kSports}; playing kNews gives {kNews, kSports}, playing kMine
    // gives {kMine, kNews, kSports}. The play from the recents page posts nothing, so the count
    // stays at 2.
    const struct
    {
        Kind kind;
        QVariantMap tapped;
        QString address;
        QVariantList recentsAfter;
        int posts;
    } cases[] = {
        {Kind::Favourites, kNews, "http://h/news.m3u8", {kNews, kSports}, 1},
        {Kind::Favourites, kMine, "http://h/mine.m3u8", {kMine, kNews, kSports}, 2},
        {Kind::Recents, kNews, "http://h/news.m3u8", {kMine, kNews, kSports}, 2},
    };
    fill(Kind::Recents, {kSports});
    fill(Kind::Favourites, {kNews, kMine});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString() + " from the " + kindName(c.kind));
        // kNews has to stand below the top here: tapped at row 1, it would change the order if the
        // recents page recorded its own plays.
        if (c.kind == Kind::Recents)
            fill(Kind::Recents, {kMine, kNews, kSports});
        show(c.kind);
        // The table lists the store in the store's order, so an index in one is a row in the
        // other.
        tapRow(c.kind, int(store(c.kind).dataSource.indexOf(c.tapped)));
        ASSERT_TRUE(waitForPlayer(c.kind, c.address));
        const auto player = page(c.kind).flow().vc();
        EXPECT_TRUE(player->titleString().isEmpty());
        EXPECT_TRUE(player->sourceString().isEmpty());
        EXPECT_EQ(RecentChDataHelper::getInstance().dataSource, c.recentsAfter);
        EXPECT_EQ(recentPosts, c.posts);
        page(c.kind).flow().stopVedioAll();
    }
    // The recents page heard of the plays from the favourites page and lists them first.
    EXPECT_EQ(rowNames(Kind::Recents), (QStringList{"我的频道", "新闻频道", "体育频道"}));
}

TEST_F(StoredChannelsPageTest, GuideModeOpensTheGuideUnlessTheConnectionIsRefused)
{
    // From here on a tap opens the guide instead of starting a player.
    ConfigAgent::getInstance().Appstate = "0";
    fill(Kind::Favourites, {kNews});
    fill(Kind::Recents, {kSports, kNews});
    // True only when the guide is presented for kNews and no player was made, so the row passed in
    // must be the one that holds kNews. It also dismisses the guide, which leaves the page free to
    // present the next one.
    const auto opensGuideFor = [&](Kind kind, int row) {
        show(kind);
        tapRow(kind, row);
        const auto *guide = dynamic_cast<PlayListTableViewController *>(presentedGuide(kind));
        const bool opened = guide && guide->targetDic() == kNews && !page(kind).flow().vc();
        if (guide)
            page(kind).navigationController()->dismissViewController(false);
        MainQueue::advance(1);
        return opened;
    };

    // The recents page records the channel but tells nobody, itself included.
    EXPECT_TRUE(opensGuideFor(Kind::Recents, 1));
    EXPECT_EQ(RecentChDataHelper::getInstance().dataSource, (QVariantList{kNews, kSports}));
    // The store already has kNews on top, while the rows keep the order of their last load because
    // no reload request was posted.
    EXPECT_EQ(rowNames(Kind::Recents), (QStringList{"体育频道", "新闻频道"}));
    EXPECT_EQ(recentPosts, 0);

    EXPECT_TRUE(opensGuideFor(Kind::Favourites, 0));
    EXPECT_EQ(recentPosts, 1);
    // This time the play was announced, so the recents table has caught up with its store although
    // the favourites page is the one on screen.
    EXPECT_EQ(rowNames(Kind::Recents), (QStringList{"新闻频道", "体育频道"}));

    // On a cellular connection the list does not allow, the tap opens nothing.
    onConnection(ReachabilitySource::Status::ViaWWAN);
    EXPECT_FALSE(opensGuideFor(Kind::Favourites, 0));
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(UIAlertView::visibleAlerts().first()->message(), Bundle::localizedString("NotSupport_cellular_network"));
    // The alert is closed here so that it does not stay among the visible alerts.
    UIAlertView::visibleAlerts().first()->dismissWithClickedButtonIndex(0, false);
    // The refused tap was not recorded either, so the count is still that of the earlier
    // favourites tap.
    EXPECT_EQ(recentPosts, 1);
}

// Only a cellular connection without supportNotWifi stops a tap. Having no connection at all does
// not: the request is still posted and no alert appears.
TEST_F(StoredChannelsPageTest, CellularRuleDecidesWhetherATapIsPosted)
{
    const struct
    {
        ReachabilitySource::Status connection;
        bool supportNotWifi;
        bool posted;
    } cases[] = {
        {ReachabilitySource::Status::ViaWWAN, false, false},
        {ReachabilitySource::Status::ViaWWAN, true, true},
        {ReachabilitySource::Status::NotReachable, false, true},
        {ReachabilitySource::Status::ViaWiFi, false, true},
    };
    fill(Kind::Favourites, {kMine});
    show(Kind::Favourites);
    QVariantList requests;
    // The test listens beside the page, so each posted tap also starts the page's flow, which is
    // stopped at the end of the round. The observer is keyed by the address of a local list and
    // must be removed before that list goes away.
    NotificationCenter::defaultCenter().addObserver(&requests, "playvideo_fav", [&](const Notification &n) { requests << n.object; });
    for (const auto &c : cases) {
        onConnection(c.connection);
        ConfigAgent::getInstance().supportNotWifi = c.supportNotWifi;
        requests.clear();
        tapRow(Kind::Favourites, 0);
        // Comparing whole lists also catches a request that is posted twice.
        EXPECT_EQ(requests, c.posted ? QVariantList{kMine} : QVariantList()) << int(c.connection) << c.supportNotWifi;
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), c.posted ? 0 : 1);
        // An alert left open would be counted again in the next round.
        for (UIAlertView *alert : UIAlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        page(Kind::Favourites).flow().stopVedioAll();
    }
    NotificationCenter::defaultCenter().removeObserver(&requests);
    // The config agent is a singleton, so the flag would otherwise carry over into later tests.
    ConfigAgent::getInstance().supportNotWifi = false;
}

// A refused tap leaves the list of what plays; the next failure or the pause watchdog's refresh
// restarts that list and never the refused channel.
TEST_F(StoredChannelsPageTest, RefusedChannelNeverPlaysThroughTheNextRefreshOrFailure)
{
    // Noon lies between the 00:00 and 23:59 of the second case, and its week list names all seven
    // days, so that channel is blocked at this fixed time.
    PlayBlockHelper::sharedClient().setClock([] { return QDateTime::fromString("2026-12-17T12:00:00+08:00", Qt::ISODate); });
    // Two entries, so that a failure of the first has another address of the same channel to move
    // on to.
    const QVariantMap playing = channel("正在播放", {entry("http://h/playing.m3u8"), entry("http://h/playing-2.m3u8")});
    const struct
    {
        QVariantMap refused;
        QString tip;
        // The flow's counter right after the refusal: 0 after the geo block, kStoppedIndex after
        // the time block. The refresh must bring back the playing list from either value.
        int retryTimes;
    } cases[] = {
        // No location is known yet: a channel with a geo block stays blocked.
        {channel("境外", {entry("http://h/refused.m3u8")}, {{"geo", "31"}}), "GEO_Block", 0},
        {channel("深夜", {entry("http://h/refused.m3u8")}, {{"week", "1,2,3,4,5,6,7"}, {"bbtime", "00:00"}, {"betime", "23:59"}}),
         "Time_Block", PlayRequestFlow::kStoppedIndex},
    };
    show(Kind::Favourites);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tip.toStdString());
        // The store is cut down to the one playable channel and the table told to reload, so row 0
        // is that channel in both rounds.
        store(Kind::Favourites).deleteAllObject();
        fill(Kind::Favourites, {playing});
        NotificationCenter::defaultCenter().post("AddFavoriteSuccess");
        tapRow(Kind::Favourites, 0);
        ASSERT_TRUE(waitForPlayer(Kind::Favourites, "http://h/playing.m3u8"));
        // Taken after the tap, because playing that channel from the favourites posts once itself.
        const int posts = recentPosts;

        // The player covers the list: the request comes as the table would post it.
        NotificationCenter::defaultCenter().post("playvideo_fav", c.refused);
        PlayRequestFlow &flow = page(Kind::Favourites).flow();
        EXPECT_TRUE(tipShows(Kind::Favourites, c.tip));
        EXPECT_EQ(flow.retryTimes(), c.retryTimes);
        // The flow still holds both entries of the playing channel, so the refused address never
        // entered its list.
        EXPECT_EQ(flow.streamURLArray(), playing["Children"].toList());
        EXPECT_FALSE(RecentChDataHelper::getInstance().isExist(c.refused));
        EXPECT_EQ(recentPosts, posts);

        NotificationCenter::defaultCenter().post("Notification_RePlayForRefreshBtn_LiveVideo");
        EXPECT_TRUE(waitForPlayer(Kind::Favourites, "http://h/playing.m3u8"));
        // The refresh began again at the first entry, so one failure leads to the second,
        // playing-2.
        flow.moviePlayFail();
        EXPECT_TRUE(waitForPlayer(Kind::Favourites, "http://h/playing-2.m3u8"));
        flow.stopVedioAll();
    }
}

// Each page answers its own guide button and play request, and not the all-channels screen's
// guide request, the block re-check or the local video's refresh.
TEST_F(StoredChannelsPageTest, PagesAnswerOnlyTheirOwnRequests)
{
    // The first two notifications each belong to one page. The third must open nothing on either,
    // although both pages are on screen to receive it.
    const struct
    {
        QString notification;
        bool favouritesOpensGuide;
        bool recentsOpensGuide;
    } cases[] = {
        {"TOplaylistPage_FavPage", true, false},
        {"TOplaylistPage_RecentPage", false, true},
        {"TOplaylistPage", false, false},
    };
    // Both pages stand in windows, as if both were shown.
    show(Kind::Favourites);
    // A window shows one root at a time, so the recents page needs a second window to be on screen
    // together with the favourites.
    UIWindow second;
    second.makeKeyAndVisible();
    second.setRootViewController(navigation(Kind::Recents));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notification.toStdString());
        NotificationCenter::defaultCenter().post(c.notification, kNews);
        EXPECT_EQ(presentedGuide(Kind::Favourites) != nullptr, c.favouritesOpensGuide);
        EXPECT_EQ(presentedGuide(Kind::Recents) != nullptr, c.recentsOpensGuide);
        // A guide left open would make the next case see a presented guide that its own
        // notification did not open.
        for (Kind kind : {Kind::Favourites, Kind::Recents})
            if (page(kind).navigationController()->presentedViewController())
                page(kind).navigationController()->dismissViewController(false);
        MainQueue::advance(1);
    }

    // Only the recents flow may get a player from this request; the favourites flow must still
    // have none.
    NotificationCenter::defaultCenter().post("playvideo_rec", kSports);
    EXPECT_TRUE(waitForPlayer(Kind::Recents, "http://h/sports.m3u8"));
    EXPECT_EQ(favourites->flow().vc(), nullptr);
    NotificationCenter::defaultCenter().post("Notification_RePlayForRefreshBtn_LocalVideo");
    EXPECT_EQ(recents->flow().retryTimes(), 1);
}
