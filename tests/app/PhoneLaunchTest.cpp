// The phone application launched in the test process as the program launches it, against a
// mirror on 127.0.0.1: review mode first, then the downloaded list that ends it, the disclaimer,
// every row of the side menu, the Wi-Fi transfer into local videos, the rate tip and the exit.
#include "AppDelegate_iphone.h"
#include "AddCustomChannelPage_ipone.h"
#include "ChannelListScreen_iphone.h"
#include "Bundle.h"
#include "ChannelListFixtures.h"
#include "ChannelRowCell.h"
#include "ChannelStore.h"
#include "ConfigAgent.h"
#include "DeclareViewController.h"
#include "Device.h"
#include "Directories.h"
#include "FilePathHelper.h"
#include "GuideCalendar.h"
#include "LeftMenuViewController.h"
#include "LiveViewController_iphone.h"
#include "LocalMedieViewController.h"
#include "AppTestSupport.h"
#include "PhoneAppFixture.h"
#include "LoopbackHttpServer.h"
#include "LoopbackMediaServer.h"
#include "MFMailComposeViewController.h"
#include "MediaFixtures.h"
#include "MenuNavigationController.h"
#include "NotificationCenter.h"
#include "PlayListTableViewCell.h"
#include "PlayListTableViewController.h"
#include "PrivateSessionBus.h"
#include "PropertyList.h"
#include "StoredChannelsPage_iphone.h"
#include "PullToRefreshControl.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "UISegmentedControl.h"
#include "UIWindow.h"
#include "VqMovieViewController.h"
#include "UserDefaults.h"
#include "WebServer.h"
#include "UIBarButtonItem.h"
#include "WifiSettingViewController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using AppTestSupport::httpStatus;

class PhoneLaunchTest : public PhoneAppFixture
{
};

TEST_F(PhoneLaunchTest, ReviewModeThenAStoredListReachesEveryScreen)
{
    launch();
    // Review mode: four rows and two, no add-channel button, no disclaimer.
    EXPECT_EQ(rowCounts(), QList<int>({4, 2}));
    EXPECT_TRUE(menu().addchannelBtn()->superview() == nullptr || menu().addchannelBtn()->isHidden());
    EXPECT_EQ(phone->drawerController()->maximumLeftDrawerWidth(), 240);
    EXPECT_EQ(centerScreen(), phone->liveViewController_iphone());
    EXPECT_EQ(delegate->disclaimerAlert(), nullptr);

    // The first list arrives with "Appstate" "1": the disclaimer, once however often it is asked.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
    EXPECT_EQ(ConfigAgent::getInstance().Appstate, "1");
    NotificationCenter::defaultCenter().post("ShowDisclaimerIfany");
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1);
    shot("phone-disclaimer-dialog");
    delegate->disclaimerAlert()->pressButton(1);
    EXPECT_EQ(UserDefaults::standard().stringForKey("Accept_Disclaimer"), "1");
    NotificationCenter::defaultCenter().post("ShowDisclaimerIfany");
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(rowCounts(), QList<int>({5, 5}));
    // The add-channel button follows the end of review mode as the rows do.
    UIButton *add = menu().addchannelBtn();
    phone->drawerController()->openDrawerSide(UIDrawerController::Side::Left, false);
    ASSERT_TRUE(add->isDescendantOfView(menu().view()));
    EXPECT_TRUE(add->isVisible());
    UIDriver::tap(add);
    EXPECT_NE(dynamic_cast<AddCustomChannelPage_ipone *>(centerScreen()), nullptr);

    phone->drawerController()->openDrawerSide(UIDrawerController::Side::Left, false);
    shot("phone-side-menu");

    // Every row puts its screen in the centre, in a new navigation controller each time.
    const struct { Row row; const char *shot; } screens[] = {
        {Row::Favorites, "phone-menu-favorites"},   {Row::Recents, "phone-menu-recents"},
        {Row::Search, "phone-menu-search"},         {Row::LocalVideos, "phone-menu-local-videos"},
        {Row::WifiTransfer, "phone-menu-wifi"},     {Row::Disclaimer, "phone-menu-disclaimer"},
        {Row::AllChannels, "phone-menu-all-channels"},
    };
    for (const auto &s : screens) {
        UIViewController *before = phone->drawerController()->centerViewController();
        choose(s.row);
        EXPECT_EQ(phone->drawerController()->openSide(), UIDrawerController::Side::None);
        EXPECT_NE(phone->drawerController()->centerViewController(), before);
        EXPECT_EQ(centerScreen(), menu().screenFor(s.row).get()) << s.shot;
        shot(s.shot);
    }
    // The same screen wrapped again stays whole.
    choose(Row::AllChannels);
    const auto list = phone->liveViewController_iphone();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->isViewLoaded() && list->view()->isDescendantOfView(phone->window()); }));
    // ... with its menu button, which its first bar did not take along.
    const auto menuItem = phone->liveViewController_iphone()->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(menuItem && menuItem->customView());
    EXPECT_TRUE(menuItem->customView()->isVisible());

    choose(Row::Comment);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(Settings::value("StorePage"))});
    EXPECT_EQ(centerScreen(), phone->liveViewController_iphone());
    choose(Row::Feedback);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return mails.size() == 1; }));
    EXPECT_TRUE(mails.value(0).toString().startsWith("mailto:" + Settings::value("SupportMail")));
}

