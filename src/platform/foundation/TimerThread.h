#pragma once

#include <QString>

#include <functional>
#include <memory>

class QThread;
class QObject;

// A worker thread that owns an event loop and one repeating timer. The timer fires once as soon
// as the thread runs, then every interval. Tasks can be handed to the thread with post().
//
// Under virtual time (MainQueue) there is no thread: firings and posted tasks run on the main
// queue at their virtual times, so tests step through them deterministically.
class TimerThread
{
public:
    TimerThread(QString name, double intervalSeconds, std::function<void()> onFire);
    ~TimerThread();

    void start();
    // Stops the timer and the thread; waits for a firing in progress to finish. Not from onFire.
    void stop();
    // A running timer that has not been stopped.
    bool isValid() const;
    void post(std::function<void()> task);

    TimerThread(const TimerThread &) = delete;
    TimerThread &operator=(const TimerThread &) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
