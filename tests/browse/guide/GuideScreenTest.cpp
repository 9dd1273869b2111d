/*
 * Drives the programme guide screen inside a real window and checks the marked row, the reminders,
 * the cached and downloaded guides, the tips and the layout. A test first sets the virtual clock,
 * because the marked row and the reminder buttons depend on it, and then shows a channel or a
 * ready list of rows. Replies from the loopback server take real time, so those tests poll until
 * the result appears. Settings, device idiom and scheduled notifications live in shared
 * singletons, which the fixture sets before every test.
 */
#include "BrowseFixtures.h"
#include "Bundle.h"
#include "ChannelListFixtures.h"
#include "Device.h"
#include "GuideCache.h"
#include "GuideFixture.h"
#include "HttpTipView.h"
#include "PlayListTableViewCell.h"
#include "ScreenShot.h"
#include "PlayListTableViewController.h"
#include "TipViewWithText.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIWindow.h"


namespace {

// Rows have this same shape in the screen, in the cache and after a download, so tests compare
// them directly. A reminder's userInfo differs: there the title is stored under "program".
QVariantMap programme(const QString &time, const QString &title)
{
    return {{"time", time}, {"title", title}};
}

// The title repeats the time, so "9:00" becomes "节目 9:00" and a row shown in the wrong place is
// noticed.
QVariantList programmes(const QStringList &times)
{
    QVariantList rows;
    for (const QString &time : times)
        rows << programme(time, "节目 " + time);
    return rows;
}

// The day is fixed to the base fixture's Friday, which is why the server routes end in 20270115.
// chinaTime(8, 5) is 00:05 UTC on that day.
QDateTime chinaTime(int hour, int minute)
{
    return QDateTime(QDate(2027, 1, 15), QTime(hour, minute), QTimeZone(8 * 3600));
}

// The guide screen in a navigation controller at the root of a window, on virtual time.
class GuideScreenTest : public GuideTestBase
{
protected:
    void SetUp() override
    {
        // The base goes first: it starts virtual time and loads the engine rules before a window
        // exists.
        GuideTestBase::SetUp();
        Device::setIdiom(Device::Idiom::Phone);
        ConfigAgent::getInstance().Appstate = "1";
        // The notification list belongs to the shared application, so a leftover reminder would
        // upset the tests that expect exactly one or none.
        UIApplication::sharedApplication().cancelAllLocalNotifications();
        window = std::make_unique<UIWindow>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        UIApplication::sharedApplication().cancelAllLocalNotifications();
        // The screen objects are dropped while virtual time is still on; the base TearDown, which
        // ends it, comes last.
        navigation.reset();
        screen.reset();
        window.reset();
        ConfigAgent::getInstance().Appstate = "0";
        GuideTestBase::TearDown();
    }

    // May be called again within a test, also to go back in time, as when the clock moves from
    // 9:30 to 6:00 between two cases.
    void at(int hour, int minute) { MainQueue::enableVirtualTime(chinaTime(hour, minute)); }