TEST_F(PhoneLaunchTest, WifiPageModesReachLocalVideos)
{
    launch();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
    delegate->disclaimerAlert()->pressButton(1);
    choose(Row::WifiTransfer);
    auto *page = dynamic_cast<WifiSettingViewController *>(centerScreen());
    ASSERT_NE(page, nullptr);
    const QString url = QString("http://127.0.0.1:%1/").arg(Settings::value("WifiTransferPort"));

    // Mode 1: a browser upload, which the local videos list then shows.
    page->webTypeSeg()->tapSegment(1);
    ASSERT_EQ(WebServer::sharedWebServer()->type(), 1);
    EXPECT_TRUE(page->addressLabel()->text().contains(url)) << page->addressLabel()->text().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !page->fileSizeLabel()->text().isEmpty(); }));
    shot("phone-wifi-upload-page");
    const QString film = TestSupport::writeFile(TestSupport::freshDirectory("uploads") + "/film.mp4", "not really a film");
    EXPECT_EQ(httpStatus({"-F", "file=@" + film, url + "upload"}), "200");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return reloads > 0; }));
    choose(Row::LocalVideos);
    auto *local = dynamic_cast<LocalMedieViewController *>(centerScreen());
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return local->objects().join(",").contains("film.mp4"); }));
    shot("phone-local-videos-after-upload");

    // Mode 2 answers WebDAV; off refuses connections.
    choose(Row::WifiTransfer);
    page->webTypeSeg()->tapSegment(2);
    ASSERT_EQ(WebServer::sharedWebServer()->type(), 2);
    EXPECT_EQ(httpStatus({"-X", "PROPFIND", "-H", "Depth: 1", url}), "207");
    shot("phone-wifi-webdav");
    page->webTypeSeg()->tapSegment(0);
    EXPECT_EQ(WebServer::sharedWebServer()->type(), 0);
    EXPECT_EQ(httpStatus({url}), "000");
    EXPECT_EQ(page->addressLabel()->text(), Bundle::localizedString("ADDRESS_UNAVAILABLE"));
    EXPECT_TRUE(page->thumbImage()->image().isNull());
}

TEST_F(PhoneLaunchTest, RateTipAfterTheListsNumberOfDeactivationsAndRefuseEndsTheRun)
{
    launch();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
    UIAlertView *disclaimer = delegate->disclaimerAlert();
    // The list asks for the tip every third deactivation.
    for (int i = 0; i < 2; ++i)
        NotificationCenter::defaultCenter().post(UIApplicationNotification::WillResignActive);
    EXPECT_EQ(delegate->rateAlert(), nullptr);
    NotificationCenter::defaultCenter().post(UIApplicationNotification::WillResignActive);
    ASSERT_NE(delegate->rateAlert(), nullptr);
    EXPECT_EQ(delegate->rateAlert()->message(), QString::fromUtf8("新版本已发布，欢迎更新。"));
    delegate->rateAlert()->pressButton(0);

    disclaimer->pressButton(0);
    EXPECT_TRUE(exitStatuses.isEmpty()); // never from inside the button's own handler
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !exitStatuses.isEmpty(); }));
    EXPECT_EQ(exitStatuses, QList<int>{0});
    EXPECT_NE(UserDefaults::standard().stringForKey("Accept_Disclaimer"), "1");
}

} // namespace

