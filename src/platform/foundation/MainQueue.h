#pragma once

#include <QDateTime>

#include <functional>

// The main thread's queue and the clock every timed step reads.
//
// Real time: tasks run on the Qt event loop of the main thread. Virtual time (tests): nothing
// runs until advance(), which runs every due task in order of due time, then posting order, and
// moves the clock; a task may post further tasks, which run in the same advance when due.
// post, postAfter and cancel are safe from any thread.
class MainQueue
{
public:
    using TaskId = quint64;

    static void post(std::function<void()> task);
    static TaskId postAfter(double seconds, std::function<void()> task);
    // A cancelled task never runs; cancelling a task that ran or an unknown id does nothing.
    static void cancel(TaskId id);

    static void enableVirtualTime(const QDateTime &start = QDateTime::fromSecsSinceEpoch(1'800'000'000));
    static void disableVirtualTime();
    static bool isVirtualTime();
    static void advance(double seconds);
    static void runPending() { advance(0); }
    static int pendingCount();
};

class Clock
{
public:
    static QDateTime now();
    static double secondsSince1970();
};
