/*
 * Turns a programme's start text into a date and a local notification, and finds that notification
 * again by its texts. The application's list of scheduled notifications is the only store:
 * schedule writes the two texts into the user info, and scheduledFor searches the list for them.
 */
#include "ProgrammeReminder.h"

#include "Bundle.h"
#include "GuideCalendar.h"
#include "Log.h"
#include "TextRules.h"
#include "UIApplication.h"

#include <QRegularExpression>

namespace {

const QString kTime = QStringLiteral("time");
const QString kProgram = QStringLiteral("program");

} // namespace

namespace ProgrammeReminder {

std::optional<UILocalNotification> scheduledFor(const QString &time, const QString &program)
{
    for (const UILocalNotification &notification : UIApplication::sharedApplication().scheduledLocalNotifications()) {
        const QVariantMap &info = notification.userInfo;
        if (info.value(kTime).toString() == time && info.value(kProgram).toString() == program)
            return notification;
    }
    return std::nullopt;
}

std::optional<QDateTime> fireDate(const QString &time)
{
    static const QRegularExpression clock(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = clock.match(time);
    if (!match.hasMatch())
        return std::nullopt;
    const QTime start(match.captured(1).toInt(), match.captured(2).toInt());
    // The pattern checks only the digits, so "25:10" gets this far and is turned away here.
    if (!start.isValid())
        return std::nullopt;
    // The date is always today's in the guide's time zone, so an hour already gone gives a moment
    // in the past.
    const QDateTime at(GuideCalendar::now().date(), start, GuideCalendar::timeZone());
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

bool schedule(const QString &time, const QString &program)
{
    const std::optional<QDateTime> at = fireDate(time);
    if (!at) {
        Log::line(QStringLiteral("no reminder for the programme time \"%1\": it is not a time of day").arg(time));
        return false;
    }
    UILocalNotification reminder;
    reminder.fireDate = *at;
    reminder.repeatInterval = NSCalendarUnit::Era;
    reminder.alertBody = Text::fillTemplate(Bundle::localizedString(QStringLiteral("NotificationContent_schedule")), {program});
    reminder.applicationIconBadgeNumber = 1;
    reminder.alertAction = Bundle::localizedString(QStringLiteral("NotificationMainScreenTip_schedule"));
    reminder.alertLaunchImage = QStringLiteral("Default");
    reminder.soundName = UILocalNotificationDefaultSoundName;
    // scheduledFor compares these texts exactly; trimming or reformatting them here would leave
    // the reminder impossible to find or cancel.
    reminder.userInfo = {{kTime, time}, {kProgram, program}};
    UIApplication::sharedApplication().scheduleLocalNotification(reminder);
    return true;
}

int programmeTimeNumber(const QString &time)
{
    // Without the colon, times compare as numbers: "9:00" gives 900, below 2030 for "20:30",
    // whereas as text "9:00" would sort after it. This relies on two-digit minutes.
    return Text::intValue(QString(time).remove(u':'));
}

} // namespace ProgrammeReminder
