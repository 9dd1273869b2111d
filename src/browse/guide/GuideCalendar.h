#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The device's calendar as the programme guide reads it: today's date, the weekday, the time
// of day and the zone's offset from GMT, all taken from Clock::now() in the device's zone.
// Tests put the device in another zone with setTimeZone. Main thread only.
class GuideCalendar
{
public:
    // The zone the device is in; an invalid zone means the system's.
    static void setTimeZone(const QTimeZone &zone);
    static QTimeZone timeZone();

    static QDateTime now();
    // "yyyyMMdd".
    static QString todayCompact();
    // Monday 1 ... Sunday 7.
    static int isoWeekday();
    // "sun", "mon", ... "sat".
    static QString weekdayAbbreviation();
    // The zone's offset from GMT in whole hours, truncated toward zero (GMT+5:30 gives 5).
    static int hoursFromGMT();
    // The hour × 100 + the minute of now: 905 at 9:05.
    static int currentTimeNumber();
};
