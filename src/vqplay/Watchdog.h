#pragma once

#include "TimerThread.h"

#include <QString>

#include <memory>

// The shared shape of the player's watchdogs: a thread of its own with one repeating timer that
// fires at once, then every interval. Each firing hands its check to the main thread, where the
// watched state is written, so nothing is read across threads.
class Watchdog
{
public:
    Watchdog(const QString &name, double intervalSeconds);
    virtual ~Watchdog() = default;
    // Ends the thread, waiting for a firing in progress; the end of the run calls it.
    void stop() { m_thread.stop(); }

protected:
    // Runs on the main thread at every firing.
    virtual void check() = 0;
    // Derived classes call this at the end of their constructor, once check() can run.
    void start();

private:
    // Checks already handed to the main thread skip a watchdog that has gone meanwhile.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    TimerThread m_thread;
};
