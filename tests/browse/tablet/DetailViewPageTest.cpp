// The tablet's detail page: the checks before a channel plays, the play-request counter of the
// interstitial, the default channel, the guide and the popovers.
#include "AdInterstitial.h"
#include "ChannelListFixtures.h"
#include "DetailViewPage.h"
#include "GuideCache.h"
#include "GuideCalendar.h"
#include "LoopbackHttpServer.h"
#include "PlayBlockHelper.h"
#include "PlayListTableViewController.h"
#include "RateString.h"
#include "Settings.h"
#include "TabletFixture.h"
#include "TextRules.h"
#include "UIDriver.h"
#include "UIImageView.h"
#include "UIPopoverController.h"

#include <QFile>

using namespace BrowseFixtures;

namespace {

// Drives a DetailViewPage through the notifications and button taps it reacts to, and reads back
// its titles, tips, popovers and play flow. The block helper's clock, the advertisement draw, the
// picture loader and the settings popover's content can be replaced by fixed ones, so a result
// depends on the values a test sets. Those replacements and ConfigAgent are shared by the whole
// process; what the page consults as it appears has to be set before show(). The constant is a
// fixed offset of 28800 seconds, 8 hours east of UTC, without daylight saving.
const QTimeZone kChina(8 * 3600);

class DetailPageTest : public TabletTest
{
protected:
    void SetUp() override
    {
        TabletTest::SetUp();
        PlayBlockHelper::sharedClient().setDeviceTimeZone(kChina);
        // Frozen at 20:30, which lies inside the block from 20:00 to 21:00 used below and outside
        // the one from 08:00 to 09:00.
        PlayBlockHelper::sharedClient().setClock([] { return QDateTime(QDate(2026, 12, 17), QTime(20, 30), kChina); });
    }
    void TearDown() override
    {
        // Takes out what a test may have put in: these functions live in process-wide places and
        // may refer to variables of the test that has just ended.
        PlayBlockHelper::sharedClient().setClock({});
        DetailViewPage::setAboutPopoverFactory({});
        UIImageView::setURLImageLoader({});
        if (page)
            page->playerPagerView()->stopVedioAll();
        settle(); // the stopped player's decoder winds down
        TabletTest::TearDown();
    }
    // Making the new page the root takes the earlier one off the window; work queued by its
    // appearance is then run. Delayed work, such as the opening interstitial, still waits for the
    // clock to be advanced.
    void show()
    {
        page = DetailViewPage::initWithFrame(QRectF(0, 0, 1024, 748));
        window.setRootViewController(page);
        MainQueue::runPending();
    }
    // Belongs to the current page: not usable before show() or after page.reset().
    PlayRequestFlow &flow() { return page->playerPagerView()->flow(); }
    // Interstitials get a picture, so that showing one presents it.
    void serveInterstitialPicture()
    {
        Settings::set("AdInterstitialAddress", "http://ads.invalid/full.png");
        // Answers within the call with a plain picture, so nothing is fetched and an interstitial
        // can be presented in the same step that asks for it.
        UIImageView::setURLImageLoader([](QObject *, const QString &, UIImageView::ImageCallback done) {
            QImage picture(32, 32, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            done(picture);
        });
    }
    void play(const QVariantMap &channel)
    {
        NotificationCenter::defaultCenter().post("onPlayVideo", channel);
        MainQueue::runPending();
    }

    DetailViewPage::Ptr page;
};

} // namespace

// Time block first, geo block second; a blocked channel stops what plays and never reaches the
// player page.
TEST_F(DetailPageTest, BlockedChannelsStopPlaybackAndAreNotHandedOver)
{
    const QString timeTip = Text::fillTemplate(Bundle::localizedString("Time_Block_WithTime"), {"20:00", "21:00"});
    const struct
    {
        const char *name;
        QVariantMap attributes;
        QString tip;
        bool geoChecked;
    } cases[] = {
        {"time block, geo not asked", {{"week", "1,2,3,4,5,6,7"}, {"bbtime", "20:00"}, {"betime", "21:00"}, {"geo", "11"}}, timeTip, false},
        {"geo block", {{"week", "1,2,3,4,5,6,7"}, {"bbtime", "08:00"}, {"betime", "09:00"}, {"geo", "11"}}, Bundle::localizedString("GEO_Block"), true},
    };
    // It is 20:30 in both cases. The first window covers it, so the time block decides and the geo
    // rule is not asked. The second, 08:00 to 09:00, does not, so the check goes on to the geo
    // rule, which blocks.
    for (const auto &c : cases) {
        show();
        play(channel("Free", {entry("http://h/a.m3u8")}));
        ASSERT_TRUE(waitForPlayer(flow(), "http://h/a.m3u8")) << c.name;
        // The free channel passes through the checks too; its lines are dropped so that the geo
        // log line can come only from the blocked one.
        logLines.clear();

        play(channel("Blocked", {entry("http://h/b.m3u8")}, c.attributes));
        EXPECT_TRUE(tipShows(page->tipViewWithText(), c.tip)) << c.name;
        EXPECT_EQ(logged("比较时候的"), c.geoChecked) << c.name;
        EXPECT_EQ(flow().vc(), nullptr) << c.name;
        EXPECT_EQ(flow().retryTimes(), PlayRequestFlow::kStoppedIndex) << c.name;
        EXPECT_EQ(flow().streamURLArray().size(), 1) << c.name; // still the free channel's list
        EXPECT_EQ(page->titleLable()->text(), "Free") << c.name;
        // Brackets the end of the tip: it is still up after 299 s and gone after 301.
        MainQueue::advance(299);
        EXPECT_TRUE(tipShows(page->tipViewWithText(), c.tip)) << c.name;
        MainQueue::advance(2);
        EXPECT_FALSE(tipShows(page->tipViewWithText(), c.tip)) << c.name;
    }
    // The expected tip comes from the same template, so this line is what proves that the start
    // stands before the end in the text.
    EXPECT_LT(timeTip.indexOf("20:00"), timeTip.indexOf("21:00"));
}

TEST_F(DetailPageTest, UserChannelsPlayUnderTheirName)
{
    show();
    play(userChannel("我的", "http://h/mine.m3u8"));
    ASSERT_TRUE(waitForPlayer(flow(), "http://h/mine.m3u8"));
    EXPECT_EQ(page->titleLable()->text(), "我的");
    EXPECT_FALSE(logged("比较时候的"));
    EXPECT_EQ(page->changeVideoTimes(), 1);
}

// The count runs 1..8887 and wraps to 0; an interstitial shows on every multiple of the
// frequency, the wrap included, and never with a frequency of 0 or less.
TEST_F(DetailPageTest, PlayRequestsBringAnInterstitialEveryFewRequests)
{
    serveInterstitialPicture();
    ConfigAgent::getInstance().useAdPlatform = "100,0";
    // Rate 0 keeps the opening interstitial out, so that what is presented comes from the counter
    // alone.
    ConfigAgent::getInstance().loadOpenAdRate_ipad = 0;
    for (const int frequency : {15, 0, -1}) {
        ConfigAgent::getInstance().fullAdFrequency = frequency;
        show();
        QList<int> counts, shownAt;
        // 8890 requests run past the wrap: request 8887 gives 8887, request 8888 gives 0 and
        // request 8890 gives 2.
        for (int request = 1; request <= 8890; ++request) {
            page->adjustShowFullAd();
            counts << page->changeVideoTimes();
            if (page->presentedViewController()) {
                shownAt << page->changeVideoTimes();
                // The one on show is closed before the next request; left up, it would be counted
                // again for the requests that follow.
                AdInterstitialManager::shared().cancelInterstitialForKey(Settings::value("AdKeyTablet"));
                MainQueue::runPending();
            }
        }
        EXPECT_EQ(counts.mid(8884), (QList<int>{8885, 8886, 8887, 0, 1, 2})) << frequency;
        QList<int> expected;
        if (frequency > 0) {
            // For 15 this gives 15, 30 and so on up to 8880, then the 0 of the wrap, 593 in all.
            // For 0 and -1 the list stays empty.
            for (int count = frequency; count < 8888; count += frequency)
                expected << count;
            expected << 0;
        }
        EXPECT_EQ(shownAt, expected) << frequency;
        window.setRootViewController(nullptr);
        page.reset();
        MainQueue::runPending();
    }
}

TEST_F(DetailPageTest, DefaultChannelFillsOnlyAnEmptyGuide)
{
    ConfigAgent::getInstance().Appstate = "0";
    show();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post("Notification_selectItemByObject");
    EXPECT_TRUE(page->playListTableViewController()->targetDic().isEmpty());
    EXPECT_EQ(page->titleLable()->text(), Bundle::localizedString("DETAILPAGE_TITLE"));

    const QVariantMap first = ChannelListFixtures::channelNamed("综合频道");
    center.post("Notification_selectItemByObject", first);
    EXPECT_EQ(page->playListTableViewController()->targetDic(), first);
    // The second channel is turned away because the guide already holds one: guide and title keep
    // the first.
    center.post("Notification_selectItemByObject", ChannelListFixtures::channelNamed("新闻频道"));
    EXPECT_EQ(page->playListTableViewController()->targetDic(), first);
    EXPECT_EQ(page->titleLable()->text(), "综合频道");
    EXPECT_TRUE(page->playerlistBtn()->isHidden()); // guide mode: the guide is in the page
    EXPECT_TRUE(tipShows(flow().tipViewWithText(), Bundle::localizedString("Tap2playTip")));

    // The periodic re-check has no channel to test and never stops playback.
    center.post("Notification_CheckBlockChannel");
    EXPECT_FALSE(page->tipViewWithText()->alpha() > 0 && !page->tipViewWithText()->isHidden());
}

// The first tap settles which popover the page keeps; the guide button appears once a channel
// is shown outside guide mode.
TEST_F(DetailPageTest, PopoversAreMadeOnceAndKept)
{
    QList<bool> asked;
    // Recording the argument shows both how often the page asks for the popover's content and for
    // which mode.
    DetailViewPage::setAboutPopoverFactory([&](bool reviewMode) {
        asked << reviewMode;
        auto content = std::make_shared<UIViewController>();
        content->setPreferredContentSize(reviewMode ? QSizeF(320, 290) : QSizeF(250, 350));
        return content;
    });
    ConfigAgent::getInstance().Appstate = "2"; // review mode
    show();
    page->aboutmeBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    UIPopoverController *about = page->popoverControllerAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isPopoverVisible());
    EXPECT_EQ(about->popoverContentSize(), QSizeF(320, 290));
    NotificationCenter::defaultCenter().post("closeaboutpge");
    EXPECT_FALSE(about->isPopoverVisible());
    // The mode changes after the popover was made. The same object comes back and the factory has
    // still been asked just once, so the later Appstate has no effect on it.
    ConfigAgent::getInstance().Appstate = "1";
    page->aboutmeBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(page->popoverControllerAbout(), about);
    EXPECT_EQ(asked, QList<bool>{true});

