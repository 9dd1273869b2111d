/*
 * Converts between dates, calendar fields, day counts and text, with the local zone as the
 * default. Day counts compare wall-clock seconds instead of elapsed time, so a daylight-saving
 * change does not shift them. Parsing tries the given pattern first and a more lenient form of it
 * second, and then assigns the requested zone. Formatting converts the date to that zone before
 * writing it.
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
    // An unknown zone name falls back to the system zone, just as an empty one does.
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

QLocale localeNamed(const QString &identifier)
{
    return identifier.isEmpty() ? QLocale::system() : QLocale(identifier);
}

// The same pattern with its two-letter month, day, hour, minute and second fields made one-letter
// wherever a separator bounds them, so "2014-3-24 0:00:00" reads like "2014-03-24 00:00:00" (the
// one-letter forms take one or two digits). Fields that touch another field keep their fixed
// width, since only the width tells where "yyyyMMdd" splits.
QString withFlexibleFields(const QString &format)
{
    static const QString kFields = QStringLiteral("MdHhms");
    QString relaxed;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        const bool boundedBefore = i == 0 || !format.at(i - 1).isLetter();
        const bool boundedAfter = i + run == format.size() || !format.at(i + run).isLetter();
        // "yyyy-MM-dd HH:mm:ss" becomes "yyyy-M-d H:m:s", while "yyyyMMdd" stays as it is because
        // its fields have letters beside them.
        if (run == 2 && kFields.contains(c) && boundedBefore && boundedAfter)
            relaxed += c;
        else
            relaxed += format.mid(i, run);
        i += run;
    }
    return relaxed;
}

// Seconds on the local wall clock, so whole days are counted as the calendar sees them.
qint64 wallSeconds(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    // Adding the UTC offset makes midnight to midnight 86400 seconds even on a day that really
    // lasts 23 or 25 hours.
    return local.toSecsSinceEpoch() + local.offsetFromUtc();
}

qint64 wholeDaysBetween(const QDateTime &from, const QDateTime &to)
{
    // Rounding down matters for dates before the start: one second earlier gives -1, where integer
    // division would give 0 and merge two days.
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
    // The added one makes January 1 day 1, so February 1 is 31 whole days later and gives 32.
    return int(wholeDaysBetween(firstMidnight, date)) + 1;
}

QDateTime dateRoundedToMidnight(const QDateTime &date)
{
    return QDateTime(date.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

QDateTime dateWithDaysSinceReferenceDate(qint64 days)
{
    return dateWithYear(2001, 1, 1).addDays(days);
}

qint64 daysSinceReferenceDate(const QDateTime &date)
{
    return wholeDaysBetween(dateWithYear(2001, 1, 1), date);
}

QDateTime dateWithString(const QString &text, const QString &format, const QString &localeIdentifier,
                         const QString &timeZoneName)
{
    const QLocale locale = localeNamed(localeIdentifier);
    QDateTime date = locale.toDateTime(text, format);
    // The strict pattern comes first, so the relaxed one only decides about texts that the strict
    // one rejects, such as "2014-3-24" for "yyyy-MM-dd".
    if (!date.isValid())
        date = locale.toDateTime(text, withFlexibleFields(format));
    if (!date.isValid())
        return QDateTime();
    // This keeps the clock reading and changes the instant: a parsed "12:00" becomes 12:00 in the
    // named zone. toTimeZone would convert the hour instead.
    date.setTimeZone(zoneNamed(timeZoneName));
    return date;
}

QString stringWithCachedFormat(const QDateTime &date, const QString &format, const QString &localeIdentifier,
                               const QString &timeZoneName)
{
    return localeNamed(localeIdentifier).toString(date.toTimeZone(zoneNamed(timeZoneName)), format);
}

QTimeZone GMTTimeZone()
{
    static const QTimeZone gmt(QByteArrayLiteral("GMT"));
    return gmt;
}

} // namespace DateExtensions
