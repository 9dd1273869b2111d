/*
 * Sorts out scheduled programme reminders that are over and cancels them, and cancels a delivered
 * reminder that is still on the schedule. Both paths read the "time" entry of a notification's
 * user info; the second also needs "program" to find the match. The selection takes the current
 * time as an argument and changes nothing itself, so cancelling is left to its caller.
 */
#include "ReminderHousekeeping.h"

#include "MainQueue.h"
#include "ProgrammeReminder.h"
#include "TextRules.h"
#include "UIApplication.h"

namespace {

int timeOfDayNumber(const QString &time)
{
    return Text::intValue(QString(time).remove(QLatin1Char(':')));
}

QString infoText(const UILocalNotification &notification, const char *key)
{
    return notification.userInfo.value(QString::fromLatin1(key)).toString();
}

} // namespace

namespace ReminderHousekeeping {

QList<UILocalNotification> expired(const QList<UILocalNotification> &scheduled, const QDateTime &now)
{
    const QTime clock = now.toLocalTime().time();
    // Both sides are hour and minute digits, and the comparison below is strict: at 9:30 a "9:30"
    // reminder gives 930 < 930 and stays, at 9:31 it gives 930 < 931 and is over.
    const int current = clock.hour() * 100 + clock.minute();
    QList<UILocalNotification> over;
    for (const UILocalNotification &notification : scheduled) {
        const QDateTime due = notification.effectiveFireDate();
        const bool passedToday = timeOfDayNumber(infoText(notification, "time")) < current;
        // A reminder that repeats by era never comes again once its date has passed.
        const bool once = notification.repeatInterval == NSCalendarUnit::None || notification.repeatInterval == NSCalendarUnit::Era;
        // Reminders that repeat at a shorter interval are not judged by their date, since a past
        // first date does not end them.
        const bool passedForGood = once && due.isValid() && due < now;
        if (passedToday || passedForGood)
            over.append(notification);
    }
    return over;
}

void applicationDidBecomeActive()
{
    UIApplication &application = UIApplication::sharedApplication();
    application.setApplicationIconBadgeNumber(0);
    // The loop runs over the separate list that expired() returns, so cancelling does not disturb
    // it.
    for (const UILocalNotification &notification : expired(application.scheduledLocalNotifications(), Clock::now()))
        application.cancelLocalNotification(notification);
}

void didReceiveLocalNotification(const UILocalNotification &notification)
{
    if (ProgrammeReminder::scheduledFor(infoText(notification, "time"), infoText(notification, "program")))
        UIApplication::sharedApplication().cancelLocalNotification(notification);
}

} // namespace ReminderHousekeeping
