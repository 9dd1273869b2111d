#pragma once

#include "Descriptor.h"

#include <QByteArray>

#include <dirent.h>
#include <optional>
#include <sys/types.h>
#include <vector>

// The folders a walk has entered below a starting folder, the deepest last, holding descriptors
// for the start and the deepest few only: a walk down a tree of any depth holds a bounded number of them, so
// many requests walking deep trees at once stay within the process's limit on open files.
//
// A folder whose descriptor was let go is opened again on the way back up, through ".." of the
// folder below it, and only when that is still the very folder entered (the same device and
// inode): a folder that another program moved meanwhile stops the walk (ENOENT) instead of
// leading it elsewhere. That is what holding its descriptor all along would have given: the walk
// never reaches a folder it did not enter from the start. A folder opened again is read from its
// start again (reopened()). Used by one thread at a time.
class FolderTrail
{
public:
    // `start`, opened with `flags` (O_PATH, or O_RDONLY to read it), stays open while the trail
    // is used; the folders below are entered with the same flags.
    FolderTrail(Descriptor start, int flags, int keptOpen = 4);
    ~FolderTrail();
    FolderTrail(const FolderTrail &) = delete;
    FolderTrail &operator=(const FolderTrail &) = delete;

    // False when the start is no folder (errno says why); such a trail cannot be used.
    bool isValid() const { return !m_levels.empty(); }
    // The folders entered below the start.
    int depth() const { return int(m_levels.size()) - 1; }
    // The deepest folder (the start at depth 0).
    int current() const { return m_levels.back().descriptor(); }
    // Enters the folder `name` of the current one, never through a link; false with errno set
    // when it cannot be opened (or is not a folder).
    bool enter(const QByteArray &name);
    // Enters an item already opened below the current folder (with the trail's flags).
    bool enter(Descriptor folder);
    // Back to the folder above (none above the start); false with errno set when it cannot be
    // opened again as it was.
    bool leave();
    // Back to the start.
    void leaveAll() { m_levels.resize(1); }
    // Whether the current folder was opened again since it was entered: its reading began anew.
    bool reopened() const { return m_levels.back().reopened; }
    // The next name in the current folder (not "." or ".."), with its type as the folder tells
    // it (DT_UNKNOWN on file systems that do not); empty at the end or when it cannot be read.
    QByteArray nextName(unsigned char *type = nullptr);

private:
    struct Level
    {
        Descriptor folder; // invalid while let go, or while the stream holds it
        DIR *stream = nullptr;
        dev_t device = 0;
        ino_t inode = 0;
        bool reopened = false;

        Level() = default;
        Level(Level &&other) noexcept;
        Level &operator=(Level &&other) noexcept;
        ~Level() { close(); }
        int descriptor() const { return stream ? ::dirfd(stream) : folder.get(); }
        bool isOpen() const { return descriptor() >= 0; }
        void close();
    };
    // Lets go of the shallowest descriptor below the start beyond the number kept open.
    void keepFewOpen();
    // The item as a level of the trail; none (errno set) when it is no folder.
    static std::optional<Level> levelOf(Descriptor folder);

    const int m_flags;
    const int m_keptOpen;
    std::vector<Level> m_levels;
};
