// The tablet's three lists: what a row tap does in each mode, with or without the detail page,
// deletes while a search is active, the index titles and the first channel of guide mode.
#include "ChannelStore.h"
#include "DetailViewPage.h"
#include "FilePathHelper.h"
#include "LiveViewController.h"
#include "NetworkReachabilityAgent.h"
#include "StoredChannelsPage.h"
#include "TabletFixture.h"
#include "UIAlertView.h"

using namespace BrowseFixtures;

namespace {

// Drives the tablet list controllers through their own table and search methods, and checks what
// they leave in the channel stores, the search results and the posted notifications. A test fills
// the singleton stores and the configured groups first, builds a page, then taps, deletes or
// searches on it. Notifications are gathered in posts by name, so a test that counts them clears
// that map before each case. Stores, Appstate and reachability outlive a test, so setup and
// teardown reset them.
class TabletListsTest : public TabletTest
{
protected:
    void SetUp() override
    {
        TabletTest::SetUp();
        for (const char *name : {"onPlayVideo", "AddRecentSuccess", "Notification_selectItemByObject"})
            NotificationCenter::defaultCenter().addObserver(this, name, [this, name](const Notification &n) {
                posts[name] << n.object.toMap();
            });
        // The stores are singletons, so channels left by an earlier test would change row
        // positions here. The casts give the braced list one common element type.
        for (ChannelStore *store : {static_cast<ChannelStore *>(&FavChDataHelper::getInstance()),
                                    static_cast<ChannelStore *>(&RecentChDataHelper::getInstance()),
                                    static_cast<ChannelStore *>(&CustomChDataHelper::getInstance())})
            store->deleteAllObject();
        // Row {0, 0} is therefore 综合 as long as there are no user channels, and the tap test
        // relies on that.
        setGroups({{"央视", {channel("综合"), channel("新闻")}}});
    }
    void TearDown() override
    {
        // The observers capture this, so they go before the base teardown advances virtual time,
        // when late work could still post into posts.
        NotificationCenter::defaultCenter().removeObserver(this);
        // The tap table ends on a cellular case, so the source it installed would otherwise stay
        // in place for the next test.
        NetworkReachabilityAgent::installSource(std::make_unique<FixedReachability>(ReachabilitySource::Status::ViaWiFi));
        TabletTest::TearDown();
    }

    // Objects of each notification in posting order. A name that was not posted reads as an empty
    // list, so its count is 0.
    QMap<QString, QList<QVariantMap>> posts;
};

} // namespace

