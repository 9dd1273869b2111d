/*
 * Keeps one mutex-guarded list of handlers and delivers a post in the order they were added. The
 * lock covers only the copying of matching entries, so a handler may call back into the center.
 * The copies share handler and alive flag with the list, which lets a removal reach a delivery
 * already under way.
 */
#include "NotificationCenter.h"

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void *owner, const QString &name, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_entries.push_back({owner, name, std::make_shared<Handler>(std::move(handler)),
                         std::make_shared<std::atomic_bool>(true)});
}

void NotificationCenter::removeObserver(const void *owner)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_entries, [owner](const Entry &e) {
        if (e.owner != owner)
            return false;
        e.alive->store(false);
        return true;
    });
}

void NotificationCenter::removeObserver(const void *owner, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_entries, [owner, &name](const Entry &e) {
        if (e.owner != owner || e.name != name)
            return false;
        e.alive->store(false);
        return true;
    });
}

void NotificationCenter::post(const QString &name, const QVariant &object)
{
    post(name, object, QVariantMap());
}

void NotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    std::vector<Entry> snapshot;
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry &e : m_entries)
            if (e.name == name)
                snapshot.push_back(e);
    }
    const Notification notification{name, object, userInfo};
    // The flag is read just before each call. Removal does not wait for a handler already running
    // on another thread, so what that handler uses must outlive the call.
    for (const Entry &e : snapshot)
        if (e.alive->load())
            (*e.handler)(notification);
}
