/*
 * Divides the open-file limit among connections and holds back tree walks beyond their number.
 * Running walks are counted for the whole process under a mutex, while nesting and the shortage
 * flag are kept per thread.
 */
#include "DescriptorBudget.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <utility>

namespace DescriptorBudget {

ConnectionLimits limitsFor(long openFileLimit, int most, int mostPerClient)
{
    // With a limit of 1024: 1024 - 256 - 96 = 672 are left, and 672 * 4 / 20 gives 134
    // connections, 33 per client. With those being closed, 167 * 4 = 668 still fits. The clamps
    // need `most` of at least 4 and `mostPerClient` of at least 1.
    const long available = openFileLimit - keptForTheProgram - long(treeWalks) * perTreeWalk;
    // The total and a quarter of it for the connections being closed, each with its share.
    const long fitting = available * 4 / (perConnection * 5);
    ConnectionLimits limits;
    limits.total = int(std::clamp<long>(fitting, 4, most));
    limits.perClient = std::clamp(limits.total / 4, 1, mostPerClient);
    return limits;
}

long openFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1L << 20;
    return long(limit.rlim_cur);
}

long raiseOpenFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return openFileLimit();
}

namespace {
thread_local bool shortageNoted = false;
} // namespace

void noteShortage()
{
    shortageNoted = true;
}

bool takeShortage()
{
    // Reading clears the note, so it does not carry over to the thread's next request.
    return std::exchange(shortageNoted, false);
}

namespace {
std::mutex walksMutex;
std::condition_variable walkEnded;
int walksRunning = 0;
thread_local int walksOnThisThread = 0;
// Long enough for a short copy or deletion ahead to end; short against a client's patience.
constexpr std::chrono::seconds longestWaitForAWalk {5};
} // namespace

TreeWalkPermit::TreeWalkPermit()
{
    // Only the outermost walk takes a place; a nested one waiting for its own could wait on its
    // own thread.
    if (walksOnThisThread == 0) {
        std::unique_lock lock(walksMutex);
        if (!walkEnded.wait_for(lock, longestWaitForAWalk, [] { return walksRunning < treeWalks; }))
            return;
        ++walksRunning;
    }
    ++walksOnThisThread;
    m_held = true;
}

TreeWalkPermit::~TreeWalkPermit()
{
    // A permit that was never granted counted nothing, so it must not lower the counters.
    if (!m_held || --walksOnThisThread > 0)
        return;
    {
        const std::lock_guard lock(walksMutex);
        --walksRunning;
    }
    walkEnded.notify_one();
}

} // namespace DescriptorBudget
