#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A serial queue: one thread of its own runs its tasks one at a time, in order.
class SerialQueue
{
public:
    explicit SerialQueue(QString label);
    // Runs the tasks already queued, then ends the thread.
    ~SerialQueue();

    void async(std::function<void()> task);
    // Waits until the task has run. Never call from the queue's own thread.
    void sync(std::function<void()> task);
    QString label() const { return m_label; }

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

// The global concurrent queue: tasks run on Qt's shared thread pool.
class GlobalQueue
{
public:
    static void async(std::function<void()> task);

    // Drops this reference to an implicitly shared value on the pool. Freeing a large tree of
    // maps and lists takes about as long as building it did, and no caller needs to wait for it;
    // the shared reference counts make the release safe from any thread.
    template <typename T>
    static void release(T value)
    {
        async([held = std::move(value)]() mutable { held = T(); });
    }
};