// Every list shows the channel in the detail page when there is one, and works without it.
TEST_F(TabletListsTest, RowTapsByListAndMode)
{
    // Guide is Appstate "0"; Play and Cellular both use "1" and differ only in the reachability
    // source.
    enum class Mode { Play, Guide, Cellular };
    enum class List { All, Favourites, Recents };
    const struct
    {
        List list;
        Mode mode;
        // Expected number of onPlayVideo and AddRecentSuccess posts for one tap. The second is 1
        // in Play mode even where the store itself stays without the channel.
        int plays, recentPosts;
        // Whether the list itself stores the tapped channel in the recents, leaving aside what a
        // detail page adds.
        bool becomesRecent;
    } cases[] = {
        {List::All, Mode::Play, 1, 1, false},        {List::All, Mode::Guide, 0, 1, true},
        {List::All, Mode::Cellular, 0, 0, false},    {List::Favourites, Mode::Play, 1, 1, false},
        {List::Favourites, Mode::Guide, 0, 1, true}, {List::Favourites, Mode::Cellular, 0, 0, false},
        {List::Recents, Mode::Play, 1, 1, false},    {List::Recents, Mode::Guide, 0, 0, false},
        {List::Recents, Mode::Cellular, 0, 0, false},
    };
    const QVariantMap tapped = channel("综合");
    for (const bool withDetailPage : {false, true}) {
        // One detail page serves every case of its pass, while the first pass hands the lists a
        // null one.
        const auto detail = withDetailPage ? DetailViewPage::initWithFrame(QRectF(0, 0, 703, 768)) : nullptr;
        for (const auto &c : cases) {
            const QString name = QString("list %1 mode %2 detail %3").arg(int(c.list)).arg(int(c.mode)).arg(withDetailPage);
            posts.clear();
            // Earlier cases may have recorded the channel. The Recents cases put it back below,
            // after posts was cleared, so the 0 posts expected for Recents in guide mode also show
            // that a direct add does not announce itself.
            RecentChDataHelper::getInstance().deleteAllObject();
            ConfigAgent::getInstance().Appstate = c.mode == Mode::Guide ? "0" : "1";
            NetworkReachabilityAgent::installSource(std::make_unique<FixedReachability>(
                c.mode == Mode::Cellular ? ReachabilitySource::Status::ViaWWAN : ReachabilitySource::Status::ViaWiFi));

            const auto all = LiveViewController::initWithFrame(QRectF(0, 64, 325, 704));
            std::shared_ptr<StoredChannelsPage> page;
            if (c.list == List::Favourites)
                page = std::make_shared<FavChPageController>(QRectF(0, 64, 320, 704));
            if (c.list == List::Recents)
                page = std::make_shared<RecentChPageController>(QRectF(0, 64, 320, 704));
            // The store is filled before loadCacheData, so that row {0, 0} exists when it is
            // tapped.
            if (page) {
                (c.list == List::Favourites ? static_cast<ChannelStore &>(FavChDataHelper::getInstance())
                                            : RecentChDataHelper::getInstance())
                    .AddChannelData(tapped);
                page->setDetailViewController(detail);
                page->loadCacheData();
                page->tableController()->didSelectRowAtIndexPath(page->tableController()->mainView(), {0, 0});
            } else {
                all->setDetailViewController(detail);
                all->updateSearchString(QString());
                all->didSelectRowAtIndexPath(all->mainTableView(), {0, 0});
            }
            EXPECT_EQ(posts.value("onPlayVideo").size(), c.plays) << qPrintable(name);
            EXPECT_EQ(posts.value("AddRecentSuccess").size(), c.recentPosts) << qPrintable(name);
            // A detail page that plays the channel records it in the recents too.
            const bool played = withDetailPage && c.plays > 0;
            // For Recents the channel was stored before the tap, so its presence would prove
            // nothing. For All in Play mode becomesRecent is false: without a detail page the
            // channel must be absent, with one played is true and it must be there.
            if (c.list != List::Recents)
                EXPECT_EQ(RecentChDataHelper::getInstance().isExist(tapped), c.becomesRecent || played) << qPrintable(name);
            // On cellular the tap ends in one alert instead of a play. It is dismissed below so
            // that the next case counts from zero.
            EXPECT_EQ(UIAlertView::visibleAlerts().size(), c.mode == Mode::Cellular ? 1 : 0) << qPrintable(name);
            for (UIAlertView *alert : UIAlertView::visibleAlerts())
                alert->dismissWithClickedButtonIndex(0, false);
            if (detail)
                EXPECT_EQ(detail->titleLable()->text(), "综合") << qPrintable(name);
            FavChDataHelper::getInstance().deleteAllObject();
        }
    }
}

