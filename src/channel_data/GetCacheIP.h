#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// The last location-lookup replies, oldest first, at most ten. They survive restarts in the
// property-list array file "georecor" in the caches folder and change only when a new reply
// arrives; the geo test reads them.
//
// Reading and replacing the list is safe from any thread (the geo test may run off the main
// thread); adding a reply is main-thread work, like the lookups that bring them.
class GetCacheIP
{
public:
    static constexpr int maximumCount = 10;

    // The one store; reads the file when first used.
    static GetCacheIP &sharedClient();

    QStringList IPinfo() const;
    // Replaces the list and writes the file atomically; a missing or empty list is ignored.
    void UpdateIPinfo(const QStringList &info);
    // Appends a reply, dropping the oldest so that no more than ten remain.
    void addReply(const QString &reply);

    QString filePath() const { return m_path; }

private:
    GetCacheIP();

    const QString m_path;
    mutable QMutex m_mutex;
    QStringList m_info;
};
