/*
 * Answers the guide's calendar questions from the present moment, which now() converts into the
 * zone that timeZone() gives. The clock is read again at each call, so two answers taken around
 * midnight can belong to different days.
 */
#include "GuideCalendar.h"

#include "MainQueue.h"

namespace {
QTimeZone &deviceZone()
{
    static QTimeZone zone;
    return zone;
}
} // namespace

void GuideCalendar::setTimeZone(const QTimeZone &zone)
{
    deviceZone() = zone;
}

QTimeZone GuideCalendar::timeZone()
{
    // A default-constructed QTimeZone is invalid, so the system's zone applies until setTimeZone
    // has put a valid one in place.
    return deviceZone().isValid() ? deviceZone() : QTimeZone::systemTimeZone();
}

QDateTime GuideCalendar::now()
{
    return Clock::now().toTimeZone(timeZone());
}

QString GuideCalendar::todayCompact()
{
    return now().date().toString(QStringLiteral("yyyyMMdd"));
}

int GuideCalendar::isoWeekday()
{
    return now().date().dayOfWeek();
}

QString GuideCalendar::weekdayAbbreviation()
{
    static const char *const names[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    return QString::fromLatin1(names[isoWeekday() - 1]);
}

int GuideCalendar::hoursFromGMT()
{
    // The offset is that of the present moment, so summer time counts. Integer division drops the
    // rest: -12600 seconds (GMT-3:30) give -3.
    return now().offsetFromUtc() / 3600;
}

int GuideCalendar::currentTimeNumber()
{
    const QTime time = now().time();
    return time.hour() * 100 + time.minute();
}