// While a search shows part of a list, a delete removes the channel its row shows; the search
// goes on with the same text, and the favourites table's full list loses that very channel.
TEST_F(TabletListsTest, DeletesDuringASearchRemoveTheShownChannel)
{
    CustomChDataHelper &custom = CustomChDataHelper::getInstance();
    custom.AddChannelData(userChannel("Alpha", "http://h/a"));
    custom.AddChannelData(userChannel("Beta", "http://h/b"));
    const auto all = LiveViewController::initWithFrame(QRectF(0, 64, 325, 704));
    all->searchBar()->setText("bet");
    all->updateSearchString("bet");
    // Section 0 holds the user channels and "bet" matches Beta regardless of case. The delete
    // below goes by position, so the test stops here if another channel is in that row.
    ASSERT_EQ(all->sections().channelAt({0, 0}), userChannel("Beta", "http://h/b"));
    all->commitEditingStyle(all->mainTableView(), UITableViewCellEditingStyle::Delete, {0, 0});
    EXPECT_EQ(custom.dataSource, (QVariantList{userChannel("Alpha", "http://h/a")}));
    EXPECT_EQ(all->searchString(), "bet");
    // Alpha does not match "bet", so the section is empty only if the filter was applied again
    // after the delete.
    EXPECT_EQ(all->sections().numberOfRows(0), 0);

    FavChDataHelper &favourites = FavChDataHelper::getInstance();
    const QVariantMap a = channel("A台"), b = channel("B台"), c = channel("C台");
    for (const QVariantMap &ch : {a, b, c})
        favourites.AddChannelData(ch); // newest first: C, B, A
    FavChPageController page(QRectF(0, 64, 320, 704));
    page.loadCacheData();
    StoredChannelsTable *table = page.tableController();
    table->searchBar()->setText("b");
    table->updateSearchString("b");
    ASSERT_EQ(table->filterDataSource(), QVariantList{b});
    // Row 0 of the filtered list is B, but row 0 of the full list is C. Using the shown index on
    // the full list would remove C, so the result C, A proves the row was mapped to its channel.
    table->commitEditingStyle(table->mainView(), UITableViewCellEditingStyle::Delete, {0, 0});
    EXPECT_EQ(table->dataSource(), (QVariantList{c, a}));
    EXPECT_EQ(favourites.dataSource, (QVariantList{c, a}));
    EXPECT_TRUE(table->filterDataSource().isEmpty());
    // Cancelling brings back the full list, which must not revive B.
    table->searchBarCancelButtonClicked(table->searchBar());
    EXPECT_EQ(table->filterDataSource(), (QVariantList{c, a}));
}

TEST_F(TabletListsTest, IndexTitlesKeepTheFirstTwentyFour)
{
    QList<QPair<QString, QVariantList>> groups;
    // Thirty groups exceed the limit of 24 by six, so the cut is visible.
    for (int i = 0; i < 30; ++i)
        groups.append({QString("G%1").arg(i), {channel(QString("C%1").arg(i))}});
    setGroups(groups);
    const QStringList titles = ConfigAgent::getInstance().indexTitleArray;
    for (const bool userChannels : {false, true}) {
        // The user channel stays in the store once added, which is why the round without it has to
        // come first.
        if (userChannels)
            CustomChDataHelper::getInstance().AddChannelData(userChannel("Mine", "http://h/m"));
        const auto all = LiveViewController::initWithFrame(QRectF(0, 64, 325, 704));
        all->updateSearchString(QString());
        // The Custom title takes one of the 24 places, leaving 23 for groups: G0 to G22 instead of
        // G0 to G23 if the titles follow the group names.
        const QStringList expected = userChannels ? QStringList{Bundle::localizedString("Custom")} + titles.mid(0, 23)
                                                  : titles.mid(0, 24);
        EXPECT_EQ(all->sectionIndexTitlesForTableView(all->mainTableView()), expected) << userChannels;
    }
}

// Guide mode announces the first channel, when there is one, for the detail page's guide.
TEST_F(TabletListsTest, FirstChannelOfGuideMode)
{
    TestSupport::writeFile(FilePathHelper::getInstance().getAPPCachePath() + "/channelslist.xml", "<tv/>");
    const struct
    {
        QString appstate;
        QVariantList firstGroup;
        // Exact objects expected, in order: one channel in guide mode, nothing for an empty group,
        // and nothing with Appstate "1" even though a channel exists.
        QList<QVariantMap> announced;
    } cases[] = {
        {"0", {channel("综合")}, {channel("综合")}},
        {"0", {}, {}},
        {"1", {channel("综合")}, {}},
    };
    for (const auto &c : cases) {
        posts.clear();
        ConfigAgent::getInstance().Appstate = c.appstate;
        setGroups({{"央视", c.firstGroup}});
        // Building the page is the only trigger, so Appstate and the groups must be set before it.
        // The check follows directly, without running the queue.
        const auto all = LiveViewController::initWithFrame(QRectF(0, 64, 325, 704));
        EXPECT_EQ(posts.value("Notification_selectItemByObject"), c.announced) << qPrintable(c.appstate);
    }
}
