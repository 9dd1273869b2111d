#pragma once

#include "TimerThread.h"

#include <QString>

#include <memory>
#include <vector>

// One cache folder to clean: entries older than `timeInterval` seconds (measured against the
// time the task last ran) are deleted, at most once every `updateeInterval` seconds.
class CacheFileGCTask
{
public:
    CacheFileGCTask(QString cacheDir, double beforeDate, double updateTimeInterval);

    // YES (and `lastTime` moves to `now`) when `now` is strictly later than lastTime + interval.
    bool timeCheck(double now);
    void doCacheFileGC();

    QString cacheDir;
    double timeInterval;
    double updateeInterval;
    double lastTime = 0;
};

// Runs the registered clean-up tasks on a worker thread every 30 s. Tasks are only ever touched
// on that thread.
class CacheFileGCManager
{
public:
    static CacheFileGCManager &getInstance();
    CacheFileGCManager();

    void pushCacheFileGCTask(std::shared_ptr<CacheFileGCTask> task);

private:
    void gcThreadUpdate();

    std::vector<std::shared_ptr<CacheFileGCTask>> gcTaskArray;
    TimerThread gcThread;
};