namespace {

// The menu and the Wi-Fi page in Chinese, for a look at the type.
TEST_F(PhoneLaunchTest, ChineseMenuAndWifiPage)
{
    Bundle::setLanguage("zh-Hans");
    launch();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
    shot("phone-disclaimer-dialog-zh");
    delegate->disclaimerAlert()->pressButton(1);
    phone->drawerController()->openDrawerSide(UIDrawerController::Side::Left, false);
    shot("phone-side-menu-zh");
    choose(Row::WifiTransfer);
    static_cast<WifiSettingViewController *>(centerScreen())->webTypeSeg()->tapSegment(2);
    shot("phone-wifi-webdav-zh");
    static_cast<WifiSettingViewController *>(centerScreen())->webTypeSeg()->tapSegment(0);
    Bundle::setLanguage("en");
}

} // namespace

namespace {

// A tap on the first channel of the launched phone application plays its loopback HLS stream:
// the pictures move on.
TEST_F(PhoneLaunchTest, ATapPlaysAndThePicturesMoveOn)
{
    const QString hls = MediaFixtures::path("hls/index.m3u8");
    ASSERT_FALSE(hls.isEmpty());
    LoopbackMediaServer media(MediaFixtures::directory(), LoopbackMediaServer::Files);
    const QString live = media.url("hls/index.m3u8");
    mirror.route("GET", "/list.xml", {.body = AppTestSupport::demoList(mirror.url(""), live)});
    launch();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
    delegate->disclaimerAlert()->pressButton(1);
    LiveViewController_iphone *channels = phone->liveViewController_iphone();
    UITableView *table = channels->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0; }));

    UIDriver::tap(table->cellForRowAtIndexPath({0, 0}));
    PlayRequestFlow &flow = channels->flow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return flow.vc() && flow.vc()->path() == live; }, 20000));
    QList<double> presented;
    flow.vc()->setFramePresentedObserver([&](double position) { presented << position; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presented.size() >= 25; }, 20000));
    EXPECT_GT(presented.last(), presented.first());
    shot("phone-launch-playing");
    flow.vc()->setFramePresentedObserver({});
}

} // namespace

namespace {

// A day's programmes in China's time, in the form the demo server's guide service sends them.
const QList<QPair<QString, QString>> kDemoGuide = {
    {"06:00", "朝闻天下"}, {"09:00", "生活早参考"}, {"12:00", "新闻30分"}, {"12:35", "今日说法"},
    {"14:00", "电视剧"},   {"17:40", "第一动画乐园"}, {"19:00", "新闻联播"}, {"19:31", "焦点访谈"},
    {"20:00", "黄金档电视剧"}, {"21:50", "晚间新闻"}, {"22:30", "纪录片"}, {"23:35", "午夜剧场"}};

QByteArray demoGuideReply(const QString &type, const QString &channel)
{
    QJsonArray programmes;
    for (const auto &[time, title] : kDemoGuide)
        programmes.append(type == "c" ? QJsonObject{{"t", title}, {"showTime", time}}
                                      : QJsonObject{{"epg_title", title}, {"start_time", time}});
    if (type == "y")
        return QJsonDocument(programmes).toJson();
    return QJsonDocument(QJsonObject{{channel, QJsonObject{{"program", programmes}}}}).toJson();
}

// The guide screens in the window, the one on top and any it covers.
int guidesInWindow(UIWindow *window)
{
    int guides = 0;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        auto *table = dynamic_cast<UITableView *>(widget);
        if (table && dynamic_cast<PlayListTableViewController *>(table->dataSource()))
            ++guides;
    }
    return guides;
}