    EXPECT_TRUE(page->playerlistBtn()->isHidden());
    const QVariantMap news = ChannelListFixtures::channelNamed("新闻频道");
    // Appstate is "1" by now, so the channel goes to the popover's guide and the guide button
    // appears.
    page->fillShowItemDataSource(news);
    EXPECT_FALSE(page->playerlistBtn()->isHidden());
    EXPECT_EQ(page->playListTableViewControllerForPopOver()->targetDic(), news);
    page->playerlistBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_NE(page->popoverControllerPlayerlist(), nullptr);
    EXPECT_TRUE(page->popoverControllerPlayerlist()->isPopoverVisible());
    EXPECT_EQ(page->popoverControllerPlayerlist()->popoverContentSize(), QSizeF(320, 520));
}

// A channel of the list shows its guide, titled with its name and downloaded with its guide
// parameters: in the page in guide mode, and in the popover of the guide button otherwise.
TEST_F(DetailPageTest, AListChannelsGuideShowsInThePageAndInThePopover)
{
    LoopbackHttpServer server;
    server.route("GET", "/c/zonghe/20270115",
                 {.body = R"({"zonghe":{"program":[{"t":"新闻30分","showTime":"12:00"},{"t":"今日说法","showTime":"12:35"}]}})"});
    GuideCalendar::setTimeZone(kChina);
    // The two placeholders take the guide parameter and the day: zonghe and 20270115 give
    // /c/zonghe/20270115, the one route the server is given.
    ConfigAgent::getInstance().PlayerlistURL = "c:" + server.url("/c/%@/%@");
    ConfigAgent::getInstance().isEncrypt = false;
    const QVariantMap zonghe = ChannelListFixtures::channelNamed("综合频道");
    // The reply comes back asynchronously, so the main queue is run until both programmes of the
    // answer are rows.
    const auto guideShowsRows = [](PlayListTableViewController &guide) {
        return TestSupport::waitUntil([&] {
            MainQueue::runPending();
            return guide.tableView()->numberOfRowsInSection(0) == 2;
        });
    };
    for (const QString appstate : {"0", "1"}) {
        SCOPED_TRACE(appstate.toStdString());
        // A guide cached by the earlier pass could spare the download; removing it makes each pass
        // ask the server, which the count of 2 at the end relies on.
        QFile::remove(GuideCache::pathFor("综合频道").value());
        ConfigAgent::getInstance().Appstate = appstate;
        show();
        PlayListTableViewController *guide = nullptr;
        if (appstate == "0") {
            NotificationCenter::defaultCenter().post("Notification_selectItemByObject", zonghe);
            guide = page->playListTableViewController();
        } else {
            page->fillShowItemDataSource(zonghe);
            UIDriver::tap(page->playerlistBtn());
            ASSERT_TRUE(page->popoverControllerPlayerlist() && page->popoverControllerPlayerlist()->isPopoverVisible());
            guide = page->playListTableViewControllerForPopOver();
        }
        EXPECT_EQ(guide->title(), "综合频道");
        EXPECT_TRUE(guideShowsRows(*guide));
        window.setRootViewController(nullptr);
        page.reset();
        MainQueue::runPending();
    }
    EXPECT_EQ(server.requestCount("/c/zonghe/20270115"), 2);
    GuideCalendar::setTimeZone(QTimeZone());
    ConfigAgent::getInstance().PlayerlistURL.clear();
}

