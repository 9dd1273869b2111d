#include "LockTable.h"

#include "MainQueue.h"

#include <QUuid>

int LockTable::grantedTimeout(const QByteArray &header)
{
    for (const QByteArray &item : header.split(',')) {
        const QByteArray choice = item.trimmed();
        if (choice.compare("Infinite", Qt::CaseInsensitive) == 0)
            return longestTimeoutSeconds;
        if (choice.startsWith("Second-")) {
            bool ok = false;
            const qint64 seconds = choice.mid(7).toLongLong(&ok);
            if (ok && seconds > 0)
                return int(std::min<qint64>(seconds, longestTimeoutSeconds));
        }
    }
    return defaultTimeoutSeconds;
}

bool LockTable::isWithin(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return true;
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool LockTable::covers(const Lock &lock, const QString &path)
{
    return lock.root == path || (lock.infinite && isWithin(path, lock.root));
}

std::optional<LockTable::Lock> LockTable::acquire(const QString &root, bool exclusive, bool infinite,
                                                  const QByteArray &owner, int timeoutSeconds)
{
    QMutexLocker locker(&m_mutex);
    dropExpired();
    for (const Lock &held : std::as_const(m_locks)) {
        const bool overlaps = covers(held, root) || (infinite && isWithin(held.root, root));
        if (overlaps && (exclusive || held.exclusive))
            return std::nullopt;
    }
    Lock lock;
    lock.token = "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    lock.root = root;
    lock.exclusive = exclusive;
    lock.infinite = infinite;
    lock.owner = owner;
    lock.timeoutSeconds = timeoutSeconds;
    lock.expires = Clock::secondsSince1970() + timeoutSeconds;
    m_locks.append(lock);
    return lock;
}

std::optional<LockTable::Lock> LockTable::refresh(const QByteArray &token, const QString &path, int timeoutSeconds)
{
    QMutexLocker locker(&m_mutex);
    dropExpired();
    for (Lock &lock : m_locks) {
        if (lock.token == token && covers(lock, path)) {
            lock.timeoutSeconds = timeoutSeconds;
            lock.expires = Clock::secondsSince1970() + timeoutSeconds;
            return lock;
        }
    }
    return std::nullopt;
}

bool LockTable::release(const QByteArray &token, const QString &path)
{
    QMutexLocker locker(&m_mutex);
    dropExpired();
    return m_locks.removeIf([&](const Lock &lock) { return lock.token == token && covers(lock, path); }) > 0;
}

QList<LockTable::Lock> LockTable::locksAffecting(const QString &path, bool below)
{
    QMutexLocker locker(&m_mutex);
    dropExpired();
    QList<Lock> found;
    for (const Lock &lock : std::as_const(m_locks)) {
        if (covers(lock, path) || (below && isWithin(lock.root, path)))
            found.append(lock);
    }
    return found;
}

void LockTable::forgetWithin(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    m_locks.removeIf([&](const Lock &lock) { return isWithin(lock.root, path); });
}

void LockTable::dropExpired()
{
    const double now = Clock::secondsSince1970();
    m_locks.removeIf([now](const Lock &lock) { return lock.expires <= now; });
}