    // Builds a new screen on each call, replacing the previous one. The channel is set before
    // loading, and the queue is drained so that posted work is done on return. A download is not
    // waited for; tests that need one poll for it.
    void show(const QVariantMap &channel)
    {
        screen = std::make_shared<PlayListTableViewController>();
        screen->setTargetDic(channel);
        screen->loadData();
        navigation = std::make_shared<UINavigationController>(screen);
        window->setRootViewController(navigation);
        MainQueue::runPending();
    }
    // Hands the rows straight to the screen, so the test needs neither a cache entry nor a server
    // route.
    void showRows(const QVariantList &rows)
    {
        show({});
        screen->fillDataSource(rows);
        MainQueue::runPending();
    }
    // Gives nullptr when the table returns no cell of this type, so ask only for rows the table
    // can show.
    PlayListTableViewCell *cell(int row) const
    {
        return dynamic_cast<PlayListTableViewCell *>(
            screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }
    // The image name is how tests read the reminder state: "alarmClock" without a reminder,
    // "alarmClock_select" with one.
    static QString alarmImage(PlayListTableViewCell *cell)
    {
        return cell->alarmClockBtn()->imageForState(UIControlStateNormal).name();
    }
    // Both values count because tips fade: a tip can be unhidden while its alpha is still 0.
    static bool tipShows(UIView *tip) { return !tip->isHidden() && tip->alpha() > 0; }
    static QString tipText(TipViewWithText *tip) { return tip->loadingText()->text(); }
    // A channel of the test list; its first guide parameter is given with its name.
    static QVariantMap channel(const QString &name) { return ChannelListFixtures::channelNamed(name); }

    std::unique_ptr<UIWindow> window;
    // Kept apart from the navigation controller so tests can reach it. To free the screen, a test
    // must drop this pointer, the navigation controller and the window's root.
    PlayListTableViewController::Ptr screen;
    std::shared_ptr<UINavigationController> navigation;
};

} // namespace

// A start equal to the current time counts as started. At 9:05 the starts 8:00 and 9:00 have
// passed, so row 1 is marked; at 6:00 none has, and the first row is marked all the same.
TEST_F(GuideScreenTest, TheRunningProgrammeIsTheLastOneStartedByNow)
{
    struct Case { const char *what; int hour, minute; QStringList times; int marked; };
    const QList<Case> cases = {
        {"between two starts", 9, 5, {"8:00", "9:00", "9:30", "10:00"}, 1},
        {"exactly at a start", 9, 30, {"8:00", "9:00", "9:30", "10:00"}, 2},
        {"before the first start", 6, 0, {"8:00", "9:00", "9:30", "10:00"}, 0},
        {"after the last start", 23, 0, {"8:00", "9:00", "9:30", "10:00"}, 3},
        {"a single row", 6, 0, {"8:00"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        at(c.hour, c.minute);
        showRows(programmes(c.times));
        // Stops here when nothing is selected, since the next line dereferences the optional.
        ASSERT_TRUE(screen->selectedIndexPath().has_value());
        EXPECT_EQ(screen->selectedIndexPath()->row, c.marked);
        // The controller's idea of the running row and the table's own selection must not drift
        // apart.
        EXPECT_EQ(screen->tableView()->indexPathForSelectedRow(), screen->selectedIndexPath());
        EXPECT_EQ(screen->tableView()->separatorStyle(), UITableView::SeparatorStyle::SingleLine);
    }
}

TEST_F(GuideScreenTest, OnlyProgrammesStillToComeOfferAReminder)
{
    at(10, 5);
    showRows(programmes({"9:00", "10:05", "10:30", "21:00"}));
    EXPECT_TRUE(cell(0)->alarmClockBtn()->isHidden());
    EXPECT_TRUE(cell(1)->alarmClockBtn()->isHidden()) << "it starts now";
    EXPECT_FALSE(cell(2)->alarmClockBtn()->isHidden());
    EXPECT_FALSE(cell(3)->alarmClockBtn()->isHidden());
    EXPECT_EQ(cell(2)->time()->text(), "10:30");
    EXPECT_EQ(cell(2)->program()->text(), "节目 10:30");
}

// The first tap schedules and the second cancels, leaving the list empty, so the next case can
// again expect exactly one notification. At 7:00 both programmes are still to come, and their
// times cover one-digit and two-digit hours.
TEST_F(GuideScreenTest, AlarmClockSchedulesAndCancelsTheReminderAtTheProgrammesStart)
{
    at(7, 0);
    showRows({programme("8:05", "朝闻天下"), programme("20:30", "新闻联播")});
    struct Case { int row; QDateTime fire; QVariantMap info; };
    const QList<Case> cases = {
        {0, chinaTime(8, 5), {{"time", "8:05"}, {"program", "朝闻天下"}}},
        {1, chinaTime(20, 30), {{"time", "20:30"}, {"program", "新闻联播"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        UIApplication &application = UIApplication::sharedApplication();
        EXPECT_EQ(alarmImage(cell(c.row)), "alarmClock");
        UIDriver::tap(cell(c.row)->alarmClockBtn());
        ASSERT_EQ(application.scheduledLocalNotifications().size(), 1);
        const UILocalNotification reminder = application.scheduledLocalNotifications().first();
        EXPECT_EQ(reminder.effectiveFireDate(), c.fire);
        EXPECT_EQ(reminder.userInfo, c.info);
        EXPECT_EQ(reminder.alertBody, QString("%1 is starting now.").arg(c.info["program"].toString()));
        EXPECT_EQ(reminder.alertAction, Bundle::localizedString("NotificationMainScreenTip_schedule"));
        EXPECT_EQ(reminder.applicationIconBadgeNumber, 1);
        EXPECT_EQ(reminder.repeatInterval, NSCalendarUnit::Era);
        EXPECT_EQ(reminder.soundName, UILocalNotificationDefaultSoundName);
        EXPECT_EQ(alarmImage(cell(c.row)), "alarmClock_select");

        UIDriver::tap(cell(c.row)->alarmClockBtn());
        EXPECT_TRUE(application.scheduledLocalNotifications().isEmpty());
        EXPECT_EQ(alarmImage(cell(c.row)), "alarmClock");
    }
}

// A reminder is recognised by its time and title, with no channel involved. A cell filled with an
// equal row therefore shows it as set, while a title that merely starts the same does not.
TEST_F(GuideScreenTest, TwoChannelsShowingTheSameProgrammeShareItsReminder)
{
    at(7, 0);
    showRows({programme("19:00", "新闻联播")});
    cell(0)->onTapAlarmClockBtn();
    // This cell belongs to no table; filling it is enough to look up the reminder state.
    PlayListTableViewCell other(UITableViewCell::Style::Subtitle, "sourcecell");
    other.fillDataSource(programme("19:00", "新闻联播"));
    EXPECT_EQ(alarmImage(&other), "alarmClock_select");
    other.fillDataSource(programme("19:00", "新闻联播 重播"));
    EXPECT_EQ(alarmImage(&other), "alarmClock");
}

// A time with a date in front, an hour beyond 23 and a one-digit minute all fail to give a fire
// date. The button is still offered for them, so it is the tap that has to refuse.
TEST_F(GuideScreenTest, ATimeThatGivesNoFireDateSchedulesNothing)
{
    at(0, 30);
    showRows({programme("2027-01-15 19:30", "天气预报"), programme("25:00", "x"), programme("9:5", "y")});
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_FALSE(cell(row)->alarmClockBtn()->isHidden());
        cell(row)->onTapAlarmClockBtn();
        EXPECT_TRUE(UIApplication::sharedApplication().scheduledLocalNotifications().isEmpty());
        EXPECT_EQ(alarmImage(cell(row)), "alarmClock");
    }
    // One line is logged per refused tap, three in all, collected by the sink the base fixture
    // installs.
    EXPECT_EQ(logged.filter("no reminder for the programme time").size(), 3);
}

TEST_F(GuideScreenTest, TodaysCacheIsShownWithoutARequestAndAnOlderOneIsReplaced)
{
    server.route("GET", "/c/zonghe/20270115",
                 {.body = R"({"zonghe":{"program":[{"t":"今日说法","showTime":"12:35"}]}})"});
    // The two placeholders take the channel's guide parameter and the day, giving
    // /c/zonghe/20270115 as routed above.
    setGuideSettings("c:" + url("/c/%@/%@"), {});
    at(12, 0);
    GuideCache::save(programmes({"8:00", "9:00"}), "综合频道");
    show(channel("综合频道"));
    EXPECT_EQ(screen->title(), "综合频道");
    EXPECT_EQ(screen->listdataArray(), programmes({"8:00", "9:00"}));
    EXPECT_TRUE(server.requests().isEmpty());

    // A cache entry is dated by the clock at saving, so going back a day makes a stale one. The
    // test relies on it replacing the entry saved before; otherwise the second showing would find
    // that one and send no request.
    MainQueue::enableVirtualTime(chinaTime(12, 0).addDays(-1));
    GuideCache::save(programmes({"8:00"}), "综合频道");
    at(12, 0);
    show(channel("综合频道"));
    EXPECT_TRUE(tipShows(screen->tipView())) << "loading tip while the table is empty";
    // The queue is drained inside the condition because the reply reaches the screen through it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { MainQueue::runPending(); return !screen->listdataArray().isEmpty(); }));
    // The reply's "showTime" and "t" arrive as the row's "time" and "title".
    EXPECT_EQ(screen->listdataArray(), QVariantList{programme("12:35", "今日说法")});
    EXPECT_EQ(GuideCache::todaysProgrammes("综合频道"), screen->listdataArray());
    EXPECT_FALSE(tipShows(screen->tipView()));

    // A channel the user added keeps its name at its top.
    GuideCache::save(programmes({"7:00"}), "我的频道");
    show(BrowseFixtures::userChannel("我的频道", "http://h/mine.m3u8"));
    EXPECT_EQ(screen->title(), "我的频道");
    EXPECT_EQ(screen->listdataArray(), programmes({"7:00"}));
}

TEST_F(GuideScreenTest, NoGuideShowsItsTip)
{
    // Only this channel has a route. The sports channel's request finds none and so serves as the
    // failed one.
    server.route("GET", "/c/xinwen/20270115", {.body = R"({"xinwen":{"program":[]}})"});
    setGuideSettings("c:" + url("/c/%@/%@"), {});
    at(12, 0);
    struct Case { const char *what; QString channel; };
    const QList<Case> cases = {{"a reply without programmes", "新闻频道"}, {"a failed request", "体育频道"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The server's list grows over the cases, so each compares with its own starting count:
        // exactly one request, without a retry.
        const qsizetype before = server.requests().size();
        show(channel(c.channel));
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            MainQueue::runPending();
            return tipShows(screen->tipViewWithTextNoTip());
        }));
        EXPECT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(tipText(screen->tipViewWithTextNoTip()), Bundle::localizedString("NOPlaylistTip"));
        EXPECT_TRUE(screen->listdataArray().isEmpty());
        EXPECT_FALSE(tipShows(screen->tipView()));
    }
}

TEST_F(GuideScreenTest, AReplyForAnotherChannelIsCachedButNotShown)
{
    // The delay leaves time to switch the channel while the request is still under way.
    server.route("GET", "/c/xinwen/20270115",
                 {.body = R"({"xinwen":{"program":[{"t":"慢","showTime":"10:00"}]}})", .delayMs = 100});
    setGuideSettings("c:" + url("/c/%@/%@"), {});
    at(12, 0);
    GuideCache::save(programmes({"8:00"}), "综合频道");
    show(channel("新闻频道"));
    screen->setTargetDic(channel("综合频道"));
    screen->loadData();
    // Waits on the cache, not on the screen, because the rows on the screen are expected to stay
    // as they are.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return GuideCache::todaysProgrammes("新闻频道").has_value(); }));
    // Gives a late update its chance to run, so the check below would catch rows of the wrong
    // channel.
    MainQueue::runPending();
    EXPECT_EQ(screen->listdataArray(), programmes({"8:00"}));
    EXPECT_EQ(GuideCache::todaysProgrammes("新闻频道"), QVariantList{programme("10:00", "慢")});
}

TEST_F(GuideScreenTest, AScreenReleasedMidDownloadStillCachesTheGuide)
{
    server.route("GET", "/c/tiyu/20270115",
                 {.body = R"({"tiyu":{"program":[{"t":"走","showTime":"10:00"}]}})", .delayMs = 100});
    setGuideSettings("c:" + url("/c/%@/%@"), {});
    at(12, 0);
    show(channel("体育频道"));
    // The window's root, the navigation controller and the test's own pointer each keep the screen
    // alive, so all three must go before the reply arrives.
    window->setRootViewController(nullptr);
    navigation.reset();
    std::weak_ptr<PlayListTableViewController> weak = screen;
    screen.reset();
    MainQueue::runPending();
    EXPECT_TRUE(weak.expired()) << "the download must not keep the screen";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return GuideCache::todaysProgrammes("体育频道").has_value(); }));
    MainQueue::runPending();
}

