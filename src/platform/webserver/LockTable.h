#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

// The WebDAV write locks of one share, kept in memory for as long as the server runs. Paths are
// the share's relative paths ("/" the share, "/a/b" an item). A lock covers its root, and with
// infinite depth everything below it. Expired locks vanish on the next call (Clock time).
//
// Thread-safe: the server answers on several threads, and every call takes the table's mutex.
class LockTable
{
public:
    struct Lock
    {
        QByteArray token; // "urn:uuid:..."
        QString root;
        bool exclusive = true;
        bool infinite = false;
        QByteArray owner; // the client's owner element as a standalone document; may be empty
        int timeoutSeconds = 0;
        double expires = 0; // Clock seconds since 1970
    };

    static constexpr int defaultTimeoutSeconds = 600;
    static constexpr int longestTimeoutSeconds = 3600;
    // The timeout to grant for a "Timeout" header ("Second-60, Infinite"): the first usable
    // choice, never more than the longest; the default without one.
    static int grantedTimeout(const QByteArray &header);

    // A new lock, or none when it conflicts with one already held: an exclusive lock conflicts
    // with any lock on the same items, a shared one with exclusive locks only.
    std::optional<Lock> acquire(const QString &root, bool exclusive, bool infinite, const QByteArray &owner,
                                int timeoutSeconds);
    // Restarts the timeout of the lock with that token, when it covers `path`.
    std::optional<Lock> refresh(const QByteArray &token, const QString &path, int timeoutSeconds);
    // Removes the lock with that token when it covers `path`.
    bool release(const QByteArray &token, const QString &path);
    // The locks that cover `path`; with `below`, also those on items under it.
    QList<Lock> locksAffecting(const QString &path, bool below);
    // Forgets the locks on `path` and below: the items are gone (deleted, or moved away).
    void forgetWithin(const QString &path);

    static bool covers(const Lock &lock, const QString &path);
    static bool isWithin(const QString &path, const QString &folder);

private:
    void dropExpired();

    QMutex m_mutex;
    QList<Lock> m_locks;
};
