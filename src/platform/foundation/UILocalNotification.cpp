/*
 * Turns a scheduled notification into a property-list map and back, and works out the instant it
 * is due. Both directions share one set of keys, so a field added to the struct needs a key, a
 * line in each direction and a term in the comparison. Reading is strict about the fire date
 * alone; other absent fields fall back to defaults.
 */
#include "UILocalNotification.h"

namespace {
// These strings are the stored form: renaming one orphans that field in maps already saved, and
// for the fire date makes them unreadable.
const QString kFireDate = QStringLiteral("fireDate");
const QString kTimeZone = QStringLiteral("timeZone");
const QString kAlertBody = QStringLiteral("alertBody");
const QString kAlertAction = QStringLiteral("alertAction");
const QString kHasAction = QStringLiteral("hasAction");
const QString kLaunchImage = QStringLiteral("alertLaunchImage");
const QString kBadge = QStringLiteral("applicationIconBadgeNumber");
const QString kSoundName = QStringLiteral("soundName");
const QString kRepeatInterval = QStringLiteral("repeatInterval");
const QString kUserInfo = QStringLiteral("userInfo");

bool isKnownUnit(int value)
{
    // The cast is defined for every int because the enum's underlying type is fixed. Combined
    // values match no case: 24 (Month plus Day) is refused.
    switch (NSCalendarUnit(value)) {
    case NSCalendarUnit::None:
    case NSCalendarUnit::Era:
    case NSCalendarUnit::Year:
    case NSCalendarUnit::Month:
    case NSCalendarUnit::Day:
    case NSCalendarUnit::Hour:
    case NSCalendarUnit::Minute:
    case NSCalendarUnit::Second:
    case NSCalendarUnit::WeekOfYear:
        return true;
    }
    return false;
}
} // namespace

QDateTime UILocalNotification::effectiveFireDate() const
{
    if (!fireDate.isValid() || !timeZone.isValid())
        return fireDate;
    // Keeps the clock reading and swaps the zone: an instant that reads 09:00 on this machine
    // becomes 09:00 in timeZone, usually a different instant.
    const QDateTime local = fireDate.toLocalTime();
    return QDateTime(local.date(), local.time(), timeZone);
}

bool UILocalNotification::operator==(const UILocalNotification &other) const
{
    return fireDate == other.fireDate && timeZone == other.timeZone && alertBody == other.alertBody
        && alertAction == other.alertAction && hasAction == other.hasAction
        && alertLaunchImage == other.alertLaunchImage
        && applicationIconBadgeNumber == other.applicationIconBadgeNumber && soundName == other.soundName
        && repeatInterval == other.repeatInterval && userInfo == other.userInfo;
}

// The fire date is kept as milliseconds since 1970, so the instant survives exactly.
QVariantMap UILocalNotification::toPropertyList() const
{
    QVariantMap map{
        {kFireDate, fireDate.toMSecsSinceEpoch()},
        {kAlertBody, alertBody},
        {kAlertAction, alertAction},
        {kHasAction, hasAction},
        {kLaunchImage, alertLaunchImage},
        {kBadge, applicationIconBadgeNumber},
        {kSoundName, soundName},
        {kRepeatInterval, int(repeatInterval)},
        {kUserInfo, userInfo},
    };
    // An invalid zone is left out, so reading it back leaves timeZone invalid and the fire date
    // absolute.
    if (timeZone.isValid())
        map.insert(kTimeZone, QString::fromUtf8(timeZone.id()));
    return map;
}

std::optional<UILocalNotification> UILocalNotification::fromPropertyList(const QVariantMap &map)
{
    bool isNumber = false;
    // An absent key or a value that does not convert clears isNumber; a plain 0 is accepted as the
    // epoch.
    const qint64 msecs = map.value(kFireDate).toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    UILocalNotification n;
    n.fireDate = QDateTime::fromMSecsSinceEpoch(msecs);
    if (map.contains(kTimeZone))
        n.timeZone = QTimeZone(map.value(kTimeZone).toString().toUtf8());
    n.alertBody = map.value(kAlertBody).toString();
    n.alertAction = map.value(kAlertAction).toString();
    // Absent means true, matching the member's own default, where toBool alone would give false.
    n.hasAction = map.value(kHasAction, true).toBool();
    n.alertLaunchImage = map.value(kLaunchImage).toString();
    n.applicationIconBadgeNumber = map.value(kBadge).toInt();
    n.soundName = map.value(kSoundName).toString();
    const int unit = map.value(kRepeatInterval).toInt();
    n.repeatInterval = isKnownUnit(unit) ? NSCalendarUnit(unit) : NSCalendarUnit::None;
    n.userInfo = map.value(kUserInfo).toMap();
    return n;
}
