#include "MainQueue.h"
#include "TestSupport.h"

#include <QThread>

#include <optional>
#include <gtest/gtest.h>

TEST(MainQueue, VirtualTimeRunsDueTasksInOrder)
{
    VirtualTimeScope scope;
    const QDateTime start = Clock::now();
    QStringList ran;
    MainQueue::postAfter(5, [&] { ran << "5s"; });
    MainQueue::postAfter(1, [&] { ran << "1s"; });
    MainQueue::post([&] { ran << "now-a"; });
    MainQueue::post([&] { ran << "now-b"; });
    const auto cancelled = MainQueue::postAfter(2, [&] { ran << "cancelled"; });
    MainQueue::cancel(cancelled);

    MainQueue::advance(0);
    EXPECT_EQ(ran, QStringList({"now-a", "now-b"}));
    MainQueue::advance(300);
    EXPECT_EQ(ran, QStringList({"now-a", "now-b", "1s", "5s"}));
    EXPECT_EQ(start.secsTo(Clock::now()), 300);
}

TEST(MainQueue, TasksPostedByTasksRunWhenDue)
{
    VirtualTimeScope scope;
    QList<qint64> times;
    const QDateTime start = Clock::now();
    std::function<void()> tick = [&] {
        times << start.secsTo(Clock::now());
        if (times.size() < 4)
            MainQueue::postAfter(10, tick);
    };
    MainQueue::postAfter(10, tick);
    MainQueue::advance(35);
    EXPECT_EQ(times, QList<qint64>({10, 20, 30}));
    MainQueue::advance(5);
    EXPECT_EQ(times, QList<qint64>({10, 20, 30, 40}));
}

// A dropped task lets go of what it holds, and that may use the queue (a player whose
// destructor cancels its own timers): neither a cancel nor the end of virtual time may hang.
TEST(MainQueue, TasksDroppedUnrunMayUseTheQueueAsTheyGo)
{
    struct UsesQueueWhenReleased
    {
        ~UsesQueueWhenReleased() { MainQueue::cancel(MainQueue::postAfter(0, [] {})); }
    };
    enum class Drop { Cancel, EndOfVirtualTime, RealTimeCancel };
    for (Drop drop : {Drop::Cancel, Drop::EndOfVirtualTime, Drop::RealTimeCancel}) {
        std::optional<VirtualTimeScope> scope;
        if (drop != Drop::RealTimeCancel)
            scope.emplace();
        const auto id = MainQueue::postAfter(1, [held = std::make_shared<UsesQueueWhenReleased>()] {});
        if (drop != Drop::EndOfVirtualTime)
            MainQueue::cancel(id);
        scope.reset();
        SUCCEED() << int(drop);
    }
}

TEST(MainQueue, RealTimePostFromAnotherThreadRunsOnTheMainThread)
{
    QThread *mainThread = QThread::currentThread();
    QThread *ranOn = nullptr;
    bool cancelledRan = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        MainQueue::post([&] { ranOn = QThread::currentThread(); });
        MainQueue::cancel(MainQueue::postAfter(0.01, [&] { cancelledRan = true; }));
    }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, mainThread);
    // A task due after the cancelled one has run once the cancelled one would have.
    bool laterRan = false;
    MainQueue::postAfter(0.05, [&] { laterRan = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);
}

// A dropped task may hold the last reference to something that cancels its own task as it goes
// (a player): dropping must not wait on the queue's own lock.
TEST(MainQueue, DroppedTasksMayCancelAsTheyAreDestroyed)
{
    struct CancelsOnRelease
    {
        MainQueue::TaskId id = 0;
        ~CancelsOnRelease() { MainQueue::cancel(id); }
    };
    for (const char *how : {"cancel", "leave virtual time", "enter virtual time"}) {
        MainQueue::enableVirtualTime();
        auto holder = std::make_shared<CancelsOnRelease>();
        holder->id = MainQueue::postAfter(100, [] {});
        const auto task = MainQueue::postAfter(1, [holder] {});
        holder.reset();
        if (how == std::string("cancel"))
            MainQueue::cancel(task);
        else if (how == std::string("enter virtual time"))
            MainQueue::enableVirtualTime();
        MainQueue::disableVirtualTime();
        SUCCEED() << how;
    }
}
