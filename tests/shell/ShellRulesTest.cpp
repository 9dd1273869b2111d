// The shell's rules that need no screen: the rate counter and tip, the reminder clean-up and the
// thumbnail deletion.
#include "Bundle.h"
#include "FilePathHelper.h"
#include "Log.h"
#include "MainQueue.h"
#include "RateTip.h"
#include "Settings.h"
#include "ReminderHousekeeping.h"
#include "TestSupport.h"
#include "ThumbnailCleaner.h"
#include "UIApplication.h"
#include "UIWindow.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The stored text is read as a number as far as its leading digits go: "12abc" counts as 12 and
// gives 13, while "abc" and an absent value count as 0 and give 1. The count wraps after 90000, so
// 89999 still moves to 90000 and only then does it start again at 1.
TEST(RateTip, CountsFromOneToNinetyThousandAndAgain)
{
    const struct { const char *stored; int next; } cases[] = {
        {nullptr, 1}, {"0", 1}, {"1", 2}, {"89999", 90000}, {"90000", 1}, {"abc", 1}, {"12abc", 13},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RateTip::nextOpenCount(c.stored ? QString(c.stored) : QString()), c.next) << (c.stored ? c.stored : "absent");
}

// A tip is due when the validity text is "1" and the count divides evenly by the frequency: with
// frequency "3", 6 is due and 7 is not. A frequency of "0", "x" or "" has to give false, since
// there is no usable number to divide by.
TEST(RateTip, IsDueOnMultiplesOfTheFrequencyWhileValid)
{
    const struct { int count; const char *valid; const char *frequency; bool due; } cases[] = {
        {3, "1", "1", true},  {6, "1", "3", true},   {7, "1", "3", false}, {5, "1", "0", false},
        {5, "1", "x", false}, {5, "0", "1", false},  {5, "", "1", false},  {5, "1", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RateTip::isDue(c.count, c.valid, c.frequency), c.due) << c.count << " " << c.valid << " " << c.frequency;
}

class RateTipAlert : public ::testing::Test
{
protected:
    // The user defaults outlive a single test, so the keys a former test may have left are removed
    // first. With "tipsvalid" on and a frequency of 1, each count is a due one, and a test decides
    // by its other keys alone whether the alert shows.
    void SetUp() override
    {
        window.makeKeyAndVisible();
        for (const char *key : {"openCount", "NotShowTip", "alwaysTip", "tipslink", "tipsword", "tipsgo"})
            defaults.removeObjectForKey(key);
        defaults.setString("1", "tipsValid");
        defaults.setString("1", "tipsfrequency");
        // Opened addresses are collected in `opened` instead of reaching a browser, so a test can
        // compare them.
        UIApplication::setURLOpener([this](const QUrl &url) { opened << url; return true; });
    }
    // The opener holds a pointer to this fixture and must be taken out before the fixture is gone.
    // Alerts still on screen are closed as well, because the list of visible alerts is shared and
    // the next test counts it.
    void TearDown() override
    {
        UIApplication::setURLOpener({});
        for (UIAlertView *alert : UIAlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }
    UserDefaults &defaults = UserDefaults::standard();
    UIWindow window;
    RateTip tip;
    QList<QUrl> opened;
};

TEST_F(RateTipAlert, OneAlertAtATimeAndTheCountAlwaysMoves)
{
    // Counts 1 and 2 are both due at frequency 1, yet the second call may not stack another alert
    // on the first. The counter must move all the same, hence "2" below.
    tip.applicationWillResignActive();
    tip.applicationWillResignActive();
    EXPECT_EQ(defaults.stringForKey("openCount"), "2");
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    UIAlertView *alert = tip.visibleAlert();
    EXPECT_EQ(alert->message(), Bundle::localizedString("TipRateWord"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), Bundle::localizedString("GotoRateBUTTON"));

    // Accepting opens the store page (no "tipslink") and marks the tip followed.
    alert->pressButton(1);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(Settings::value("StorePage"))});
    EXPECT_EQ(defaults.stringForKey("NotShowTip"), "1");
}

TEST_F(RateTipAlert, AFollowedTipStaysAwayUnlessTheListSaysAlways)
{
    // Count 1 would be due, so only the mark of a followed tip can keep the alert away here. The
    // counter still goes to 1.
    defaults.setString("1", "NotShowTip");
    defaults.setString("https://example.org/rate", "tipslink");
    tip.applicationWillResignActive();
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(defaults.stringForKey("openCount"), "1");

    // "alwaysTip" outweighs the mark, which is still set. The second call then shows the alert,
    // and its button opens "tipslink" in place of the store page.
    defaults.setString("1", "alwaysTip");
    tip.applicationWillResignActive();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    tip.visibleAlert()->pressButton(1);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/rate")});
}

// A reminder named by its time of day and its programme, due at `fireDate`.
UILocalNotification reminder(const QString &time, const QDateTime &fireDate)
{
    UILocalNotification n;
    n.fireDate = fireDate;
    n.alertBody = time;
    n.repeatInterval = NSCalendarUnit::Era;
    n.userInfo = {{"time", time}, {"program", "News"}};
    return n;
}

