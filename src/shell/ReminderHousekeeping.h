#pragma once

#include "UILocalNotification.h"

#include <QDateTime>
#include <QList>

// What the application does with programme reminders when it becomes active and when one
// arrives. Main thread only.
namespace ReminderHousekeeping {

// The reminders that are over at `now`: those whose "time" of day (its digits as a number,
// "9:30" -> 930) lies before now's (hour x 100 + minute), and those whose fire date has passed,
// whatever their time of day.
QList<UILocalNotification> expired(const QList<UILocalNotification> &scheduled, const QDateTime &now);

// Becoming active: the icon badge goes to 0 and the expired reminders are cancelled.
void applicationDidBecomeActive();

// A reminder arrived: its scheduled twin (same "time" and "program") is cancelled, so it does
// not come again; one without a twin is left alone.
void didReceiveLocalNotification(const UILocalNotification &notification);

} // namespace ReminderHousekeeping
