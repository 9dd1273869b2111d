/*
 * Runs a scheduler that keeps notifications in a file and passes each one to a fire handler when
 * its date comes. The fixture supplies the file path, a virtual clock and the list of fired
 * notifications, which every scheduler from open() appends to. Tests therefore compare two things:
 * what the file still holds and what was delivered. Time moves through MainQueue::advance(), and a
 * restart of the program is played by dropping one scheduler and opening another on the same path.
 */
#include "LocalNotificationScheduler.h"
#include "Log.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A programme reminder as the guide screen makes one.
UILocalNotification reminder(const QDateTime &fireDate, const QString &time, const QString &program)
{
    UILocalNotification n;
    n.fireDate = fireDate;
    n.alertBody = QStringLiteral("%1 is starting now.").arg(program);
    n.alertAction = QStringLiteral("Watch");
    n.alertLaunchImage = QStringLiteral("Default");
    n.applicationIconBadgeNumber = 1;
    n.soundName = UILocalNotificationDefaultSoundName;
    // For Era, nextFireDate() gives no further date, so such a reminder fires once and yet is not
    // treated as a one-off.
    n.repeatInterval = NSCalendarUnit::Era;
    n.userInfo = {{"time", time}, {"program", program}};
    return n;
}

class LocalNotificationSchedulerTest : public ::testing::Test
{
protected:
    QString path = TestSupport::freshDirectory("reminders") + "/LocalNotifications.plist";
    // Starts before the test body runs, so Clock::now() in the tests is already virtual time and
    // due dates can be reached without waiting.
    VirtualTimeScope virtualTime;
    QList<UILocalNotification> fired;

    std::unique_ptr<LocalNotificationScheduler> open()
    {
        auto scheduler = std::make_unique<LocalNotificationScheduler>(path);
        // The handler captures the fixture, so no scheduler may outlive it. It is set only after
        // construction, so a reminder that is overdue when the file is read can reach it only
        // because firing waits for the queue.
        scheduler->setFireHandler([this](const UILocalNotification &n) { fired << n; });
        return scheduler;
    }
};

} // namespace

TEST_F(LocalNotificationSchedulerTest, KeptListSurvivesAReloadExactlyAndFiresOnTime)
{
    const QDateTime now = Clock::now();
    UILocalNotification news = reminder(now.addSecs(60), "8:05", QString::fromUtf16(u"新闻联播"));
    news.repeatInterval = NSCalendarUnit::None;
    news.timeZone = QTimeZone::systemTimeZone(); // wall-clock time in the local zone
    news.userInfo.insert("count", 3);
    // The quarter second must survive the file. If it were dropped, the comparison after the
    // reload would fail and the notification would fire at 60 s instead of 60.25 s.
    news.fireDate = news.fireDate.addMSecs(250);
    const UILocalNotification film = reminder(now.addSecs(120), "20:30", "Film & <Talk>");
    {
        // The block destroys the first scheduler, so the second can know the two notifications
        // only from the file.
        auto first = open();
        first->schedule(news);
        first->schedule(film);
    }
    auto second = open();
    ASSERT_EQ(second->scheduled(), (QList<UILocalNotification>{news, film}));

    MainQueue::advance(60); // due at 60.25 s
    EXPECT_TRUE(fired.isEmpty());
    MainQueue::advance(1);
    ASSERT_EQ(fired, QList<UILocalNotification>{news});
    // a fired one-off leaves the kept list too; the era-long reminder stays until cancelled
    EXPECT_EQ(open()->scheduled(), QList<UILocalNotification>{film});
}

TEST_F(LocalNotificationSchedulerTest, CancelTakesOnlyTheNotificationEqualInEveryField)
{
    const UILocalNotification kept = reminder(Clock::now().addSecs(600), "9:30", "Weather");
    using Change = std::function<void(UILocalNotification &)>;
    // Each entry alters one field and leaves the others equal, so a comparison that skipped that
    // field would cancel the wrong notification and fail under its name.
    const std::pair<const char *, Change> changes[] = {
        {"fire date", [](UILocalNotification &n) { n.fireDate = n.fireDate.addSecs(1); }},
        {"time zone", [](UILocalNotification &n) { n.timeZone = QTimeZone("Europe/Paris"); }},
        {"body", [](UILocalNotification &n) { n.alertBody += "!"; }},
        {"action", [](UILocalNotification &n) { n.alertAction.clear(); }},
        {"has action", [](UILocalNotification &n) { n.hasAction = false; }},
        {"launch image", [](UILocalNotification &n) { n.alertLaunchImage.clear(); }},
        {"badge", [](UILocalNotification &n) { n.applicationIconBadgeNumber = 2; }},
        {"sound", [](UILocalNotification &n) { n.soundName.clear(); }},
        {"repeat", [](UILocalNotification &n) { n.repeatInterval = NSCalendarUnit::Day; }},
        {"user info", [](UILocalNotification &n) { n.userInfo["program"] = "Weather 2"; }},
    };
    auto scheduler = open();
    scheduler->schedule(kept);
    for (const auto &[field, change] : changes) {
        // A fresh copy for each entry keeps the changes from adding up.
        UILocalNotification other = kept;
        change(other);
        EXPECT_FALSE(scheduler->cancel(other)) << field;
    }
    ASSERT_EQ(scheduler->scheduled().size(), 1);
    // the screens cancel the value they found in the list, here after a reload
    scheduler.reset();
    scheduler = open();
    EXPECT_TRUE(scheduler->cancel(scheduler->scheduled().first()));
    // Another scheduler reads the file while the first is still open, which shows that a cancel is
    // saved at once and not when the scheduler closes.
    EXPECT_TRUE(open()->scheduled().isEmpty());
    MainQueue::advance(3600);
    EXPECT_TRUE(fired.isEmpty());
}

