/*
 * Keeps a walk as a stack of levels, the start at the bottom and the deepest folder on top.
 * Entering opens a folder relative to the top one, records its device and inode, pushes it and may
 * then close a descriptor further up. Leaving reopens the folder above if it was closed, checks it
 * against the recorded device and inode, and pops. Reading names turns the top level's descriptor
 * into a directory stream, which owns it from then on.
 */
#include "FolderTrail.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

// The source's stream becomes null, or its destructor would close the stream this level now reads.
FolderTrail::Level::Level(Level &&other) noexcept
    : folder(std::move(other.folder))
    , stream(std::exchange(other.stream, nullptr))
    , device(other.device)
    , inode(other.inode)
    , reopened(other.reopened)
{
}

FolderTrail::Level &FolderTrail::Level::operator=(Level &&other) noexcept
{
    if (this != &other) {
        close();
        folder = std::move(other.folder);
        stream = std::exchange(other.stream, nullptr);
        device = other.device;
        inode = other.inode;
        reopened = other.reopened;
    }
    return *this;
}

// Device and inode are kept: leave() compares them once the descriptor is gone.
void FolderTrail::Level::close()
{
    if (stream)
        ::closedir(stream);
    stream = nullptr;
    folder.reset();
}

FolderTrail::FolderTrail(Descriptor start, int flags, int keptOpen)
    : m_flags(flags)
    , m_keptOpen(std::max(1, keptOpen))
{
    if (std::optional<Level> level = levelOf(std::move(start)))
        m_levels.push_back(std::move(*level));
}

FolderTrail::~FolderTrail() = default;

std::optional<FolderTrail::Level> FolderTrail::levelOf(Descriptor folder)
{
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0)
        return std::nullopt;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return std::nullopt;
    }
    Level level;
    level.folder = std::move(folder);
    level.device = info.st_dev;
    level.inode = info.st_ino;
    return level;
}

bool FolderTrail::enter(const QByteArray &name)
{
    return enter(Descriptor(::openat(current(), name.constData(), m_flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
}

bool FolderTrail::enter(Descriptor folder)
{
    std::optional<Level> level = levelOf(std::move(folder));
    if (!level)
        return false;
    m_levels.push_back(std::move(*level));
    keepFewOpen();
    return true;
}

void FolderTrail::keepFewOpen()
{
    // One close is enough, as each enter() adds one level. With 4 kept open, depth 5 closes level
    // 1 and leaves 0 and 2 to 5 open. The index is at least 1, so the start is not touched.
    const int below = depth();
    if (below > m_keptOpen)
        m_levels[size_t(below - m_keptOpen)].close();
}

bool FolderTrail::leave()
{
    if (depth() <= 0)
        return true;
    if (!m_levels[m_levels.size() - 2].isOpen()) {
        Level &above = m_levels[m_levels.size() - 2];
        // The parent is reached through the child, so the child stays open until the checks pass;
        // a failure leaves the trail at the same depth.
        Descriptor parent(::openat(m_levels.back().descriptor(), "..", m_flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!parent || ::fstat(parent.get(), &info) != 0)
            return false;
        if (info.st_dev != above.device || info.st_ino != above.inode) {
            errno = ENOENT; // moved away meanwhile: the folder entered is no longer there
            return false;
        }
        above.folder = std::move(parent);
        above.reopened = true;
    }
    m_levels.pop_back();
    return true;
}

QByteArray FolderTrail::nextName(unsigned char *type)
{
    Level &level = m_levels.back();
    if (!level.stream) {
        level.stream = ::fdopendir(level.folder.get());
        if (!level.stream)
            return QByteArray();
        level.folder.release(); // the stream owns it now
    }
    while (const dirent *item = ::readdir(level.stream)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        if (type)
            *type = item->d_type;
        return name;
    }
    return QByteArray();
}