TEST_F(GuideScreenTest, TheTabletReloadsTheGuideOnEveryAppearance)
{
    Device::setIdiom(Device::Idiom::Tablet);
    at(12, 0);
    GuideCache::save(programmes({"8:00"}), "综合频道");
    show(channel("综合频道"));
    EXPECT_EQ(screen->listdataArray(), programmes({"8:00"}));

    // Changes the cache without telling the screen; the second row can appear only if the coming
    // appearance loads again.
    GuideCache::save(programmes({"8:00", "13:00"}), "综合频道");
    // The screen leaves and then returns. The checks sit between the begin and end of the return,
    // when the old rows are gone and the new ones not yet loaded.
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    screen->beginAppearanceTransition(true, false);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0) << "the table is cleared first";
    EXPECT_FALSE(screen->tipViewWithTextNoTip()->isHidden()) << "fading in";
    EXPECT_EQ(tipText(screen->tipViewWithTextNoTip()), Bundle::localizedString("TapToloadingPlaylistTip"));
    screen->endAppearanceTransition();
    MainQueue::runPending();
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(tipShows(screen->tipViewWithTextNoTip()));
    // At 12:00 the 8:00 programme is still running, as the next starts at 13:00.
    EXPECT_EQ(screen->selectedIndexPath()->row, 0);
}

