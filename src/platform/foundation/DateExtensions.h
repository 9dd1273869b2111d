#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

// The date additions of the extension family. Dates are reckoned in the Gregorian calendar in the
// default (local) time zone. Formats are Qt date patterns ("yyyy-MM-dd HH:mm:ss"); a locale
// identifier ("en_US", empty for the current locale) and a time-zone name (empty for the default
// zone) choose how they are read and written. Safe from any thread.
namespace DateExtensions {

QDateTime dateWithYear(int year, int month, int day);
QDateTime dateWithYear(int year, int month, int day, int hour, int minute, int second);
// Each out-argument may be null.
void getYear(const QDateTime &date, int *year, int *month, int *day);
void getYear(const QDateTime &date, int *year, int *month, int *day, int *hour, int *minute, int *second);

// 1 on the first day of the date's year.
int daySinceBeginningOfTheYear(const QDateTime &date);
QDateTime dateRoundedToMidnight(const QDateTime &date);
// Days counted from 2001-01-01 00:00 in the default zone.
QDateTime dateWithDaysSinceReferenceDate(qint64 days);
qint64 daysSinceReferenceDate(const QDateTime &date);

// Invalid date when the text does not match. Two-letter month, day, hour, minute and second
// fields between separators also take one digit ("2014-3-24 0:00:00" for "yyyy-MM-dd HH:mm:ss"),
// as stored texts written by hand or by older versions have them.
QDateTime dateWithString(const QString &text, const QString &format, const QString &localeIdentifier = QString(),
                         const QString &timeZoneName = QString());
QString stringWithCachedFormat(const QDateTime &date, const QString &format, const QString &localeIdentifier = QString(),
                               const QString &timeZoneName = QString());

// The shared "GMT" zone.
QTimeZone GMTTimeZone();

} // namespace DateExtensions