// The guide of the first demo channel, from its row's guide button in the launched application,
// on virtual time from 19:40 in China: one tap opens one guide, whose running programme is
// marked, and a reminder set on the next programme reaches the desktop's notification daemon at
// the programme's start, after which its scheduled twin is cancelled. The side menu's search
// screen, made at launch, lives on beside the list.
TEST_F(PhoneLaunchTest, TheDemoGuideShowsOnceAndItsReminderReachesTheDesktop)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "the notification daemon needs a display";
    PrivateSessionBus bus(PrivateSessionBus::Daemon::Dunst);
    ASSERT_TRUE(bus.isReady()) << qPrintable(bus.error());
    UIApplication &app = UIApplication::sharedApplication();
    app.setNotificationBus(bus.connection());
    const QTimeZone china(8 * 3600);
    mirror.route("GET", "/list.xml", {.body = AppTestSupport::demoList(mirror.url(""), mirror.url("/live/zonghe/hd.m3u8"))});
    mirror.route("GET", "/guide/c/zonghe/20270115.json", {.body = demoGuideReply("c", "zonghe")});
    mirror.route("GET", "/guide/y/zh.json", {.body = demoGuideReply("y", "zh")});
    launch();
    app.cancelAllLocalNotifications();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
    delegate->disclaimerAlert()->pressButton(1);
    UITableView *table = phone->liveViewController_iphone()->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0; }));
    auto *row = dynamic_cast<ChannelRowCell *>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->nameLabel()->text(), "综合频道");
    ASSERT_TRUE(row->playlistBtn()->isVisible());

    MainQueue::enableVirtualTime(QDateTime(QDate(2027, 1, 15), QTime(19, 40), china));
    GuideCalendar::setTimeZone(china);
    UIDriver::tap(row->playlistBtn());
    auto *navigation = dynamic_cast<UINavigationController *>(phone->drawerController()->centerViewController()->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    auto *guide = dynamic_cast<PlayListTableViewController *>(navigation->topViewController());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->title(), "综合频道");
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        MainQueue::advance(0.1);
        return guide->tableView()->numberOfRowsInSection(0) == kDemoGuide.size();
    }));
    MainQueue::advance(1);
    EXPECT_EQ(guidesInWindow(phone->window()), 1);
    ASSERT_TRUE(guide->selectedIndexPath().has_value());
    EXPECT_EQ(guide->selectedIndexPath()->row, 7) << "19:31 runs at 19:40";

    auto *next = dynamic_cast<PlayListTableViewCell *>(guide->tableView()->cellForRowAtIndexPath({0, 8}));
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(next->program()->text(), "黄金档电视剧");
    UIDriver::tap(next->alarmClockBtn());
    ASSERT_EQ(app.scheduledLocalNotifications().size(), 1);
    EXPECT_EQ(app.scheduledLocalNotifications().first().effectiveFireDate(), QDateTime(QDate(2027, 1, 15), QTime(20, 0), china));
    MainQueue::advance(1);
    shot("phone-guide-reminder-set");

    MainQueue::advance(20 * 60 - 3);
    EXPECT_EQ(bus.run("dunstctl", {"count", "displayed"}).trimmed(), "0");
    MainQueue::advance(2);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bus.run("dunstctl", {"count", "displayed"}).trimmed() == "1"; }));
    // Once it has arrived its scheduled twin is cancelled, so it does not come again.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        MainQueue::runPending();
        return app.scheduledLocalNotifications().isEmpty();
    }));
    bus.run("dunstctl", {"close-all"});
    const QByteArray history = bus.run("dunstctl", {"history"});
    EXPECT_TRUE(QString::fromUtf8(history).contains("黄金档电视剧")) << history.toStdString();

    // Done closes the one guide.
    UIView *done = guide->navigationItem().leftBarButtonItem()->viewForBar(QColor());
    UIDriver::tap(done);
    MainQueue::advance(1);
    EXPECT_EQ(guidesInWindow(phone->window()), 0);
    app.setNotificationBus(std::nullopt);
}

