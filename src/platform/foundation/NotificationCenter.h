#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct Notification
{
    QString name;
    QVariant object; // the payload: a channel, an address, or a pointer wrapped in a QVariant
    QVariantMap userInfo; // details that go with the object, as the system player's finish reason
};

// Named notifications, delivered synchronously on the posting thread to every observer of the
// name, whoever posted. Observers may add and remove observers and post again from inside a
// delivery: a post works on a snapshot, and an observer removed meanwhile is skipped.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // The owner identifies the observer for removal (usually `this`).
    void addObserver(const void *owner, const QString &name, Handler handler);
    void removeObserver(const void *owner);
    void removeObserver(const void *owner, const QString &name);
    void post(const QString &name, const QVariant &object = QVariant());
    void post(const QString &name, const QVariant &object, const QVariantMap &userInfo);

private:
    struct Entry
    {
        const void *owner;
        QString name;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<std::atomic_bool> alive;
    };
    QMutex m_mutex;
    std::vector<Entry> m_entries;
};
