#include "TerminationSignals.h"

#include "Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler's only way out: it writes the signal's number here and the event loop reads it.
int wakePipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char number = char(signalNumber);
    // Nothing to do on a full pipe: a signal already waiting there ends the loop as well.
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &number, 1);
    errno = savedErrno;
}

bool setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals)
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    return true;
}

void quitOnWake()
{
    char number = 0;
    if (::read(wakePipe[0], &number, 1) != 1)
        return;
    setHandler(SIG_DFL);
    QCoreApplication::exit(128 + number);
}

} // namespace

bool TerminationSignals::quitEventLoopOnTermination()
{
    if (wakePipe[0] >= 0)
        return true;
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Log::line(QStringLiteral("cannot watch for termination signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    auto *notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, quitOnWake);
    if (!setHandler(onSignal)) {
        Log::line(QStringLiteral("cannot take the termination signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}
