// The tablet's window: the split view that the tablet application builds, its master pane with
// the three lists, the detail page beside it (landscape) or the master in a popover (portrait),
// and a tap in the master list that plays a loopback stream inside the detail page with the
// real decoder.
#include "AppDelegate_main.h"
#include "AppTestSupport.h"
#include "Bundle.h"
#include "ChannelListFixtures.h"
#include "ChannelRowCell.h"
#include "ChannelStore.h"
#include "ConfigAgent.h"
#include "DetailViewPage.h"
#include "Device.h"
#include "FilePathHelper.h"
#include "LayoutChecks.h"
#include "LiveViewController.h"
#include "LoopbackHttpServer.h"
#include "LoopbackMediaServer.h"
#include "MainQueue.h"
#include "MasterViewController.h"
#include "MediaFixtures.h"
#include "MenuNavigationController.h"
#include "PlayerPager.h"
#include "PropertyList.h"
#include "ScreenChecks.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "StoredChannelsPage.h"
#include "TabletAppFixture.h"
#include "TestSupport.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UISegmentedControl.h"
#include "UIDriver.h"
#include "UIPopoverController.h"
#include "UIWindow.h"
#include "UserDefaults.h"
#include "VqMovieViewController.h"
#include "XInput.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

using AppTestSupport::demoList;

class TabletSplitViewTest : public TabletAppFixture
{
};

bool shown(UIViewController *screen)
{
    return !screen->view()->isHidden();
}

// Every mirror at `mirror`, which serves `list`.
void serveList(LoopbackHttpServer &mirror, const QByteArray &list)
{
    mirror.route("GET", "/list.xml", {.body = list});
    for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        Settings::set(name, mirror.url("/list.xml"));
}

// Whether the row's star shows filled on the screen: the filled star paints a good part of its
// square in gold, the empty one none.
bool starFilledOnScreen(ChannelRowCell *row)
{
    QWidget *window = row->window();
    const QImage seen = ScreenChecks::composedImage(window);
    const QRect star = ScreenChecks::drawnRect(row->collectBtn()).translated(row->collectBtn()->mapTo(window, QPoint())).toAlignedRect();
    int gold = 0;
    for (int y = star.top(); y <= star.bottom(); ++y)
        for (int x = star.left(); x <= star.right(); ++x) {
            const QColor c = seen.pixelColor(x, y);
            gold += c.red() > 200 && c.green() > 130 && c.blue() < 90 ? 1 : 0;
        }
    return gold * 20 >= star.width() * star.height();
}

// A click through the X server on segment `index` of three.
bool clickSegment(UISegmentedControl *segments, int index)
{
    const QRect whole(segments->mapToGlobal(QPoint()), segments->size());
    return XInput::click(QPoint(whole.left() + whole.width() * (2 * index + 1) / 6, whole.center().y()));
}

} // namespace

TEST_F(TabletSplitViewTest, MasterPaneHoldsTheThreeListsAndHandsThemTheDetailPage)
{
    const auto pane = std::make_shared<MasterViewController>(QRectF(0, 0, 320, 1024));
    EXPECT_EQ(pane->recentChPageController()->view()->frame(), QRectF(0, 64, 320, 960));
    EXPECT_EQ(pane->favChPageController()->view()->frame(), QRectF(0, 64, 320, 960));
    EXPECT_EQ(pane->liveViewController()->view()->frame(), QRectF(0, 64, 325, 960));
    EXPECT_EQ(pane->costomSegmentControl()->frame().size(), QSizeF(260, 35));
    EXPECT_EQ(pane->preferredContentSize(), QSizeF(320, 748));
    const QRectF list = pane->liveViewController()->view()->bounds();
    EXPECT_EQ(pane->liveViewController()->searchBar()->frame(), QRectF(0, 0, 325, 44));
    EXPECT_EQ(pane->liveViewController()->mainTableView()->frame(), QRectF(0, 44, 325, list.height() - 44));
    EXPECT_EQ(pane->favChPageController()->tableController()->mainView()->frame(), QRectF(0, 44, 320, 960 - 44));

    launch();
    // The lists receive the detail page at the pane's appearance, not before.
    EXPECT_EQ(master->liveViewController()->detailViewController(), detail);
    EXPECT_EQ(master->favChPageController()->detailViewController(), detail);
    EXPECT_EQ(master->recentChPageController()->detailViewController(), detail);
    EXPECT_EQ(master->costomSegmentControl()->selectedSegmentIndex(), 0);
    EXPECT_TRUE(shown(master->liveViewController()));
    EXPECT_FALSE(shown(master->favChPageController()));

    // Switching only hides and shows: the lists keep their state.
    master->liveViewController()->searchBar()->setText("新闻");
    master->costomSegmentControl()->tapSegment(2);
    EXPECT_TRUE(shown(master->recentChPageController()));
    EXPECT_FALSE(shown(master->liveViewController()));
    master->costomSegmentControl()->tapSegment(0);
    EXPECT_EQ(master->liveViewController()->searchBar()->text(), "新闻");
}

