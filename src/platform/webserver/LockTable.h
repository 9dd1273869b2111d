#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <utility>

// The WebDAV write locks of one share, kept in memory for as long as the server runs. Paths are
// the share's relative paths ("/" the share, "/a/b" an item). A lock covers its root, and with
// infinite depth everything below it. Expired locks vanish on the next call (Clock time).
//
// What clients can make it keep is bounded: `mostLocks` in all, `mostLocksPerItem` on one item
// (shared locks), each owner at most `longestOwner` bytes. The locks are indexed by their root, so
// finding those that cover an item costs a lookup per folder above it, whatever the number of
// locks on other items.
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
    static constexpr int mostLocks = 1024;
    static constexpr int mostLocksPerItem = 32;
    static constexpr qsizetype longestOwner = 4096;
    // The timeout to grant for a "Timeout" header ("Second-60, Infinite"): the first usable
    // choice, never more than the longest; the default without one.
    static int grantedTimeout(const QByteArray &header);

    enum class Refusal { Conflict, ItemFull, TableFull };
    struct Acquired
    {
        std::optional<Lock> lock;
        Refusal refusal = Refusal::Conflict; // why there is none
    };
    // A new lock, or none when it conflicts with one already held (an exclusive lock conflicts
    // with any lock on the same items, a shared one with exclusive locks only) or when the item
    // or the table holds as many as it takes.
    Acquired acquire(const QString &root, bool exclusive, bool infinite, const QByteArray &owner, int timeoutSeconds);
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
    using ByRoot = std::map<QString, QList<Lock>>;
    void dropExpired();
    // The locks on `path` itself and the infinite ones on the folders above it.
    QList<Lock> covering(const QString &path) const;
    // The roots strictly below `path`, as a range of m_byRoot.
    std::pair<ByRoot::iterator, ByRoot::iterator> rootsBelow(const QString &path);
    Lock *find(const QByteArray &token, const QString &path);
    void remove(const QByteArray &token);

    QMutex m_mutex;
    ByRoot m_byRoot; // ordered, so that the roots below a folder lie side by side
    QHash<QByteArray, QString> m_rootByToken;
    std::set<std::pair<double, QByteArray>> m_byExpiry; // the next to expire first
};