// Each appearance draws once: with a rate of 0.5 the draws ending in 0..4 bring the opening
// interstitial after the delay, the others none; review mode never.
// The opening advertisement closes the settings popover to show itself; when it has no picture
// to show, the popover stays open.
TEST_F(DetailPageTest, TheSettingsPopoverClosesOnlyForAnAdvertisementThatShows)
{
    DetailViewPage::setAboutPopoverFactory([](bool) {
        auto content = std::make_shared<UIViewController>();
        content->setPreferredContentSize(QSizeF(250, 350));
        return content;
    });
    ConfigAgent &config = ConfigAgent::getInstance();
    config.useAdPlatform = "100,0";
    // Rate 1 with a draw of 0 makes the advertisement due in both passes, so the picture alone
    // decides whether it shows.
    config.loadOpenAdRate_ipad = 1;
    config.loadFullDelay = 1.5;
    for (const bool pictureServed : {false, true}) {
        SCOPED_TRACE(pictureServed);
        if (pictureServed)
            serveInterstitialPicture();
        else
            Settings::set("AdInterstitialAddress", "");
        RateStringDraw::setDrawSource([] { return 0; });
        show();
        UIDriver::tap(page->aboutmeBtn());
        ASSERT_TRUE(page->popoverControllerAbout() && page->popoverControllerAbout()->isPopoverVisible());
        MainQueue::advance(1.6);
        EXPECT_EQ(page->popoverControllerAbout()->isPopoverVisible(), !pictureServed);
        EXPECT_EQ(page->presentedViewController() != nullptr, pictureServed);
        window.setRootViewController(nullptr);
        page.reset();
        MainQueue::runPending();
    }
    RateStringDraw::setDrawSource({});
}