TEST_F(LocalNotificationSchedulerTest, RepeatingNotificationsStayAndComeRoundAgain)
{
    struct Case
    {
        NSCalendarUnit unit;
        double advanceSeconds;
        int firings;
    };
    // The first firing is at the start, and one due exactly at the end counts. Minute runs 210 s
    // and fires at 0, 60, 120 and 180, so 4; Hour runs 7200 s and fires at 0, 3600 and 7200, so 3.
    const Case cases[] = {
        {NSCalendarUnit::Minute, 60 * 3 + 30, 4},
        {NSCalendarUnit::Hour, 3600 * 2, 3},
        {NSCalendarUnit::Day, 86400 * 2 + 1, 3},
        {NSCalendarUnit::WeekOfYear, 86400 * 7, 2},
        {NSCalendarUnit::Era, 86400 * 400, 1},
    };
    for (const Case &c : cases) {
        fired.clear();
        auto scheduler = open();
        // All cases share one file, which still holds the previous case's notification; it has to
        // go before the queue runs.
        scheduler->cancelAll();
        UILocalNotification n = reminder(Clock::now(), "0:00", "Repeating");
        n.repeatInterval = c.unit;
        scheduler->schedule(n);
        MainQueue::advance(c.advanceSeconds);
        EXPECT_EQ(fired.size(), c.firings) << int(c.unit);
        // The kept value still has its first fire date after several firings, so cancelling by an
        // equal value goes on working.
        EXPECT_EQ(scheduler->scheduled(), QList<UILocalNotification>{n}) << int(c.unit);
        // a reload neither fires it again nor loses its rhythm
        scheduler = open();
        // The Hour and WeekOfYear cases stop exactly on a firing moment, so a reloaded scheduler
        // that had forgotten the last firing would deliver it twice here.
        MainQueue::runPending();
        EXPECT_EQ(fired.size(), c.firings) << int(c.unit);
    }
    // months keep their day where the month has it, counted from the first date
    const QDateTime jan31(QDate(2027, 1, 31), QTime(8, 0));
    EXPECT_EQ(LocalNotificationScheduler::nextFireDate(jan31, NSCalendarUnit::Month, jan31), QDateTime(QDate(2027, 2, 28), QTime(8, 0)));
    // Stepping on from 28 February would give 28 March; counting from 31 January gives 31 March.
    EXPECT_EQ(LocalNotificationScheduler::nextFireDate(jan31, NSCalendarUnit::Month, QDateTime(QDate(2027, 2, 28), QTime(8, 0))),
              QDateTime(QDate(2027, 3, 31), QTime(8, 0)));
    // The result is strictly later than the last argument: asked at exactly five years, it gives
    // the sixth.
    EXPECT_EQ(LocalNotificationScheduler::nextFireDate(jan31, NSCalendarUnit::Year, jan31.addYears(5)), jan31.addYears(6));
    EXPECT_FALSE(LocalNotificationScheduler::nextFireDate(jan31, NSCalendarUnit::Era, jan31).isValid());
}

TEST_F(LocalNotificationSchedulerTest, MissedWhileAwayFiresOnceAtTheNextReadAndBadInputLosesNothing)
{
    const UILocalNotification missed = reminder(Clock::now().addSecs(60), "8:05", "Missed");
    open()->schedule(missed);
    MainQueue::advance(3600); // the program was not running: nothing held the list
    EXPECT_TRUE(fired.isEmpty());
    auto scheduler = open();
    MainQueue::runPending();
    EXPECT_EQ(fired, QList<UILocalNotification>{missed});
    EXPECT_EQ(scheduler->scheduled(), QList<UILocalNotification>{missed}); // era-long: kept

    QStringList lines;
    // The sink writes to a local list, so it is removed before that list goes out of scope.
    Log::setSink([&](const QString &line) { lines << line; });
    UILocalNotification undated = missed;
    undated.fireDate = QDateTime();
    EXPECT_FALSE(scheduler->schedule(undated));
    // The live scheduler goes first, so it cannot write its own list over the junk text.
    scheduler.reset();
    TestSupport::writeFile(path, "not a property list");
    EXPECT_TRUE(open()->scheduled().isEmpty());
    Log::setSink({});
    // One line is for the refused undated notification, the other for the unreadable file.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(TestSupport::readFile(path + ".bad"), QByteArray("not a property list"));
}
