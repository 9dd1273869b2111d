#pragma once

#include "MainQueue.h"
#include "UILocalNotification.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

// The scheduled local notifications of the application: kept in a property-list file (written
// whole and atomically after every change, so a crash never loses or half-writes the list) and
// fired through MainQueue, hence on virtual time in tests, by the wall clock: a reminder is
// never early and at most half a minute late after the computer slept or its clock was set.
// Reminders fire only while the program runs; one that came due while it was not running
// fires right after the list is read.
// A fired notification leaves the list unless it repeats; a repeating one stays and fires again
// one interval later (an era-long interval never comes round). Main thread only.
class LocalNotificationScheduler
{
public:
    using FireHandler = std::function<void(const UILocalNotification &)>;

    // Reads the list kept at `path` (an unreadable file is set aside as "<path>.bad") and arms it.
    explicit LocalNotificationScheduler(QString path);
    ~LocalNotificationScheduler();
    LocalNotificationScheduler(const LocalNotificationScheduler &) = delete;
    LocalNotificationScheduler &operator=(const LocalNotificationScheduler &) = delete;

    // Called with each notification as it fires.
    void setFireHandler(FireHandler handler) { m_fireHandler = std::move(handler); }

    // A notification without a valid fire date is refused with a log line.
    bool schedule(const UILocalNotification &notification);
    QList<UILocalNotification> scheduled() const;
    // Removes the first scheduled notification equal to the given one; false when none is.
    bool cancel(const UILocalNotification &notification);
    void cancelAll();

    // The first moment after `after` at which a notification first due at `first` and
    // repeating by `unit` is due again; invalid when it does not come round again.
    static QDateTime nextFireDate(const QDateTime &first, NSCalendarUnit unit, const QDateTime &after);

private:
    struct Entry
    {
        UILocalNotification notification;
        QDateTime due;
        MainQueue::TaskId task = 0;
        quint64 serial = 0;
    };

    void load();
    void save() const;
    void arm(Entry &entry);
    // Fires the entry when it is due, else waits again.
    void wake(quint64 serial);

    QString m_path;
    std::vector<Entry> m_entries;
    FireHandler m_fireHandler;
    quint64 m_nextSerial = 1;
};