TEST_F(GuideScreenTest, InReviewTheLoadingTipShowsForFiveMinutes)
{
    // Overrides the "1" from SetUp, and must come before the screen is built.
    ConfigAgent::getInstance().Appstate = "0";
    show({});
    EXPECT_TRUE(tipShows(screen->tipViewWithText()));
    EXPECT_EQ(tipText(screen->tipViewWithText()), Bundle::localizedString("TapToloadingPlaylistTip"));
    // The two steps land on either side of the 300 second limit: 299 still shows the tip, 301 no
    // longer does.
    MainQueue::advance(299);
    EXPECT_TRUE(tipShows(screen->tipViewWithText()));
    MainQueue::advance(2);
    EXPECT_FALSE(tipShows(screen->tipViewWithText()));
}

// The bar is lower on a phone in landscape: the first row follows it as the phone turns.
TEST_F(GuideScreenTest, TheRowsStartRightBelowTheBarInEitherOrientation)
{
    at(19, 40);
    showRows({programme("19:00", "新闻联播"), programme("19:31", "焦点访谈"), programme("20:00", "黄金档电视剧")});
    // Portrait comes twice to prove that turning back restores the first layout.
    const struct { UIInterfaceOrientation orientation; double barBottom; } cases[] = {
        {UIInterfaceOrientation::Portrait, 64}, {UIInterfaceOrientation::LandscapeLeft, 32}, {UIInterfaceOrientation::Portrait, 64}};
    for (const auto &c : cases) {
        if (window->interfaceOrientation() != c.orientation)
            ASSERT_TRUE(window->rotateToInterfaceOrientation(c.orientation));
        EXPECT_EQ(navigation->navigationBar()->frame().bottom(), c.barBottom);
        EXPECT_EQ(screen->tableView()->frame().top(), c.barBottom);
        // The table's bottom stays at the view's bottom, so a lower bar makes the table taller and
        // does not just shift it.
        EXPECT_EQ(screen->tableView()->frame().bottom(), screen->view()->bounds().bottom());
    }
}

