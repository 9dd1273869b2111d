// The phone all-channels screen: when it downloads the channel list, its ads and the mail.
#include "AdInterstitial.h"
#include "BrowseFixtures.h"
#include "Bundle.h"
#include "ChannelStore.h"
#include "LiveViewController_iphone.h"
#include "LoopbackHttpServer.h"
#include "MFMailComposeViewController.h"
#include "MPMoviePlayerViewController.h"
#include "MainQueue.h"
#include "MenuNavigationController.h"
#include "NotificationCenter.h"
#include "PullToRefreshControl.h"
#include "QtPrinting.h"
#include "Settings.h"
#include "SharedHttpClient.h"
#include "TestSupport.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIImageView.h"
#include "UIWindow.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

using namespace BrowseFixtures;

namespace {

// Drives the phone channel screen against a loopback server on virtual time, checking when it
// fetches the list, when ads come and go, and what a feedback request leads to. What the screen
// does on appearing depends on shared state: the "lastopentime" record, ConfigAgent and Settings.
// Tests therefore set that state first and then call show() or appearAgain(). Timers move with
// MainQueue::advance, while real HTTP requests are awaited with waitUntil. Hooks and observers
// that point into a test or its fixture have to be removed before these go away.
const char *const kMirrors[] = {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"};

class LiveScreenTest : public ::testing::Test
{
protected:
    // All eight mirror names lead to the same route, so a single request count covers whichever
    // mirror the screen picks. The ConfigAgent values are written anew for each test because the
    // instance is shared. The cases below show their units: reloadTime 3 acts as three hours,
    // nofreshTime 15 as a quarter of an hour.
    void SetUp() override
    {
        server.route("GET", "/list.xml", {.body = TestSupport::demoChannelList(server.url(""))});
        for (const char *mirror : kMirrors)
            Settings::set(mirror, server.url("/list.xml"));
        // The hook captures the fixture and reads draw at each call, so a test may still change
        // the number after SetUp, as long as it does so before show().
        LiveViewController_iphone::setAdDraw([this] { return draw; });
        ConfigAgent &config = ConfigAgent::getInstance();
        config.isOpenLoadConfig = false;
        config.reloadTime = 3;
        config.nofreshTime = 15;
    }
    void TearDown() override
    {
        // The ad hook holds a pointer to this fixture, so it must be cleared before the fixture is
        // destroyed. The image loader is cleared for the tests that follow, since only one test
        // installs it.
        LiveViewController_iphone::setAdDraw({});
        UIImageView::setURLImageLoader({});
    }

    void show()
    {
        screen = LiveViewController_iphone::initWithFrame(QRectF(0, 0, 375, 667));
        window.setRootViewController(std::make_shared<MenuNavigationController>(screen));
        window.makeKeyAndVisible();
    }
    // The screen goes away and comes back, as when another drawer centre was shown.
    void appearAgain()
    {
        screen->beginAppearanceTransition(false, false);
        screen->endAppearanceTransition();
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
    }
    // Writes the record as local time in whole seconds. The dropped milliseconds can only make it
    // slightly older than asked, so a record set 10800 s back is at least three hours old. A
    // negative argument gives a time in the future: -3600 becomes one hour ahead.
    static void setLastDownload(double secondsAgo)
    {
        UserDefaults::standard().setString(
            Clock::now().addMSecs(qint64(-secondsAgo * 1000)).toLocalTime().toString("yyyy-MM-dd HH:mm:ss"), "lastopentime");
    }
    static QString lastDownload() { return UserDefaults::standard().stringForKey("lastopentime"); }
    int downloads() const { return server.requestCount("/list.xml"); }
    // The requests for the list that reached the server (at the built-in mirror or at the
    // list's own), once every request made until now has: the client sends requests in the
    // order they were made, and one made last is waited for.
    int listRequestsSoFar()
    {
        bool answered = false;
        // Nothing is routed at this address, so the answer may well be an error; both callbacks
        // count as answered, because only the arrival of an answer matters.
        SharedHttpClient::sharedClient().getPath(
            server.url("/after-the-others"), {}, [&](const HttpRequestOperation &, const QByteArray &) { answered = true; },
            [&](const HttpRequestOperation &, const HttpError &) { answered = true; });
        // A fatal ASSERT cannot be used in a function that returns a value, so a timeout is
        // recorded here and the count is still returned.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return answered; }));
        return downloads() + server.requestCount("/m1/tv/tv_encrypt_quendal110.xml")
            + server.requestCount("/p1/tv_encrypt_mbr4.xml");
    }
    // Lets a started download finish.
    bool downloadSettles()
    {
        // The refresh control is the sign that the download is over. Call this only once a refresh
        // is running, as the condition already holds while the control is idle.
        return TestSupport::waitUntil([&] {
            MainQueue::runPending();
            return !screen->refreshControl()->isRefreshing();
        });
    }

    // Declared first so that virtual time is in place before the server, window and screen are
    // built and is still there while they are destroyed, in reverse order.
    VirtualTimeScope virtualTime;
    LoopbackHttpServer server;
    int draw = 9;
    UIWindow window;
    LiveViewController_iphone::Ptr screen;
};

} // namespace

// With isOpenLoadConfig false the first appearance only writes a fixed old date and shows the
// spinner, which must end between 0.9 and 1.1 virtual seconds.
TEST_F(LiveScreenTest, FirstAppearanceWithoutTheOpeningDownloadSeedsTheRecordAndWaits)
{
    show();
    EXPECT_EQ(lastDownload(), "2014-3-24 00:00:00");
    EXPECT_TRUE(screen->refreshControl()->isRefreshing());
    MainQueue::advance(0.9);
    EXPECT_TRUE(screen->refreshControl()->isRefreshing());
    MainQueue::advance(0.2);
    EXPECT_FALSE(screen->refreshControl()->isRefreshing());
    // A plain downloads() could read 0 while a request is still on its way, so the check for no
    // request first lets earlier ones reach the server.
    EXPECT_EQ(listRequestsSoFar(), 0);

    // The next pull finds the seed long past.
    screen->refreshControl()->triggerRefresh();
    ASSERT_TRUE(downloadSettles());
    EXPECT_EQ(downloads(), 1);
    EXPECT_GT(screen->mainTableView()->numberOfSections(), 0);
    EXPECT_TRUE(screen->tipLable()->isHidden());
}

TEST_F(LiveScreenTest, FirstAppearanceDownloadsWhenTheListAsksAndTellsOfANewList)
{
    ConfigAgent::getInstance().isOpenLoadConfig = true;
    int disclaimers = 0;
    // The observer must be in place before show(), which starts the download that posts this. It
    // writes to a local variable, so it is removed at the end of the test.
    NotificationCenter::defaultCenter().addObserver(this, "ShowDisclaimerIfany", [&](const Notification &) { ++disclaimers; });
    show();
    ASSERT_TRUE(downloadSettles());
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(disclaimers, 1);
    EXPECT_EQ(screen->sections().numberOfSections(), 4);
    EXPECT_EQ(screen->mainTableView()->numberOfRowsInSection(0), 3);

    // A pull within the quarter hour downloads nothing.
    const int requestsBefore = listRequestsSoFar();
    // Next to no virtual time has passed since the download stamped the record, far less than the
    // 15 minutes of nofreshTime. The spinner still runs its second, so the user sees the pull
    // answered.
    screen->refreshControl()->triggerRefresh();
    MainQueue::advance(1.1);
    EXPECT_FALSE(screen->refreshControl()->isRefreshing());
    EXPECT_EQ(listRequestsSoFar(), requestsBefore);
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(LiveScreenTest, LaterAppearancesDownloadOnceReloadTimeHasPassed)
{
    // A record of this moment keeps show() from downloading, so every later request comes from
    // appearAgain().
    setLastDownload(0);
    show();
    EXPECT_EQ(downloads(), 0);

    // A missing record is seeded and counts as no time; the next appearance finds it old.
    UserDefaults::standard().removeObjectForKey("lastopentime");
    appearAgain();
    // This seed differs from the 2014-3-24 written on a first appearance, so the date tells which
    // of the two paths wrote it.
    EXPECT_EQ(lastDownload(), "2014-5-13 00:00:00");
    EXPECT_EQ(downloads(), 0);
    appearAgain();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return downloads() == 1; }));
    // A download's answer stamps the record; a stamp arriving after the next case set its own
    // would spoil that case, so each download is waited for to the end.
    const auto answerTaken = [&](const QString &before) {
        return TestSupport::waitUntil([&] { return lastDownload() != before; });
    };
    ASSERT_TRUE(answerTaken("2014-5-13 00:00:00"));

    // With reloadTime 3 the limit is 10800 s. A record 2 h 59 min old (10740 s) is too young, one
    // 3 h old is due, and one an hour in the future is not due.
    const struct
    {
        double secondsAgo;
        bool downloads;
    } cases[] = {{2 * 3600 + 59 * 60, false}, {3 * 3600, true}, {-3600, false}};
    for (const auto &c : cases) {
        const int before = downloads();
        const int requestsBefore = listRequestsSoFar();
        setLastDownload(c.secondsAgo);
        const QString stamped = lastDownload();
        appearAgain();
        if (c.downloads) {
            EXPECT_TRUE(TestSupport::waitUntil([&] { return downloads() > before; })) << c.secondsAgo;
            EXPECT_TRUE(answerTaken(stamped)) << c.secondsAgo;
            // Counted only after the answer has stamped the record, so that a second request made
            // by the same appearance has had time to show up.
            EXPECT_EQ(downloads() - before, 1) << c.secondsAgo;
        } else {
            EXPECT_EQ(listRequestsSoFar(), requestsBefore) << c.secondsAgo;
        }
    }
    // An unreadable record counts as no time at all.
    UserDefaults::standard().setString("yesterday", "lastopentime");
    const int requestsBefore = listRequestsSoFar();
    appearAgain();
    EXPECT_EQ(listRequestsSoFar(), requestsBefore);
}

