/*
 * Converts between dates, calendar fields, day counts and text. Calendar fields and day counts use
 * the local time zone, while the text functions take a zone and a locale by name and use the
 * system's when the name is empty. Day counts go through wholeDaysBetween, which compares wall
 * clocks and not elapsed time.
 */
#include "DateExtensions.h"

#include <QLocale>

#include <cmath>

namespace {
QTimeZone zoneNamed(const QString &name)
{
    if (name.isEmpty())
        return QTimeZone::systemTimeZone();
    const QTimeZone zone(name.toUtf8());
    // A name that Qt does not know falls back to the system zone without an error.
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

QLocale localeNamed(const QString &identifier)
{
    return identifier.isEmpty() ? QLocale::system() : QLocale(identifier);
}

// Seconds on the local wall clock, so whole days are counted as the calendar sees them.
qint64 wallSeconds(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    // Adding the offset cancels daylight-saving shifts: a 23-hour day has 82800 elapsed seconds,
    // but the offset grows by 3600, so the difference is still 86400.
    return local.toSecsSinceEpoch() + local.offsetFromUtc();
}

qint64 wholeDaysBetween(const QDateTime &from, const QDateTime &to)
{
    // Rounds down and not towards zero: one second before the start gives -1, not 0.
    return qint64(std::floor(double(wallSeconds(to) - wallSeconds(from)) / 86400.0));
}
} // namespace

namespace DateExtensions {

QDateTime dateWithYear(int year, int month, int day)
{
    return dateWithYear(year, month, day, 0, 0, 0);
}

QDateTime dateWithYear(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

void getYear(const QDateTime &date, int *year, int *month, int *day)
{
    getYear(date, year, month, day, nullptr, nullptr, nullptr);
}

void getYear(const QDateTime &date, int *year, int *month, int *day, int *hour, int *minute, int *second)
{
    // Null output pointers are skipped, which is how the short form asks for the date alone.
    const QDateTime local = date.toLocalTime();
    if (year)
        *year = local.date().year();
    if (month)
        *month = local.date().month();
    if (day)
        *day = local.date().day();
    if (hour)
        *hour = local.time().hour();
    if (minute)
        *minute = local.time().minute();
    if (second)
        *second = local.time().second();
}

int daySinceBeginningOfTheYear(const QDateTime &date)
{
    const QDateTime firstMidnight = dateWithYear(date.toLocalTime().date().year(), 1, 1);
    // Counted from 1: 1 January gives 0 + 1 = 1, and 1 February gives 31 + 1 = 32.
    return int(wholeDaysBetween(firstMidnight, date)) + 1;
}

QDateTime dateRoundedToMidnight(const QDateTime &date)
{
    return QDateTime(date.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

QDateTime dateWithDaysSinceReferenceDate(qint64 days)
{
    // Day 0 is local midnight of 1 January 2001, the same origin as in daysSinceReferenceDate;
    // adding calendar days keeps the result at midnight.
    return dateWithYear(2001, 1, 1).addDays(days);
}

qint64 daysSinceReferenceDate(const QDateTime &date)
{
    return wholeDaysBetween(dateWithYear(2001, 1, 1), date);
}

QDateTime dateWithString(const QString &text, const QString &format, const QString &localeIdentifier,
                         const QString &timeZoneName)
{
    QDateTime date = localeNamed(localeIdentifier).toDateTime(text, format);
    if (!date.isValid())
        return QDateTime();
    // Keeps the clock reading and changes the zone, so a parsed 12:00 means 12:00 in the named
    // zone.
    date.setTimeZone(zoneNamed(timeZoneName));
    return date;
}

QString stringWithCachedFormat(const QDateTime &date, const QString &format, const QString &localeIdentifier,
                               const QString &timeZoneName)
{
    // Here the instant is kept and the clock reading converted, the reverse of what parsing does.
    return localeNamed(localeIdentifier).toString(date.toTimeZone(zoneNamed(timeZoneName)), format);
}

QTimeZone GMTTimeZone()
{
    static const QTimeZone gmt(QByteArrayLiteral("GMT"));
    return gmt;
}

} // namespace DateExtensions
