// A first start with no mirror within reach, in the test process on both forms: what the
// window says while no channel list could be had, a channel the user adds meanwhile, and a pull
// on the empty list. Checked on the X server's image of the window.
#include "AppTestSupport.h"
#include "Bundle.h"
#include "ChannelStore.h"
#include "DetailViewPage.h"
#include "ListsOnScreenTest.h"
#include "LiveViewController.h"
#include "LiveViewController_iphone.h"
#include "MasterViewController.h"
#include "NotificationCenter.h"
#include "PhoneAppFixture.h"
#include "PlayListTableViewController.h"
#include "PullToRefreshControl.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "TabletAppFixture.h"
#include "TipViewWithText.h"
#include "UILabel.h"
#include "UITableView.h"

#include <gtest/gtest.h>

namespace {

using ListsOnScreen::showsAsDrawn;

// Every mirror at a port where nothing listens, and no list in the process either.
void goOffline()
{
    const QString closed = QString("http://127.0.0.1:%1/list.xml").arg(AppTestSupport::freePort());
    for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        Settings::set(name, closed);
    ConfigAgent &config = ConfigAgent::getInstance();
    config.dataSource.clear();
    config.headerDataSource.clear();
    config.indexTitleArray.clear();
}

// The channel the add-channel page adds, added as the page adds it.
void addChannelAsThePageDoes()
{
    CustomChDataHelper::getInstance().AddChannelData({{"url", "http://127.0.0.1:1/mine.m3u8"}, {"name", "My own"}});
    NotificationCenter::defaultCenter().post("Notification_AddCostumerChannelOK");
}

bool showsText(const UIView *view, const QString &text)
{
    return view->isVisible() && view->alpha() > 0 && view->findChild<UILabel *>() && view->findChild<UILabel *>()->text() == text;
}

// The user's channel is the list's only row, shown whole, with its own index title; neither
// the add-a-channel line nor the failed-download line lies over it.
void expectOnlyTheUsersChannel(UITableView *table, UIView *hint, UILabel *line)
{
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        UITableViewCell *row = table->cellForRowAtIndexPath({0, 0});
        return row && table->numberOfSections() == 1 && table->numberOfRowsInSection(0) == 1 && showsAsDrawn(row);
    }, 5000));
    EXPECT_EQ(table->sectionIndexTitles(), QStringList{Bundle::localizedString("Custom")});
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FALSE(line->isVisible());
}

class OfflinePhoneListTest : public PhoneAppFixture
{
protected:
    void TearDown() override
    {
        CustomChDataHelper::getInstance().deleteAllObject();
        PhoneAppFixture::TearDown();
    }
};

TEST_F(OfflinePhoneListTest, AChannelAddedWithoutAListShowsAtOnce)
{
    goOffline();
    launch();
    LiveViewController_iphone *list = phone->liveViewController_iphone();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->listUnavailableTip()->isVisible(); }, 30000));
    addChannelAsThePageDoes();
    expectOnlyTheUsersChannel(list->mainTableView(), list->tipLable(), list->listUnavailableTip());
    ScreenShot::save(phone->window(), "phone-offline-own-channel");
}

// While the empty list is pulled down, the pull's own line shows above the failed-download
// line, which moves down with the pull as rows would.
TEST_F(OfflinePhoneListTest, APullShowsItsLineAboveTheFailedDownloadLine)
{
    goOffline();
    launch();
    LiveViewController_iphone *list = phone->liveViewController_iphone();
    UILabel *line = list->listUnavailableTip();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return line->isVisible() && !list->refreshControl()->isRefreshing(); }, 30000));
    UITableView *table = list->mainTableView();
    auto *pullLine = list->refreshControl()->findChild<UILabel *>();
    ASSERT_NE(pullLine, nullptr);
    QPoint local;
    QWidget *target = UIDriver::targetAt(table, QPointF(100, 10), local);
    UIDriver::send(target, QEvent::MouseButtonPress, local, Qt::LeftButton);
    for (int step = 1; step <= 12; ++step) {
        UIDriver::send(target, QEvent::MouseMove, local + QPoint(0, step * 10), Qt::LeftButton);
        SCOPED_TRACE(step * 10);
        QWidget *window = phone->window();
        const QRect pulled(pullLine->mapTo(window, QPoint()), pullLine->size());
        const QRect failed(line->mapTo(window, QPoint()), line->size());
        EXPECT_FALSE(pulled.intersects(failed)) << "pull line at " << pulled.top() << ", failed-download line at " << failed.top();
        if (step % 4 == 0)
            EXPECT_TRUE(TestSupport::waitUntil([&] { return showsAsDrawn(line); }, 3000));
    }
    ScreenShot::save(phone->window(), "phone-offline-pulled");
    UIDriver::send(target, QEvent::MouseButtonRelease, local + QPoint(0, 120), Qt::NoButton);
}

class OfflineTabletListTest : public TabletAppFixture
{
protected:
    void SetUp() override
    {
        TabletAppFixture::SetUp();
        goOffline();
        ConfigAgent::getInstance().Appstate = "0"; // a first start: review mode
    }
    void TearDown() override
    {
        CustomChDataHelper::getInstance().deleteAllObject();
        TabletAppFixture::TearDown();
    }
    LiveViewController *list() const { return master->liveViewController(); }
};

// Landscape and portrait (where the list is out of sight): the guide's place says that the
// channel list could not be downloaded, and no tip says that a guide is loading.
TEST_F(OfflineTabletListTest, TheDetailSaysTheListCouldNotBeDownloadedInBothOrientations)
{
    launch();
    ASSERT_TRUE(application.window()->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list()->listUnavailableTip()->isVisible(); }, 30000));
    PlayListTableViewController *guide = detail->playListTableViewController();
    const QString unavailable = Bundle::localizedString("ChannelListUnavailable");
    const QString loading = Bundle::localizedString("TapToloadingPlaylistTip");
    for (const auto orientation : {UIInterfaceOrientation::LandscapeLeft, UIInterfaceOrientation::Portrait}) {
        SCOPED_TRACE(int(orientation));
        if (application.window()->interfaceOrientation() != orientation)
            ASSERT_TRUE(application.window()->rotateToInterfaceOrientation(orientation));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return showsText(guide->tipViewWithText(), unavailable) && showsAsDrawn(guide->tipViewWithText()); }, 5000));
        for (TipViewWithText *tip : application.window()->findChildren<TipViewWithText *>())
            EXPECT_FALSE(showsText(tip, loading));
        ScreenShot::save(application.window(), orientation == UIInterfaceOrientation::Portrait ? "tablet-offline-portrait" : "tablet-offline-landscape");
    }
}

TEST_F(OfflineTabletListTest, AChannelAddedWithoutAListShowsAtOnce)
{
    launch();
    ASSERT_TRUE(application.window()->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list()->listUnavailableTip()->isVisible(); }, 30000));
    addChannelAsThePageDoes();
    expectOnlyTheUsersChannel(list()->mainTableView(), list()->tipLable(), list()->listUnavailableTip());
    ScreenShot::save(application.window(), "tablet-offline-own-channel");
}

} // namespace