// The index holds 24 titles here, however many sections there are. Thirty groups give T1 to T23
// and then the last, T30. With a user channel, "Custom" takes the first place, T1 to T23 follow
// and T30 drops out, while the table itself grows to 31 sections.
TEST_F(LiveScreenTest, IndexTitlesFollowTheUserChannels)
{
    QList<QPair<QString, QVariantList>> groups;
    QStringList titles;
    for (int i = 1; i <= 30; ++i) {
        titles << QString("T%1").arg(i);
        groups.append({titles.last(), {channel("c" + titles.last())}});
    }
    setGroups(groups);
    // A fresh record keeps show() from downloading a list that would replace the groups set above.
    setLastDownload(0);
    show();
    screen->addCostumerChannelOK();
    EXPECT_EQ(screen->mainTableView()->sectionIndexTitles(), titles.mid(0, 23) << "T30");
    EXPECT_EQ(screen->mainTableView()->numberOfSections(), 30);

    CustomChDataHelper::getInstance().AddChannelData(userChannel("Mine", "http://h/mine"));
    NotificationCenter::defaultCenter().post("Notification_AddCostumerChannelOK");
    EXPECT_EQ(screen->mainTableView()->sectionIndexTitles(), QStringList{Bundle::localizedString("Custom")} << titles.mid(0, 23));
    EXPECT_EQ(screen->mainTableView()->numberOfSections(), 31);
    EXPECT_TRUE(screen->mainTableView()->dataSource()->canEditRowAtIndexPath(screen->mainTableView(), {0, 0}));
    EXPECT_FALSE(screen->mainTableView()->dataSource()->canEditRowAtIndexPath(screen->mainTableView(), {1, 0}));
    // The helper is shared by the whole process, so a channel left in it would add a section in
    // later tests.
    CustomChDataHelper::getInstance().deleteAllObject();
}

