/*
 * Grants, renews, finds and drops locks held in three indexes: by root path, by token and by
 * expiry. Each lock stands in all three, so acquire() and remove() change them together. The
 * public calls on a table take the mutex and, except for forgetWithin(), drop expired locks before
 * they look at anything. The private helpers take no mutex and rely on the caller holding it.
 */
#include "LockTable.h"

#include "MainQueue.h"

#include <QUuid>

// Choices are tried in the order written, and unusable ones are skipped: "Second-0, Second-60"
// gives 60, and "Second-7200" is cut to 3600.
int LockTable::grantedTimeout(const QByteArray &header)
{
    for (const QByteArray &item : header.split(',')) {
        const QByteArray choice = item.trimmed();
        if (choice.compare("Infinite", Qt::CaseInsensitive) == 0)
            return longestTimeoutSeconds;
        if (choice.startsWith("Second-")) {
            bool ok = false;
            const qint64 seconds = choice.mid(7).toLongLong(&ok);
            // Limited while still 64 bits wide, so the cast to int cannot overflow. A number too
            // big even for 64 bits leaves ok false.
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
    // The added slash keeps siblings apart: "/ab" is not within "/a". A folder counts as within
    // itself.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool LockTable::covers(const Lock &lock, const QString &path)
{
    return lock.root == path || (lock.infinite && isWithin(path, lock.root));
}

QList<LockTable::Lock> LockTable::covering(const QString &path) const
{
    QList<Lock> found;
    const auto own = m_byRoot.find(path);
    if (own != m_byRoot.end())
        found = own->second;
    // Climbs one folder at a time: for "/a/b" it looks up "/a" and then "/".
    QString folder = path;
    while (folder != QLatin1String("/")) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        // Without a slash past the first character the next step is "/", which ends the loop.
        folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
        const auto above = m_byRoot.find(folder);
        if (above == m_byRoot.end())
            continue;
        for (const Lock &lock : above->second) {
            if (lock.infinite)
                found.append(lock);
        }
    }
    return found;
}

std::pair<LockTable::ByRoot::iterator, LockTable::ByRoot::iterator> LockTable::rootsBelow(const QString &path)
{
    // With the slash, "/a" finds "/a/x" but neither "/a-b" nor "/ab", which sort before and after
    // that range.
    const QString prefix = path == QLatin1String("/") ? path : path + QLatin1Char('/');
    auto first = m_byRoot.lower_bound(prefix);
    // Can be true for "/" only, as any other prefix is longer than the path.
    if (first != m_byRoot.end() && first->first == path)
        ++first; // the share itself is not below itself
    auto end = first;
    while (end != m_byRoot.end() && end->first.startsWith(prefix))
        ++end;
    return {first, end};
}

LockTable::Acquired LockTable::acquire(const QString &root, bool exclusive, bool infinite, const QByteArray &owner,
                                       int timeoutSeconds)
{
    QMutexLocker locker(&m_mutex);
    dropExpired();
    // Two shared locks may stand together; any other pairing conflicts.
    const auto conflicts = [&](const Lock &held) { return exclusive || held.exclusive; };
    for (const Lock &held : covering(root)) {
        if (conflicts(held))
            return {};
    }
    // Only an infinite lock reaches below its root, so only then do locks further down matter.
    if (infinite) {
        const auto [first, end] = rootsBelow(root);
        for (auto below = first; below != end; ++below) {
            if (std::any_of(below->second.begin(), below->second.end(), conflicts))
                return {};
        }
    }
    if (m_rootByToken.size() >= mostLocks)
        return {std::nullopt, Refusal::TableFull};
    // Creates the list for a root without locks. The refusal below cannot leave an empty one
    // behind, since a new list is never full.
    QList<Lock> &onItem = m_byRoot[root];
    if (onItem.size() >= mostLocksPerItem)
        return {std::nullopt, Refusal::ItemFull};
    Lock lock;
    lock.token = "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    lock.root = root;
    lock.exclusive = exclusive;
    lock.infinite = infinite;
    lock.owner = owner;
    lock.timeoutSeconds = timeoutSeconds;
    lock.expires = Clock::secondsSince1970() + timeoutSeconds;
    onItem.append(lock);
    m_rootByToken.insert(lock.token, root);
    m_byExpiry.insert({lock.expires, lock.token});
    return {lock};
}

// The pointer leads into m_byRoot, so it holds only until that list changes and while the mutex is
// held. A token whose lock does not cover the path gives null, just like an unknown one.
LockTable::Lock *LockTable::find(const QByteArray &token, const QString &path)
{
    const auto root = m_rootByToken.constFind(token);
    if (root == m_rootByToken.constEnd())
        return nullptr;
    const auto item = m_byRoot.find(*root);
    if (item == m_byRoot.end())
        return nullptr;
    for (Lock &lock : item->second) {
        if (lock.token == token)
            return covers(lock, path) ? &lock : nullptr;
    }
    return nullptr;
}

std::optional<LockTable::Lock> LockTable::refresh(const QByteArray &token, const QString &path, int timeoutSeconds)
{
    QMutexLocker locker(&m_mutex);
    dropExpired();
    Lock *lock = find(token, path);
    if (!lock)
        return std::nullopt;
    // The expiry is part of the set's key, so the old entry has to go before the lock's time
    // changes.
    m_byExpiry.erase({lock->expires, lock->token});
    lock->timeoutSeconds = timeoutSeconds;
    lock->expires = Clock::secondsSince1970() + timeoutSeconds;
    m_byExpiry.insert({lock->expires, lock->token});
    return *lock;
}

bool LockTable::release(const QByteArray &token, const QString &path)
{
    QMutexLocker locker(&m_mutex);
    dropExpired();
    if (!find(token, path))
        return false;
    remove(token);
    return true;
}

void LockTable::remove(const QByteArray &token)
{
    const QString root = m_rootByToken.take(token);
    const auto item = m_byRoot.find(root);
    if (item == m_byRoot.end())
        return;
    QList<Lock> &locks = item->second;
    for (qsizetype i = 0; i < locks.size(); ++i) {
        if (locks.at(i).token == token) {
            // Does nothing when dropExpired() has already taken the entry out.
            m_byExpiry.erase({locks.at(i).expires, token});
            locks.removeAt(i);
            break;
        }
    }
    // Roots without locks do not stay in the map, so its size follows the locks held.
    if (locks.isEmpty())
        m_byRoot.erase(item);
}

QList<LockTable::Lock> LockTable::locksAffecting(const QString &path, bool below)
{
    QMutexLocker locker(&m_mutex);
    dropExpired();
    // No lock is found twice: covering() looks at the path and above, rootsBelow() strictly below.
    QList<Lock> found = covering(path);
    if (below) {
        const auto [first, end] = rootsBelow(path);
        for (auto item = first; item != end; ++item)
            found += item->second;
    }
    return found;
}

void LockTable::forgetWithin(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    // Tokens are gathered first because remove() can erase the very map entry an iteration stands
    // on. Infinite locks on folders above are not touched.
    QByteArrayList tokens;
    const auto collect = [&](const QList<Lock> &locks) {
        for (const Lock &lock : locks)
            tokens.append(lock.token);
    };
    if (const auto own = m_byRoot.find(path); own != m_byRoot.end())
        collect(own->second);
    const auto [first, end] = rootsBelow(path);
    for (auto item = first; item != end; ++item)
        collect(item->second);
    for (const QByteArray &token : std::as_const(tokens))
        remove(token);
}

void LockTable::dropExpired()
{
    const double now = Clock::secondsSince1970();
    // The set is ordered by time, so the loop stops at the first lock still running. One granted
    // at 1000 for 600 seconds is gone at 1600 exactly.
    while (!m_byExpiry.empty() && m_byExpiry.begin()->first <= now) {
        // A copy, since the erase below destroys the set's own.
        const QByteArray token = m_byExpiry.begin()->second;
        m_byExpiry.erase(m_byExpiry.begin());
        remove(token);
    }
}
