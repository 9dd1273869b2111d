#include "ProcessHeap.h"

#include "MainQueue.h"

#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Long enough for the deferred deletions of a dropped player's views and the end of its
// decoding queue.
constexpr double kReleaseDelaySeconds = 1.0;
constexpr int kArenas = 1; // the threads' own caches keep contention low

std::atomic<bool> releasePending = false;
} // namespace

void ProcessHeap::prepare()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void ProcessHeap::releaseFreePagesSoon()
{
    if (releasePending.exchange(true))
        return;
    MainQueue::postAfter(kReleaseDelaySeconds, [] {
        releasePending = false;
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
}