// With a frequency N the first interstitial comes at the N+1-th closed player, then at every
// N-th; 0 or less shows none.
TEST_F(LiveScreenTest, ClosedPlayersBringAnInterstitialEveryFewCloses)
{
    Settings::set("AdInterstitialAddress", "http://ads.invalid/full.png");
    // Hands over a picture at once, so the interstitial is ready without any request to its
    // address.
    UIImageView::setURLImageLoader([](QObject *, const QString &, UIImageView::ImageCallback done) {
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        done(picture);
    });
    const struct
    {
        int frequency;
        QList<int> shownAt;
    } cases[] = {{3, {4, 7, 10}}, {1, {2, 3, 4, 5, 6, 7, 8, 9, 10}}, {0, {}}, {-2, {}}};
    setLastDownload(0);
    ConfigAgent::getInstance().Appstate = "1";
    ConfigAgent::getInstance().loadOpenAdRate_ip = 0;
    for (const auto &c : cases) {
        ConfigAgent::getInstance().fullAdFrequency_ip = c.frequency;
        show();
        MainQueue::advance(1);
        QList<int> shownAt;
        for (int close = 1; close <= 10; ++close) {
            NotificationCenter::defaultCenter().post("tapDoneByUser");
            if (screen->presentedViewController()) {
                shownAt << close;
                // The interstitial has to go before the next close; left on the screen, it would
                // be counted again at every following one.
                AdInterstitialManager::shared().cancelInterstitialForKey(Settings::value("AdKeyPhone"));
            }
        }
        EXPECT_EQ(shownAt, c.shownAt) << c.frequency;
        // Each case needs a new screen, as its closes are counted from 1 again. The window lets go
        // first, then the fixture, and the last second lets work still queued run out.
        window.setRootViewController(nullptr);
        screen.reset();
        MainQueue::advance(1);
    }
}