TEST_F(GuideScreenTest, DoneDismissesThePresentedGuide)
{
    // Presenting needs a controller beneath the guide, so the screen is built by hand here and not
    // through show().
    auto presenter = std::make_shared<UIViewController>();
    window->setRootViewController(presenter);
    screen = std::make_shared<PlayListTableViewController>();
    navigation = std::make_shared<UINavigationController>(screen);
    presenter->presentViewController(navigation, false);
    ASSERT_EQ(presenter->presentedViewController(), navigation.get());
    screen->navigationItem().leftBarButtonItem()->trigger();
    // Lets the dismissal finish before the presenter is asked again.
    MainQueue::advance(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

// The guide as the phone and the tablet show it, with a reminder set on a programme to come.
class GuideScreenshotTest : public GuideScreenTest, public ::testing::WithParamInterface<Device::Idiom>
{
};

TEST_P(GuideScreenshotTest, GuideWithAReminderSet)
{
    // SetUp has already chosen the phone and built a window for it, so the idiom is set again and
    // the window rebuilt.
    Device::setIdiom(GetParam());
    window = std::make_unique<UIWindow>();
    window->makeKeyAndVisible();
    at(19, 40);
    const QVariantList rows = {programme("6:00", "朝闻天下"), programme("9:00", "生活早参考"), programme("12:00", "新闻30分"),
                               programme("12:35", "今日说法"), programme("17:40", "第一动画乐园"),
                               programme("19:00", "新闻联播"), programme("19:31", "焦点访谈"),
                               programme("19:59", "黄金档电视剧：人世间"), programme("21:50", "晚间新闻"),
                               programme("22:30", "纪录片：航拍中国 第三季"), programme("23:35", "午夜剧场")};
    GuideCache::save(rows, "综合频道");
    show(channel("综合频道"));
    // At 19:40 the last start is 19:31 in row 6, so row 7, at 19:59, is the first that offers a
    // reminder.
    ASSERT_EQ(screen->selectedIndexPath()->row, 6);
    PlayListTableViewCell *next = cell(7);
    ASSERT_NE(next, nullptr);
    UIDriver::tap(next->alarmClockBtn());
    ASSERT_EQ(alarmImage(next), "alarmClock_select");
    // Lets running animations settle so that the picture shows the final state.
    MainQueue::advance(1);
    EXPECT_TRUE(ScreenShot::save(window.get(), GetParam() == Device::Idiom::Phone ? "guide-phone" : "guide-tablet"));
}

// Names the two runs Phone and Tablet in the test output in place of the default indices.
INSTANTIATE_TEST_SUITE_P(Devices, GuideScreenshotTest, ::testing::Values(Device::Idiom::Phone, Device::Idiom::Tablet),
                         [](const auto &info) { return info.param == Device::Idiom::Phone ? "Phone" : "Tablet"; });