// The configured first segment, once; one out of range selects nothing and changes nothing.
TEST_F(TabletSplitViewTest, ConfiguredFirstSegment)
{
    const struct
    {
        int segIndex;
        int selected;
        bool live, favourites, recents;
    } cases[] = {{0, 0, true, false, false}, {2, 2, false, false, true}, {7, UISegmentedControl::NoSegment, true, true, true}};
    for (const auto &c : cases) {
        ConfigAgent::getInstance().segIndex = c.segIndex;
        const auto pane = std::make_shared<MasterViewController>(QRectF(0, 0, 320, 1024));
        pane->beginAppearanceTransition(true, false);
        pane->endAppearanceTransition();
        EXPECT_EQ(pane->costomSegmentControl()->selectedSegmentIndex(), c.selected) << c.segIndex;
        EXPECT_EQ(shown(pane->liveViewController()), c.live) << c.segIndex;
        EXPECT_EQ(shown(pane->favChPageController()), c.favourites) << c.segIndex;
        EXPECT_EQ(shown(pane->recentChPageController()), c.recents) << c.segIndex;

        // A later appearance leaves the user's choice alone.
        pane->costomSegmentControl()->tapSegment(1);
        pane->beginAppearanceTransition(false, false);
        pane->endAppearanceTransition();
        pane->beginAppearanceTransition(true, false);
        pane->endAppearanceTransition();
        EXPECT_EQ(pane->costomSegmentControl()->selectedSegmentIndex(), 1) << c.segIndex;
    }
    ConfigAgent::getInstance().segIndex = 0;
}

// Landscape: master and detail side by side. Portrait: the master leaves for a popover behind a
// button in the title bar, which the next landscape layout takes away.
TEST_F(TabletSplitViewTest, MasterBesideTheDetailOrInAPopover)
{
    LoopbackHttpServer mirror;
    serveList(mirror, demoList(mirror.url(""), mirror.url("/none.m3u8")));
    CustomChDataHelper::getInstance().AddChannelData({{"name", "我的频道"}, {"url", "http://127.0.0.1:1/mine.m3u8"}});
    launch();
    UIWindow *window = application.window();
    ASSERT_TRUE(window->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    LiveViewController *list = master->liveViewController();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->mainTableView()->numberOfSections() >= 3; }, 10000));
    detail->fillShowItemDataSource(list->sections().channelAt({1, 0}));
    const auto playerFrame = [&] { return QRectF(5, 69, detail->view()->frame().width() - 10, PlayerPager::kPlayerHeight); };
    EXPECT_TRUE(TestSupport::waitUntil([&] { return detail->playerPagerView()->view()->frame() == playerFrame(); }));
    EXPECT_TRUE(splitView->isMasterShown());
    EXPECT_EQ(detail->toolbar()->viewWithTag(DetailViewPage::kMasterButtonTag), nullptr);
    EXPECT_EQ(detail->playerPagerView()->view()->frame(), playerFrame());
    EXPECT_TRUE(ScreenShot::save(window, "tablet-split-landscape"));

    ASSERT_TRUE(window->rotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_FALSE(splitView->isMasterShown());
    auto *button = static_cast<UIButton *>(detail->toolbar()->viewWithTag(DetailViewPage::kMasterButtonTag));
    ASSERT_NE(button, nullptr);
    // The button lies wholly in the title bar, as big as it was meant to be.
    EXPECT_EQ(button->frame().size(), QSizeF(53, 53));
    EXPECT_TRUE(LayoutChecks::notCovered(button));
    UIDriver::tap(button);
    ASSERT_NE(detail->popoverController(), nullptr);
    EXPECT_TRUE(detail->popoverController()->isPopoverVisible());
    TestSupport::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(ScreenShot::save(window, "tablet-split-portrait-popover"));

    ASSERT_TRUE(window->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeRight));
    EXPECT_EQ(detail->popoverController(), nullptr);
    EXPECT_EQ(detail->toolbar()->viewWithTag(DetailViewPage::kMasterButtonTag), nullptr);
    CustomChDataHelper::getInstance().deleteAllObject();
}