TEST(ReminderHousekeeping, ActivationAt0905CancelsWhatIsOver)
{
    const QDateTime now(QDate(2027, 3, 10), QTime(9, 5));
    // The clock stands at 09:05 on 10 March for the whole test, so which reminders are over does
    // not depend on when the test runs.
    MainQueue::enableVirtualTime(now);
    UIWindow window;
    window.makeKeyAndVisible();
    UIApplication &app = UIApplication::sharedApplication();
    // Reminders left from earlier would show up in the list compared at the end, so the test
    // begins with none scheduled.
    app.reloadLocalNotifications();
    app.cancelAllLocalNotifications();
    // Date and time count together: 21:00 of the day before is over although 21:00 is still ahead
    // on the clock, while the same time today stays.
    const struct { const char *time; int dayOffset; bool kept; } cases[] = {
        {"9:00", 0, false}, {"08:30", 0, false}, {"9:30", 0, true}, {"21:00", -1, false}, {"21:00", 0, true},
    };
    for (const auto &c : cases) {
        const QTime at = QTime::fromString(c.time, "H:mm");
        app.scheduleLocalNotification(reminder(c.time, QDateTime(now.date().addDays(c.dayOffset), at)));
    }
    app.setApplicationIconBadgeNumber(3);

    ReminderHousekeeping::applicationDidBecomeActive();

    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    QStringList kept;
    for (const UILocalNotification &n : app.scheduledLocalNotifications())
        kept << n.fireDate.toString("d HH:mm");
    // The day is part of the text because two reminders are set for 21:00. Only the one of the
    // 10th may be left.
    EXPECT_EQ(kept, QStringList({"10 09:30", "10 21:00"}));
    app.cancelAllLocalNotifications();
    MainQueue::disableVirtualTime();
}

TEST(ReminderHousekeeping, AReceivedReminderIsCancelledOnlyWithAScheduledTwin)
{
    MainQueue::enableVirtualTime(QDateTime(QDate(2027, 3, 10), QTime(9, 5)));
    UIApplication &app = UIApplication::sharedApplication();
    app.reloadLocalNotifications();
    app.cancelAllLocalNotifications();
    // Ten hours after the fixed 09:05 is 19:05 the same day, so the reminder is not yet over and
    // only the calls below can remove it.
    const UILocalNotification news = reminder("19:00", Clock::now().addSecs(3600 * 10));
    app.scheduleLocalNotification(news);
    // The copy differs from the scheduled reminder in its programme alone. It must cancel nothing,
    // which shows that the same time and fire date are not enough for a match.
    UILocalNotification stranger = news;
    stranger.userInfo["program"] = "Weather";
    ReminderHousekeeping::didReceiveLocalNotification(stranger);
    EXPECT_EQ(app.scheduledLocalNotifications().size(), 1);
    ReminderHousekeeping::didReceiveLocalNotification(news);
    EXPECT_TRUE(app.scheduledLocalNotifications().isEmpty());
    MainQueue::disableVirtualTime();
}

TEST(ThumbnailCleaner, DeletesInsideTheFolderAndNeverInTheWorkingDirectory)
{
    const QString folder = TestSupport::freshDirectory("thumbs/Thumbnail");
    const QString elsewhere = TestSupport::freshDirectory("thumbs/cwd");
    TestSupport::writeFile(folder + "/a.jpg", "a");
    TestSupport::writeFile(folder + "/b.jpg", "b");
    // A decoy of the same name where bare names would land.
    TestSupport::writeFile(elsewhere + "/a.jpg", "decoy");
    const QString previous = QDir::currentPath();
    // A deletion by bare file name would be resolved against the working directory: it would
    // remove the decoy a.jpg and leave the files in `folder`. Both outcomes are checked below.
    QDir::setCurrent(elsewhere);
    EXPECT_EQ(ThumbnailCleaner::deleteFilesIn(folder), 0);
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(TestSupport::readFile(elsewhere + "/a.jpg"), "decoy");

    // Nothing to delete is success too.
    EXPECT_EQ(ThumbnailCleaner::deleteFilesIn(folder), 0);
    EXPECT_EQ(ThumbnailCleaner::deleteFilesIn(folder + "/missing"), 0);
}

TEST(ThumbnailCleaner, DeletingAllReportsOnTheMainQueue)
{
    const QString folder = ThumbnailCleaner::thumbnailDirectory();
    TestSupport::writeFile(folder + "/x.jpg", "x");
    QStringList lines;
    // The sink writes into the local `lines`, so it is removed again before the test returns.
    Log::setSink([&](const QString &line) { lines << line; });
    bool done = false;
    ThumbnailCleaner::deleteAllThumbnails([&] { done = true; });
    // Completion is told through the callback, so the file and the log are looked at only after
    // `done` is set.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return done; }));
    Log::setSink({});
    EXPECT_FALSE(QFile::exists(folder + "/x.jpg"));
    EXPECT_TRUE(lines.contains("Done del cache files."));
}

} // namespace
