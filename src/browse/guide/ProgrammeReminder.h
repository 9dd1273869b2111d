#pragma once

#include "UILocalNotification.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A programme reminder: a local notification at the programme's start today, whose user info
// {"time", "program"} holds the row's texts exactly as shown. Those two texts alone identify
// it, so two channels showing the same programme at the same time share one reminder.
// Main thread only (it reads the application's scheduled notifications).
namespace ProgrammeReminder {

// The scheduled reminder of the programme, if any.
std::optional<UILocalNotification> scheduledFor(const QString &time, const QString &program);

// Today at the programme's start ("8:05" or "20:30") in the device's zone; nothing for a time
// that is not an hour of one or two digits, ":" and two digits of minutes.
std::optional<QDateTime> fireDate(const QString &time);

// Schedules the programme's reminder; false, with a log line, when its time gives no fire date.
bool schedule(const QString &time, const QString &program);

// The number that orders programme times against the clock: "8:05" gives 805.
int programmeTimeNumber(const QString &time);

} // namespace ProgrammeReminder