TEST_F(TabletSplitViewTest, TapInTheMasterListPlaysInsideTheDetailPage)
{
    const QString hls = MediaFixtures::path("hls/index.m3u8");
    ASSERT_FALSE(hls.isEmpty());
    LoopbackMediaServer media(MediaFixtures::directory(), LoopbackMediaServer::Files);
    LoopbackHttpServer mirror;
    const QString live = media.url("hls/index.m3u8");
    serveList(mirror, demoList(mirror.url(""), live));
    launch();
    UIWindow *window = application.window();
    ASSERT_TRUE(window->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    UITableView *table = master->liveViewController()->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() >= 1 && table->numberOfRowsInSection(0) >= 1; }, 10000));

    UIDriver::tap(table->cellForRowAtIndexPath({0, 0}));
    PlayRequestFlow &flow = detail->playerPagerView()->flow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return flow.vc() && flow.vc()->path() == live; }, 20000));
    const auto player = flow.vc();
    EXPECT_EQ(detail->titleLable()->text(), "综合频道");
    EXPECT_EQ(player->titleString(), "综合频道");
    EXPECT_TRUE(player->view()->isDescendantOfView(detail->playerPagerView()->view()));
    EXPECT_FALSE(player->moviefullscreen());
    EXPECT_TRUE(RecentChDataHelper::getInstance().isExist(master->liveViewController()->sections().channelAt({0, 0})));

    QList<double> presented;
    player->setFramePresentedObserver([&](double position) { presented << position; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presented.size() >= 25; }, 20000));
    EXPECT_TRUE(flow.tipView()->isHidden()); // the player said it was prepared
    EXPECT_TRUE(std::is_sorted(presented.begin(), presented.end()));
    EXPECT_GT(presented.last(), presented.first());
    EXPECT_TRUE(ScreenShot::save(window, "tablet-playing-channel"));
    // In the page the player shows neither a way back nor a title of its own (the page's bar
    // holds the title), also when another tap on the row replaces it with a new player.
    const auto barsHidden = [&](const std::shared_ptr<VqMovieViewController> &shown) {
        return !shown->doneButton()->isVisible() && !shown->topHUD()->isVisible();
    };
    EXPECT_TRUE(barsHidden(player));
    UIDriver::tap(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return flow.vc() && flow.vc() != player && flow.tipView()->isHidden(); }, 20000));
    EXPECT_TRUE(barsHidden(flow.vc()));
    detail->playerPagerView()->stopVedioAll();
}

// Favourites stored by an earlier run: their stars are filled in the list, and the Favourites
// tab lists them from the start.
TEST_F(TabletSplitViewTest, FavouritesOfAnEarlierRunAreStarredAndListed)
{
    LoopbackHttpServer mirror;
    const QByteArray list = demoList(mirror.url(""), mirror.url("/none.m3u8"));
    serveList(mirror, list);
    const QString store = FilePathHelper::getInstance().getAPPCachePath() + "/FavoriteChannel.xml";
    ASSERT_TRUE(PropertyList::write(store, QVariantList{ChannelListFixtures::channelNamed("新闻频道", list)}));
    launch();
    UITableView *table = master->liveViewController()->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() >= 1 && table->numberOfRowsInSection(0) >= 2; }));
    auto *row = dynamic_cast<ChannelRowCell *>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->nameLabel()->text(), "新闻频道");
    EXPECT_EQ(row->toggleImageName(), ChannelRowCell::kFavouriteImage);

    UIDriver::tap(master->costomSegmentControl(), QPointF(130, 17)); // the middle of three segments
    ASSERT_TRUE(shown(master->favChPageController()));
    UITableView *favourites = master->favChPageController()->tableController()->mainView();
    ASSERT_EQ(favourites->numberOfRowsInSection(0), 1);
    auto *listed = dynamic_cast<ChannelRowCell *>(favourites->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->nameLabel()->text(), "新闻频道");
    QFile::remove(store);
}

