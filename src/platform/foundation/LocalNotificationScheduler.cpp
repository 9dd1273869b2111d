#include "LocalNotificationScheduler.h"

#include "Log.h"
#include "PropertyList.h"

#include <QFile>

#include <algorithm>

namespace {

// Beside the notification's own fields: when it is due next, absent once it never is again.
const QString kDueAt = QStringLiteral("dueAt");

// One long timer would miss its moment: timers stand still while the computer sleeps, do not
// follow changes of the clock, and cannot wait longer than about 24 days. So a waiting
// notification looks at the clock at least this often.
constexpr double kLongestWaitSeconds = 30;

double secondsUntil(const QDateTime &moment)
{
    return qMax(0.0, Clock::now().msecsTo(moment) / 1000.0);
}

// The step of the fixed-length units in seconds; 0 for the calendar ones.
qint64 fixedStepSeconds(NSCalendarUnit unit)
{
    switch (unit) {
    case NSCalendarUnit::Second: return 1;
    case NSCalendarUnit::Minute: return 60;
    case NSCalendarUnit::Hour: return 3600;
    default: return 0;
    }
}

QDateTime addCalendarSteps(const QDateTime &first, NSCalendarUnit unit, qint64 steps)
{
    switch (unit) {
    case NSCalendarUnit::Day: return first.addDays(steps);
    case NSCalendarUnit::WeekOfYear: return first.addDays(7 * steps);
    case NSCalendarUnit::Month: return first.addMonths(int(steps));
    case NSCalendarUnit::Year: return first.addYears(int(steps));
    default: return QDateTime();
    }
}

// A rough lower bound of the steps between two moments, so long gaps are not walked one by one.
qint64 approximateSteps(NSCalendarUnit unit, qint64 seconds)
{
    switch (unit) {
    case NSCalendarUnit::Day: return seconds / 86400 - 1;
    case NSCalendarUnit::WeekOfYear: return seconds / (7 * 86400) - 1;
    case NSCalendarUnit::Month: return seconds / (31 * 86400) - 1;
    case NSCalendarUnit::Year: return seconds / (366 * 86400) - 1;
    default: return 0;
    }
}

} // namespace

LocalNotificationScheduler::LocalNotificationScheduler(QString path)
    : m_path(std::move(path))
{
    load();
}

LocalNotificationScheduler::~LocalNotificationScheduler()
{
    for (const Entry &entry : m_entries)
        MainQueue::cancel(entry.task);
}

QDateTime LocalNotificationScheduler::nextFireDate(const QDateTime &first, NSCalendarUnit unit, const QDateTime &after)
{
    if (!first.isValid())
        return QDateTime();
    if (first > after)
        return first;
    if (const qint64 step = fixedStepSeconds(unit)) {
        const qint64 steps = first.secsTo(after) / step + 1;
        return first.addSecs(steps * step);
    }
    qint64 steps = std::max<qint64>(1, approximateSteps(unit, first.secsTo(after)));
    for (QDateTime next = addCalendarSteps(first, unit, steps); next.isValid(); next = addCalendarSteps(first, unit, ++steps)) {
        if (next > after)
            return next;
    }
    return QDateTime();
}

bool LocalNotificationScheduler::schedule(const UILocalNotification &notification)
{
    if (!notification.effectiveFireDate().isValid()) {
        Log::line(QStringLiteral("a local notification without a fire date was not scheduled"));
        return false;
    }
    m_entries.push_back({notification, notification.effectiveFireDate(), 0, m_nextSerial++});
    arm(m_entries.back());
    save();
    return true;
}

QList<UILocalNotification> LocalNotificationScheduler::scheduled() const
{
    QList<UILocalNotification> list;
    for (const Entry &entry : m_entries)
        list.append(entry.notification);
    return list;
}

bool LocalNotificationScheduler::cancel(const UILocalNotification &notification)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry &entry) { return entry.notification == notification; });
    if (found == m_entries.end())
        return false;
    MainQueue::cancel(found->task);
    m_entries.erase(found);
    save();
    return true;
}

void LocalNotificationScheduler::cancelAll()
{
    for (const Entry &entry : m_entries)
        MainQueue::cancel(entry.task);
    m_entries.clear();
    save();
}

void LocalNotificationScheduler::arm(Entry &entry)
{
    MainQueue::cancel(entry.task);
    entry.task = 0;
    if (!entry.due.isValid())
        return;
    const quint64 serial = entry.serial;
    entry.task = MainQueue::postAfter(std::min(secondsUntil(entry.due), kLongestWaitSeconds), [this, serial] { wake(serial); });
}

void LocalNotificationScheduler::wake(quint64 serial)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [serial](const Entry &entry) { return entry.serial == serial; });
    if (found == m_entries.end())
        return;
    if (Clock::now() < found->due) {
        arm(*found);
        return;
    }
    const UILocalNotification fired = found->notification;
    if (fired.repeatInterval == NSCalendarUnit::None) {
        m_entries.erase(found);
    } else {
        // Occurrences missed while the program was away are not made up one by one.
        found->due = nextFireDate(fired.effectiveFireDate(), fired.repeatInterval, std::max(found->due, Clock::now()));
        arm(*found);
    }
    save();
    if (m_fireHandler)
        m_fireHandler(fired);
}

void LocalNotificationScheduler::load()
{
    if (!QFile::exists(m_path))
        return;
    const std::optional<QVariantList> list = PropertyList::readList(m_path);
    if (!list) {
        Log::line(QStringLiteral("the scheduled reminders could not be read; the file is kept as %1.bad").arg(m_path));
        PropertyList::moveAside(m_path);
        return;
    }
    for (const QVariant &item : *list) {
        const std::optional<UILocalNotification> notification = UILocalNotification::fromPropertyList(item.toMap());
        if (!notification) {
            Log::line(QStringLiteral("a scheduled reminder without a fire date was dropped"));
            continue;
        }
        // Whatever came due while the program was away fires once, right away (a repeating one
        // then keeps its own rhythm).
        const QVariantMap map = item.toMap();
        const QDateTime due = map.contains(kDueAt) ? QDateTime::fromMSecsSinceEpoch(map.value(kDueAt).toLongLong())
                                                   : QDateTime();
        m_entries.push_back({*notification, due, 0, m_nextSerial++});
        arm(m_entries.back());
    }
}

void LocalNotificationScheduler::save() const
{
    QVariantList list;
    for (const Entry &entry : m_entries) {
        QVariantMap map = entry.notification.toPropertyList();
        if (entry.due.isValid())
            map.insert(kDueAt, entry.due.toMSecsSinceEpoch());
        list.append(map);
    }
    if (!PropertyList::write(m_path, list))
        Log::line(QStringLiteral("the scheduled reminders could not be saved to %1").arg(m_path));
}
