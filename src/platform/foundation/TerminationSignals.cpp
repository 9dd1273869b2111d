#include "TerminationSignals.h"

#include "Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler's only way out: it writes the signal's number here and the event loop reads it.
int wakePipe[2] = {-1, -1};
std::atomic_bool ending {false};
static_assert(std::atomic_bool::is_always_lock_free, "the signal handler needs a lock-free flag");

// A terminal's Ctrl+C or hang-up reaches every process of its job at once, and the scripts that
// started the program pass it on to it as well: that copy only repeats the first.
bool passedOnByParent(const siginfo_t *info)
{
    return info->si_code == SI_USER && info->si_pid == ::getppid();
}

void onSignal(int signalNumber, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    if (!ending.exchange(true)) {
        const char number = char(signalNumber);
        // Nothing to do on a full pipe: a signal already waiting there ends the loop as well.
        [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &number, 1);
    } else if (!passedOnByParent(info)) {
        // Delivered as soon as this handler returns, with the default action: the end at once.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    }
    errno = savedErrno;
}

bool takeSignals()
{
    struct sigaction action = {};
    action.sa_sigaction = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (const int signalNumber : kSignals)
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    return true;
}

void quitOnWake()
{
    char number = 0;
    if (::read(wakePipe[0], &number, 1) == 1)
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
    if (!takeSignals()) {
        Log::line(QStringLiteral("cannot take the termination signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}
