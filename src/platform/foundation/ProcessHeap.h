#pragma once

// The C library's heap in a program that runs for hours and starts and drops players over and
// over (a live channel reloaded after every stall). Each player's threads allocate and free
// tens of megabytes; the allocator keeps what they free for later use, spread over one arena
// per thread, and the process's resident memory would grow with every player even though the
// memory in use does not.
namespace ProcessHeap {

// Call once, first thing in main(), before any other thread starts: all threads then share one
// heap arena, so memory one player's threads freed is what the next player's threads take
// (with an arena per thread, each new thread's allocations land in a different one, and freed
// memory piles up in the others).
void prepare();

// Gives the unused pages of every arena back to the system a moment from now, once the objects
// a dropped player leaves to later turns of the main queue are gone (also after the Wi-Fi
// transfer server ended a streamed listing). Calls in quick succession make one release. Safe
// from any thread.
void releaseFreePagesSoon();

} // namespace ProcessHeap
