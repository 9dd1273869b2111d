/*
 * Runs tasks in order on a thread owned by the queue, or hands them to Qt's pool. The mutex guards
 * the task list and the stop flag.
 */
#include "DispatchQueues.h"

#include <QThreadPool>

#include <future>

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_thread([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(std::function<void()> task)
{
    std::promise<void> done;
    async([&] {
        // The captured references stay valid because the caller blocks below until the promise is
        // set.
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void SerialQueue::run()
{
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Stopping ends the loop only once the list is empty.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // The lock is released by now, so a task may itself queue more.
        task();
    }
}

void GlobalQueue::async(std::function<void()> task)
{
    QThreadPool::globalInstance()->start(std::move(task));
}
