/*
 * Checks when and where timer and queue work runs. The first test moves a virtual clock by hand
 * and compares exact firing times, the second uses a real thread and waits, and the third checks
 * the order of queued tasks.
 */
#include "DispatchQueues.h"
#include "TestSupport.h"
#include "TimerThread.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

TEST(TimerThread, FiresAtStartThenEveryIntervalOnVirtualTime)
{
    VirtualTimeScope scope;
    const QDateTime start = Clock::now();
    QList<qint64> firings;
    TimerThread timer("watch", 60, [&] { firings << start.secsTo(Clock::now()); });
    timer.start();
    // The first firing is due at once and runs with the main queue, at second 0.
    MainQueue::advance(0);
    EXPECT_EQ(firings, QList<qint64>({0}));
    // 180 / 60 gives three more firings, each seeing its own due time on the clock.
    MainQueue::advance(180);
    EXPECT_EQ(firings, QList<qint64>({0, 60, 120, 180}));
    timer.stop();
    EXPECT_FALSE(timer.isValid());
    MainQueue::advance(600);
    EXPECT_EQ(firings.size(), 4);
}

TEST(TimerThread, RealThreadFiresOnItsOwnThreadAndRunsPostedTasks)
{
    std::atomic_int firings{0};
    std::atomic<QThread *> firedOn{nullptr};
    std::atomic<QThread *> postedOn{nullptr};
    TimerThread timer("worker", 0.02, [&] {
        firedOn = QThread::currentThread();
        ++firings;
    });
    timer.start();
    timer.post([&] { postedOn = QThread::currentThread(); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return firings >= 3 && postedOn != nullptr; }));
    EXPECT_NE(firedOn.load(), QThread::currentThread());
    EXPECT_EQ(postedOn.load(), firedOn.load());
    timer.stop();
    const int afterStop = firings;
    // Three intervals of 20 ms, long enough for a timer still running to show itself.
    QThread::msleep(60);
    EXPECT_EQ(firings.load(), afterStop);
}

TEST(SerialQueue, RunsTasksOneAtATimeInOrder)
{
    QList<int> order;
    std::atomic_int running{0};
    bool overlapped = false;
    {
        SerialQueue queue("VqMovie");
        for (int i = 0; i < 50; ++i)
            queue.async([&, i] {
                // A value other than 0 means that another task had begun and not yet finished.
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                order << i;
                running.fetch_sub(1);
            });
        // Returns after the tasks queued before it, so all 50 entries are in place when they are
        // counted.
        queue.sync([] {});
        EXPECT_EQ(order.size(), 50);
    }
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i);
}
