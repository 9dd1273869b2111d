/*
 * Calls a function at once and then at a fixed interval, on a thread of its own or, under virtual
 * time, through the main queue. start() picks the mode, and the presence of `thread` tells post()
 * which one is in use. The `running` flag makes repeated calls of start() or stop() do nothing,
 * and the destructor stops the timer.
 */
#include "TimerThread.h"

#include "MainQueue.h"

#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>

struct TimerThread::Impl
{
    QString name;
    double interval;
    std::function<void()> onFire;
    std::atomic_bool running{false};

    // Real time.
    std::unique_ptr<QThread> thread;
    QObject *context = nullptr; // lives on the thread
    QTimer *timer = nullptr;    // lives on the thread

    // Virtual time: a flag shared with the scheduled firings, so a stopped timer never fires.
    std::shared_ptr<std::atomic_bool> virtualAlive;

    void scheduleVirtual(double delay)
    {
        // The firing holds its own reference to the flag and tests it before touching `this`,
        // which may be gone by then.
        auto alive = virtualAlive;
        MainQueue::postAfter(delay, [this, alive] {
            if (!alive->load())
                return;
            onFire();
            // onFire may have stopped the timer, so the flag is read again before the next firing
            // is scheduled.
            if (alive->load())
                scheduleVirtual(interval);
        });
    }
};

TimerThread::TimerThread(QString name, double intervalSeconds, std::function<void()> onFire)
    : d(std::make_unique<Impl>())
{
    d->name = std::move(name);
    d->interval = intervalSeconds;
    d->onFire = std::move(onFire);
}

TimerThread::~TimerThread()
{
    stop();
}

void TimerThread::start()
{
    if (d->running.exchange(true))
        return;
    if (MainQueue::isVirtualTime()) {
        d->virtualAlive = std::make_shared<std::atomic_bool>(true);
        d->scheduleVirtual(0);
        return;
    }
    d->thread = std::make_unique<QThread>();
    d->thread->setObjectName(d->name);
    d->context = new QObject;
    d->context->moveToThread(d->thread.get());
    // The context must be deleted on its own thread; its child timer goes with it.
    QObject::connect(d->thread.get(), &QThread::finished, d->context, &QObject::deleteLater);
    Impl *impl = d.get();
    QObject::connect(d->thread.get(), &QThread::started, d->context, [impl] {
        // The timer is created here because a QTimer must be started on the thread it lives on.
        impl->timer = new QTimer(impl->context);
        impl->timer->setInterval(int(impl->interval * 1000));
        QObject::connect(impl->timer, &QTimer::timeout, impl->context, [impl] { impl->onFire(); });
        impl->timer->start();
        impl->onFire();
    });
    d->thread->start();
}

void TimerThread::stop()
{
    if (!d->running.exchange(false))
        return;
    if (d->virtualAlive) {
        d->virtualAlive->store(false);
        d->virtualAlive.reset();
    }
    if (d->thread) {
        d->thread->quit();
        // Waits for a running onFire to return, so call stop() from another thread.
        d->thread->wait();
        d->thread.reset();
        d->context = nullptr;
        d->timer = nullptr;
    }
}

bool TimerThread::isValid() const
{
    return d->running.load();
}

void TimerThread::post(std::function<void()> task)
{
    if (!d->running.load())
        return;
    if (!d->thread) {
        MainQueue::post(std::move(task));
        return;
    }
    QMetaObject::invokeMethod(d->context, std::move(task), Qt::QueuedConnection);
}
