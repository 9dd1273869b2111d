/*
 * Posts a repeating check to the main thread.
 */
#include "Watchdog.h"

#include "MainQueue.h"

// m_alive is declared before m_thread, so it exists when the lambda takes its weak pointer.
Watchdog::Watchdog(const QString &name, double intervalSeconds)
    : m_thread(name, intervalSeconds, [this, alive = std::weak_ptr<int>(m_alive)] {
        MainQueue::post([this, alive] {
            if (alive.lock())
                check();
        });
    })
{
}

void Watchdog::start()
{
    m_thread.start();
}