// A star filled in a list, its channel then swiped out of My favourites: back in that list the
// star is empty, and a tap on it stars the channel again. The all-channels list and search.
TEST_F(PhoneLaunchTest, AStarShowsTheFavouritesAsTheyAreWhenItsListShowsAgain)
{
    launch();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
    delegate->disclaimerAlert()->pressButton(1);
    FavChDataHelper &favourites = FavChDataHelper::getInstance();
    const auto newsRow = [&]() -> ChannelRowCell * {
        auto *screen = dynamic_cast<ChannelListScreen_iphone *>(centerScreen());
        UITableView *table = screen ? screen->mainTableView() : nullptr;
        if (!table || !table->isVisible() || table->numberOfSections() == 0 || table->numberOfRowsInSection(0) < 2)
            return nullptr;
        auto *row = dynamic_cast<ChannelRowCell *>(table->cellForRowAtIndexPath({0, 1}));
        return row && row->isVisible() && row->nameLabel()->text() == "新闻频道" ? row : nullptr;
    };
    for (Row list : {Row::AllChannels, Row::Search}) {
        SCOPED_TRACE(SideMenuViewController::titleKey(list).toStdString());
        choose(list);
        ChannelRowCell *row = nullptr;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return (row = newsRow()) != nullptr; }));
        UIDriver::tap(row->collectBtn());
        ASSERT_TRUE(favourites.isExist(row->data()));
        const QVariantMap news = row->data();

        choose(Row::Favorites);
        auto *page = dynamic_cast<StoredChannelsPage_iphone *>(centerScreen());
        ASSERT_NE(page, nullptr);
        UITableView *stored = page->tableController().mainView();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return stored->isVisible() && stored->numberOfRowsInSection(0) == 1; }));
        const QPointF centre = stored->rectForRowAtIndexPath({0, 0}).center();
        UIDriver::drag(stored, centre, centre - QPointF(120, 0));
        for (UIButton *button : stored->cellForRowAtIndexPath({0, 0})->findChildren<UIButton *>())
            if (!button->isHidden() && button->currentTitle() == Bundle::localizedString("Delete"))
                UIDriver::tap(button);
        ASSERT_FALSE(favourites.isExist(news));

        choose(list);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return (row = newsRow()) != nullptr; }));
        EXPECT_EQ(row->toggleImageName(), ChannelRowCell::kNotFavouriteImage);
        UIDriver::tap(row->collectBtn());
        EXPECT_TRUE(favourites.isExist(news));
        EXPECT_EQ(row->toggleImageName(), ChannelRowCell::kFavouriteImage);
        favourites.deleteAllObject();
    }
}

// Favourites stored by an earlier run: the launched application shows their stars filled.
TEST_F(PhoneLaunchTest, FavouritesOfAnEarlierRunShowTheirStars)
{
    const QVariantMap favourite = ChannelListFixtures::channelNamed("新闻频道", TestSupport::demoChannelList(mirror.url("")));
    ASSERT_TRUE(PropertyList::write(FilePathHelper::getInstance().getAPPCachePath() + "/FavoriteChannel.xml", QVariantList{favourite}));
    launch();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
    delegate->disclaimerAlert()->pressButton(1);
    UITableView *table = phone->liveViewController_iphone()->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 1; }));
    auto *favouriteRow = dynamic_cast<ChannelRowCell *>(table->cellForRowAtIndexPath({0, 1}));
    auto *otherRow = dynamic_cast<ChannelRowCell *>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(favouriteRow && otherRow);
    ASSERT_EQ(favouriteRow->nameLabel()->text(), "新闻频道");
    EXPECT_EQ(favouriteRow->toggleImageName(), ChannelRowCell::kFavouriteImage);
    EXPECT_EQ(otherRow->toggleImageName(), ChannelRowCell::kNotFavouriteImage);
    QFile::remove(FilePathHelper::getInstance().getAPPCachePath() + "/FavoriteChannel.xml");
}

} // namespace