TEST_F(LiveScreenTest, HomeBannerLeavesAfterItsTimeAndIsNotHeldAfterwards)
{
    setLastDownload(0);
    ConfigAgent::getInstance().Appstate = "1";
    ConfigAgent::getInstance().bannerOnhomepageTime = 45;
    draw = 0;
    show();
    // A QPointer turns null when its object is destroyed, so the later check proves that the
    // banner was deleted and not just hidden. With a time of 45 s it is still there at 44 s and
    // gone at 46 s.
    QPointer<AdBannerView> banner = screen->largeAd();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isDescendantOfView(screen->view()));
    MainQueue::advance(44);
    EXPECT_NE(screen->largeAd(), nullptr);
    MainQueue::advance(2);
    EXPECT_EQ(screen->largeAd(), nullptr);
    EXPECT_TRUE(banner.isNull());
    screen->hideDelayed(true); // nothing left to take away
}

TEST_F(LiveScreenTest, ReviewModeShowsNoAdsButTapsStillPlay)
{
    setLastDownload(0);
    ConfigAgent::getInstance().Appstate = "2";
    // The same draw brings the banner in the test above, so its absence here is due to Appstate
    // "2" and not to the draw.
    draw = 0;
    show();
    MainQueue::advance(5);
    EXPECT_EQ(screen->largeAd(), nullptr);
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    setGroups({{"G", {channel("A", {entry("http://h/a.mp4", {{"ptag", "1"}})})}}});
    screen->addCostumerChannelOK();
    screen->didSelectRowAtIndexPath(screen->mainTableView(), {0, 0});
    EXPECT_NE(dynamic_cast<MPMoviePlayerViewController *>(screen->presentedViewController()), nullptr);
}

TEST_F(LiveScreenTest, FeedbackMailOrTheAlertWithoutAMailProgram)
{
    setLastDownload(0);
    show();
    MFMailComposeViewController::setMailHandlerProbe([] { return false; });
    NotificationCenter::defaultCenter().post("sendEmail");
    // Must be fatal, since the lines below take the first alert and an empty list has none.
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(UIAlertView::visibleAlerts().first()->title(), Bundle::localizedString("EMAIL_INVALID"));
    EXPECT_EQ(UIAlertView::visibleAlerts().first()->message(), Bundle::localizedString("EMAIL_SET"));
    UIAlertView::visibleAlerts().first()->dismissWithClickedButtonIndex(0, false);

    QList<QUrl> opened;
    MFMailComposeViewController::setMailHandlerProbe([] { return true; });
    MFMailComposeViewController::setMailOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    NotificationCenter::defaultCenter().post("sendEmail");
    // Waits for both the opened address and the closing of the compose screen; the virtual half
    // seconds let its timed steps run.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        MainQueue::advance(0.5);
        return !opened.isEmpty() && !screen->presentedViewController();
    }));
    // A mailto address carries its subject and body percent-encoded, so it is decoded before being
    // searched for readable text.
    const QString mail = QUrl::fromPercentEncoding(opened.first().toEncoded());
    EXPECT_TRUE(mail.startsWith("mailto:" + Settings::value("SupportMail"))) << mail.toStdString();
    EXPECT_TRUE(mail.contains(Bundle::localizedString("FEEDBACK"))) << mail.toStdString();
    EXPECT_TRUE(mail.contains("Version" + Bundle::version() + " :")) << mail.toStdString();
    // The opener writes to the local list, so both hooks are reset before that list goes out of
    // scope.
    MFMailComposeViewController::setMailHandlerProbe({});
    MFMailComposeViewController::setMailOpener({});
}
