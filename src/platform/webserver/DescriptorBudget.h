#pragma once


// The share of the process's open files (RLIMIT_NOFILE) the file servers may hold, so that a
// flood of clients never takes the descriptors the rest of the program needs (the player, the
// web engine, GLib's wakeup pipes: a thread that cannot get one ends the process).
//
// Each connection may hold `perConnection` (its socket and, for an upload, the temporary file, its
// hold and its folder; a download holds its file; the files of an upload form wait in one folder
// held as a whole, StagingFolder, and hold none). Walks over folder trees (COPY, deleting a
// folder) hold more, yet a bounded number whatever the depth (FolderTrail): only `treeWalks` of
// them run at once, each within `perTreeWalk`. The connection limits follow from what is left.
namespace DescriptorBudget {

constexpr int keptForTheProgram = 256;
constexpr int perConnection = 4;
constexpr int treeWalks = 4;
constexpr int perTreeWalk = 24;

struct ConnectionLimits
{
    int total = 0;     // connections served at once
    int perClient = 0; // of those, from one address
    // Connections past the total, being closed to make room for newcomers, still hold theirs.
    int withClosing() const { return total + perClient; }
};

// The limits that fit `openFileLimit` descriptors, never above `most` (and `mostPerClient`
// from one address, a quarter of the total at most so that four clients at their limit fit).
ConnectionLimits limitsFor(long openFileLimit, int most, int mostPerClient);
// The process's limit on open files now (its soft limit).
long openFileLimit();
// Raises the soft limit to the hard one, so that the servers may take all they were sized for;
// the servers poll their sockets, so descriptors past 1,024 are safe. Answers the limit now.
long raiseOpenFileLimit();

// A request thread that could not open an item for want of a descriptor notes it (DocumentPath),
// so that a refusal its checks then make (the item seemed missing) answers 503 instead.
void noteShortage();
// Whether one was noted on this thread since the last call.
bool takeShortage();

// Held while a request walks a folder tree: at most `treeWalks` at once in the process. A walk
// inside another one on the same thread (a copy removing what it left) rides on its permit.
// Waits a few seconds for one; when none comes it is invalid, and the request answers that the
// server is busy (statusForError(EMFILE): 503).
class TreeWalkPermit
{
public:
    TreeWalkPermit();
    ~TreeWalkPermit();
    TreeWalkPermit(const TreeWalkPermit &) = delete;
    TreeWalkPermit &operator=(const TreeWalkPermit &) = delete;
    explicit operator bool() const { return m_held; }

private:
    bool m_held = false;
};

} // namespace DescriptorBudget
