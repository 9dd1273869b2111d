#include "MainQueue.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <map>
#include <mutex>
#include <unordered_map>

namespace {

struct QueueState
{
    QMutex mutex;
    quint64 nextId = 1;
    // Real time: tasks waiting for their timer; a missing id means cancelled or done.
    std::unordered_map<quint64, std::function<void()>> realTasks;
    // Virtual time: tasks by (due time in ms, id).
    bool virtualTime = false;
    qint64 virtualNowMs = 0;
    std::map<std::pair<qint64, quint64>, std::function<void()>> virtualTasks;
    // Set under the mutex as the application object starts to go away.
    bool applicationGone = false;
};

// Never destroyed: threads that live for the whole process (the player's watchdogs) may still
// post while static destructors run at exit, so the queue must outlive them.
QueueState &state()
{
    static QueueState *s = new QueueState;
    return *s;
}

void runRealTask(quint64 id)
{
    std::function<void()> task;
    {
        QMutexLocker lock(&state().mutex);
        auto it = state().realTasks.find(id);
        if (it == state().realTasks.end())
            return;
        task = std::move(it->second);
        state().realTasks.erase(it);
    }
    task();
}

void markApplicationGone()
{
    QMutexLocker lock(&state().mutex);
    state().applicationGone = true;
}

// Hands the task to the application's thread. Held under the queue's lock so that a thread
// posting at exit either finishes handing over before the application object starts to go
// away, or sees that it has gone and drops the task.
void scheduleReal(quint64 id, int ms)
{
    static std::once_flag watchExit;
    std::call_once(watchExit, [] { qAddPostRoutine(markApplicationGone); });
    QMutexLocker lock(&state().mutex);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || state().applicationGone)
        return;
    auto arm = [id, ms] { QTimer::singleShot(ms, QCoreApplication::instance(), [id] { runRealTask(id); }); };
    if (QThread::currentThread() == app->thread())
        arm();
    else
        QMetaObject::invokeMethod(app, arm, Qt::QueuedConnection);
}

} // namespace

MainQueue::TaskId MainQueue::postAfter(double seconds, std::function<void()> task)
{
    auto &s = state();
    const qint64 delayMs = seconds > 0 ? qint64(seconds * 1000.0 + 0.5) : 0;
    quint64 id;
    {
        QMutexLocker lock(&s.mutex);
        id = s.nextId++;
        if (s.virtualTime) {
            s.virtualTasks.emplace(std::make_pair(s.virtualNowMs + delayMs, id), std::move(task));
            return id;
        }
        s.realTasks.emplace(id, std::move(task));
    }
    scheduleReal(id, int(std::min<qint64>(delayMs, INT_MAX)));
    return id;
}

void MainQueue::post(std::function<void()> task)
{
    postAfter(0, std::move(task));
}

// Dropped tasks are destroyed after the lock is let go: what they hold (a player, a screen) may
// cancel or post tasks of its own as it goes.
void MainQueue::cancel(TaskId id)
{
    auto &s = state();
    // Dropped after the lock is released: a task's captures may cancel or post as they go.
    std::function<void()> dropped;
    QMutexLocker lock(&s.mutex);
    if (const auto real = s.realTasks.find(id); real != s.realTasks.end()) {
        dropped = std::move(real->second);
        s.realTasks.erase(real);
    }
    for (auto it = s.virtualTasks.begin(); it != s.virtualTasks.end(); ++it) {
        if (it->first.second == id) {
            dropped = std::move(it->second);
            s.virtualTasks.erase(it);
            break;
        }
    }
    lock.unlock();
}

void MainQueue::enableVirtualTime(const QDateTime &start)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    s.virtualTime = true;
    s.virtualNowMs = start.toMSecsSinceEpoch();
    const auto dropped = std::exchange(s.virtualTasks, {});
    lock.unlock();
}

void MainQueue::disableVirtualTime()
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    s.virtualTime = false;
    const auto dropped = std::exchange(s.virtualTasks, {});
    lock.unlock();
}

bool MainQueue::isVirtualTime()
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    return s.virtualTime;
}

void MainQueue::advance(double seconds)
{
    auto &s = state();
    qint64 target;
    {
        QMutexLocker lock(&s.mutex);
        if (!s.virtualTime)
            return;
        target = s.virtualNowMs + qint64(seconds * 1000.0 + 0.5);
    }
    while (true) {
        std::function<void()> task;
        {
            QMutexLocker lock(&s.mutex);
            auto it = s.virtualTasks.begin();
            if (it == s.virtualTasks.end() || it->first.first > target)
                break;
            s.virtualNowMs = std::max(s.virtualNowMs, it->first.first);
            task = std::move(it->second);
            s.virtualTasks.erase(it);
        }
        task();
    }
    QMutexLocker lock(&s.mutex);
    s.virtualNowMs = std::max(s.virtualNowMs, target);
}

int MainQueue::pendingCount()
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    return int(s.virtualTime ? s.virtualTasks.size() : s.realTasks.size());
}

QDateTime Clock::now()
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.virtualTime)
        return QDateTime::fromMSecsSinceEpoch(s.virtualNowMs);
    return QDateTime::currentDateTime();
}

double Clock::secondsSince1970()
{
    return double(now().toMSecsSinceEpoch()) / 1000.0;
}
