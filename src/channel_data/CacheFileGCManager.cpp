/*
 * Deletes outdated files from cache folders on the timer's thread: each firing asks every pushed
 * task whether it is due and lets it clean its folder. timeCheck must come before doCacheFileGC,
 * since it sets the `lastTime` from which file ages are measured.
 */
#include "CacheFileGCManager.h"

#include "FilePathHelper.h"
#include "MainQueue.h"
#include "TextRules.h"

#include <QDateTime>

CacheFileGCTask::CacheFileGCTask(QString dir, double beforeDate, double updateTimeInterval)
    : cacheDir(std::move(dir))
    , timeInterval(beforeDate)
    , updateeInterval(updateTimeInterval)
{
}

// With an interval of 60 and a last run at 1000, 1060 is refused and 1061 accepted.
bool CacheFileGCTask::timeCheck(double now)
{
    if (!(now > lastTime + updateeInterval))
        return false;
    lastTime = now;
    return true;
}

void CacheFileGCTask::doCacheFileGC()
{
    const FilePathHelper &files = FilePathHelper::getInstance();
    const QStringList names = files.getFilesInDirectory(cacheDir, QString()).value_or(QStringList());
    for (const QString &name : names) {
        const QString path = Text::appendingPathComponent(cacheDir, name);
        const QVariantMap attributes = files.getFileAttributeIn(path);
        const QDateTime modified = attributes.value(QStringLiteral("NSFileModificationDate")).toDateTime();
        // An entry without a readable date counts as dated 1970.
        const double modifiedAt = modified.isValid() ? double(modified.toMSecsSinceEpoch()) / 1000.0 : 0.0;
        if (lastTime > modifiedAt + timeInterval)
            files.deleteFile(path);
    }
}

CacheFileGCManager &CacheFileGCManager::getInstance()
{
    static CacheFileGCManager instance;
    return instance;
}

CacheFileGCManager::CacheFileGCManager()
    : gcThread(QStringLiteral("CacheFileGC"), 30.0, [this] { gcThreadUpdate(); })
{
    gcThread.start();
}

void CacheFileGCManager::pushCacheFileGCTask(std::shared_ptr<CacheFileGCTask> task)
{
    // The list is changed on the timer's thread, so gcThreadUpdate can walk it without a lock.
    gcThread.post([this, task] { gcTaskArray.push_back(task); });
}

void CacheFileGCManager::gcThreadUpdate()
{
    const double now = Clock::secondsSince1970();
    for (const auto &task : gcTaskArray)
        if (task->timeCheck(now))
            task->doCacheFileGC();
}