// A star filled in a list, its channel then swiped out of the Favourites: back in that list the
// star is empty, and a click on it stars the channel again (it does what it shows). The lists
// with stars: Channels and Recents. Clicks through the X server, stars read on the screen.
TEST_F(TabletSplitViewTest, AStarShowsTheFavouritesAsTheyAreWhenItsListShowsAgain)
{
    LoopbackHttpServer mirror;
    const QByteArray list = demoList(mirror.url(""), mirror.url("/none.m3u8"));
    serveList(mirror, list);
    const QVariantMap news = ChannelListFixtures::channelNamed("新闻频道", list);
    const QString recents = FilePathHelper::getInstance().getAPPCachePath() + "/RecentChannel.xml";
    ASSERT_TRUE(PropertyList::write(recents, QVariantList{news}));
    launch();
    FavChDataHelper &favourites = FavChDataHelper::getInstance();
    const struct
    {
        const char *list;
        int segment;
        std::function<UITableView *()> table;
        NSIndexPath row;
    } lists[] = {
        {"channels", 0, [&] { return master->liveViewController()->mainTableView(); }, {0, 1}},
        {"recents", 2, [&] { return master->recentChPageController()->tableController()->mainView(); }, {0, 0}},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(l.list);
        ASSERT_TRUE(clickSegment(master->costomSegmentControl(), l.segment));
        UITableView *table = l.table();
        ChannelRowCell *row = nullptr;
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            row = table->numberOfSections() > 0 && table->numberOfRowsInSection(l.row.section) > l.row.row
                      ? dynamic_cast<ChannelRowCell *>(table->cellForRowAtIndexPath(l.row))
                      : nullptr;
            return row && row->isVisible() && row->nameLabel()->text() == "新闻频道";
        }));
        ASSERT_TRUE(XInput::click(row->collectBtn()));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return favourites.isExist(news) && starFilledOnScreen(row); }));
        ASSERT_TRUE(clickSegment(master->costomSegmentControl(), 1));
        UITableView *favouriteList = master->favChPageController()->tableController()->mainView();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return favouriteList->isVisible() && favouriteList->numberOfRowsInSection(0) == 1; }));
        const QPointF centre = favouriteList->rectForRowAtIndexPath({0, 0}).center();
        UIDriver::drag(favouriteList, centre, centre - QPointF(120, 0));
        UIButton *remove = nullptr;
        for (UIButton *button : favouriteList->cellForRowAtIndexPath({0, 0})->findChildren<UIButton *>())
            if (!button->isHidden() && button->currentTitle() == Bundle::localizedString("Delete"))
                remove = button;
        ASSERT_NE(remove, nullptr);
        ASSERT_TRUE(XInput::click(remove));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !favourites.isExist(news); }));

        ASSERT_TRUE(clickSegment(master->costomSegmentControl(), l.segment));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return row->isVisible(); }));
        TestSupport::waitUntil([] { return false; }, 300);
        EXPECT_FALSE(starFilledOnScreen(row));
        ScreenShot::save(application.window(), QStringLiteral("tablet-star-after-favourite-removed-%1").arg(QString::fromLatin1(l.list)));
        ASSERT_TRUE(XInput::click(row->collectBtn()));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return favourites.isExist(news) && starFilledOnScreen(row); }));
        favourites.deleteAllObject();
    }
    QFile::remove(recents);
}

// Whether the screen shows the "add a channel" hint's text inside `area` (window coordinates):
// its blue-grey glyphs, which no row's black or grey text has.
bool showsHintText(QWidget *window, const QRect &area)
{
    const QImage seen = ScreenChecks::composedImage(window);
    int hint = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = seen.pixelColor(x, y);
            hint += qAbs(c.red() - 55) < 10 && qAbs(c.green() - 70) < 10 && qAbs(c.blue() - 77) < 10 && c.blue() - c.red() > 15 ? 1 : 0;
        }
    return hint >= 20;
}

// A search whose only match is in a later group lists it without the hint over the list; a
// search that matches nothing shows the hint.
TEST_F(TabletSplitViewTest, TheSearchShowsTheNoChannelHintOnlyWhenNothingIsListed)
{
    LoopbackHttpServer mirror;
    serveList(mirror, demoList(mirror.url(""), mirror.url("/none.m3u8")));
    launch();
    LiveViewController *list = master->liveViewController();
    UITableView *table = list->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() > 1 && table->isVisible(); }));
    UIButton *hint = list->tipLable();
    const QRect hintArea(hint->mapTo(application.window(), QPoint()), hint->size());
    const struct
    {
        QString search;
        bool hintShown;
    } cases[] = {{QString::fromUtf8("北方"), false}, {"Zebra", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        ASSERT_TRUE(XInput::click(list->searchBar()->lineEdit()));
        list->searchBar()->lineEdit()->clear();
        for (const QChar character : c.search) { // keys with their text, as an input method gives them
            QTest::sendKeyEvent(QTest::Press, list->searchBar()->lineEdit(), Qt::Key_unknown, QString(character), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, list->searchBar()->lineEdit(), Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
        TestSupport::waitUntil([] { return false; }, 300);
        EXPECT_EQ(showsHintText(application.window(), hintArea), c.hintShown);
        ScreenShot::save(application.window(), QStringLiteral("tablet-search-%1").arg(c.hintShown ? "nothing-listed" : "match-in-a-later-group"));
    }
}
