#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>

#include <optional>

// The calendar units a local notification may repeat by, with the system's values.
enum class NSCalendarUnit : int {
    None = 0,
    Era = 2, // one era later: in practice the notification fires once and stays scheduled
    Year = 4,
    Month = 8,
    Day = 16,
    Hour = 32,
    Minute = 64,
    Second = 128,
    WeekOfYear = 8192,
};

// The sound name that asks for the desktop's own notification sound.
inline const QString UILocalNotificationDefaultSoundName = QStringLiteral("UILocalNotificationDefaultSoundName");

// A reminder the application schedules for a moment: a value, compared field by field, so a
// screen can cancel the one it found in the scheduled list.
struct UILocalNotification
{
    QDateTime fireDate;
    // When valid, the fire date's local wall-clock time is read in this zone (so it follows
    // the zone, not the instant); when invalid, the fire date is an absolute instant.
    QTimeZone timeZone;
    QString alertBody;
    QString alertAction;
    bool hasAction = true;
    QString alertLaunchImage;
    int applicationIconBadgeNumber = 0;
    QString soundName;
    NSCalendarUnit repeatInterval = NSCalendarUnit::None;
    QVariantMap userInfo;

    // The instant it is due, its zone applied; invalid without a fire date.
    QDateTime effectiveFireDate() const;

    // Fields compared as values; fire dates as instants.
    bool operator==(const UILocalNotification &other) const;
    bool operator!=(const UILocalNotification &other) const { return !(*this == other); }

    // The property-list form kept in the preferences folder, and back. Nothing from a
    // dictionary without a valid fire date.
    QVariantMap toPropertyList() const;
    static std::optional<UILocalNotification> fromPropertyList(const QVariantMap &map);
};