TEST_F(DetailPageTest, OpeningInterstitialByDrawAndMode)
{
    serveInterstitialPicture();
    ConfigAgent &config = ConfigAgent::getInstance();
    config.useAdPlatform = "100,0";
    config.loadOpenAdRate_ipad = 0.5;
    config.loadFullDelay = 1.5;
    for (const QString appstate : {"1", "2"}) {
        config.Appstate = appstate;
        QList<int> shownFor;
        for (int draw = 0; draw < 10; ++draw) {
            // Draws 90 to 99 cover each last digit once; with rate 0.5 the digits 0 to 4 win,
            // which are the loop's draws 0 to 4. Set before show(), because the page draws as it
            // appears.
            RateStringDraw::setDrawSource([draw] { return 90 + draw; });
            show();
            // 1.4 s is short of the 1.5 s delay, so nothing may show yet; the further 0.2 s
            // carries the clock past it.
            MainQueue::advance(1.4);
            EXPECT_EQ(page->presentedViewController(), nullptr);
            MainQueue::advance(0.2);
            if (page->presentedViewController())
                shownFor << draw;
            window.setRootViewController(nullptr);
            page.reset();
            MainQueue::runPending();
        }
        EXPECT_EQ(shownFor, (appstate == "1" ? QList<int>{0, 1, 2, 3, 4} : QList<int>{})) << qPrintable(appstate);
    }
    RateStringDraw::setDrawSource({});
}
