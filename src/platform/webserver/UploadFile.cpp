#include "UploadFile.h"

#include "FileOperations.h"
#include "Log.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
// When this process started, in nanoseconds of the real-time clock: the kernel keeps the start in
// clock ticks since boot; the boot clock says how long ago that was.
qint64 processStartNanoseconds()
{
    const QByteArray stat = [] {
        QFile file(QStringLiteral("/proc/self/stat"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The fields after the command name, which may hold blanks, start past its ")".
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    constexpr int startTimeField = 22 - 3; // field 22, counted from field 3
    if (fields.size() <= startTimeField)
        return 0;
    const qint64 startTicks = fields.at(startTimeField).toLongLong();
    timespec boot {}, now {};
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 sinceStart = (boot.tv_sec * 1000000000LL + boot.tv_nsec) - startTicks * (1000000000LL / ::sysconf(_SC_CLK_TCK));
    return now.tv_sec * 1000000000LL + now.tv_nsec - sinceStart;
}

// Whether a live upload or copy holds the temporary item `name` in `folder` (UploadFile::hold).
// The item is opened without following a link and without waiting on a pipe.
bool isHeld(int folder, const QByteArray &name)
{
    const Descriptor item(::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    return item && ::flock(item.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// The leftovers in `folder` and the folders below it (never through a link), to `depth` levels.
int removeLeftoversIn(int folder, qint64 startedAt, int depth)
{
    DIR *stream = ::fdopendir(folder);
    if (!stream) {
        ::close(folder);
        return 0;
    }
    int removed = 0;
    while (const dirent *item = ::readdir(stream)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        const bool temporary = UploadFile::isTemporaryName(QString::fromUtf8(name));
        if (!temporary && item->d_type != DT_DIR && item->d_type != DT_UNKNOWN)
            continue; // most items are files: no status needed
        struct stat info {};
        if (::fstatat(::dirfd(stream), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (temporary) {
            const qint64 changed = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
            if (changed < startedAt && !isHeld(::dirfd(stream), name) && FileOperations::removeEntry(::dirfd(stream), name) == 0)
                ++removed;
        } else if (S_ISDIR(info.st_mode) && depth > 0) {
            const int below = ::openat(::dirfd(stream), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below >= 0)
                removed += removeLeftoversIn(below, startedAt, depth - 1);
        }
    }
    ::closedir(stream);
    return removed;
}
} // namespace

int UploadFile::removeLeftovers(const DocumentPath &share)
{
    constexpr int deepest = 64; // folders below the share, each holding a descriptor while read
    const qint64 startedAt = processStartNanoseconds();
    Descriptor root = share.open(QStringLiteral("/"), O_RDONLY | O_DIRECTORY);
    if (!root || startedAt <= 0)
        return 0;
    const int removed = removeLeftoversIn(root.release(), startedAt, deepest);
    if (removed > 0)
        Log::line(QStringLiteral("upload: removed %1 unfinished upload(s) an earlier run left in %2").arg(removed).arg(share.root()));
    return removed;
}

void UploadFile::hold(int descriptor)
{
    // An exclusive lock of the open item; nothing else ever locks these hidden names.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        Log::line(QStringLiteral("upload: cannot mark a temporary item as in use: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

bool UploadFile::isTemporaryName(const QString &name)
{
    return name.startsWith(QLatin1String(temporaryPrefix));
}

QByteArray UploadFile::newTemporaryName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(8, 'x');
    for (char &c : suffix)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return temporaryPrefix + suffix;
}

namespace {
// A copy of the descriptor `folder`; none, with the reason in `error`, when it cannot be made.
std::shared_ptr<const Descriptor> copyOf(int folder, int &error)
{
    Descriptor copy(folder >= 0 ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0) : -1);
    error = folder < 0 ? ENOENT : copy ? 0 : errno;
    return std::make_shared<const Descriptor>(std::move(copy));
}
} // namespace

UploadFile::UploadFile(int folder, const QString &folderPath)
{
    int noFolder = 0;
    m_folder = copyOf(folder, noFolder);
    create(folderPath, noFolder, true);
}

UploadFile::UploadFile(std::shared_ptr<const Descriptor> stagingFolder, const QString &folderPath)
    : m_folder(std::move(stagingFolder))
{
    create(folderPath, ENOENT, false);
}

void UploadFile::create(const QString &folderPath, int noFolder, bool holdFile)
{
    for (int attempt = 0; m_folder->isValid() && m_fd < 0 && attempt < 100; ++attempt) {
        m_temporaryName = newTemporaryName();
        // The stored file gets the mode any other program would give it (0666 less the umask); the
        // name is hidden and unguessable while the bytes arrive.
        m_fd = ::openat(m_folder->get(), m_temporaryName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_error = m_folder->isValid() ? errno : noFolder;
        Log::line(QStringLiteral("upload: cannot create a temporary file in %1: %2")
                      .arg(folderPath, QString::fromLocal8Bit(std::strerror(m_error))));
        m_temporaryName.clear();
        return;
    }
    if (holdFile) {
        hold(m_fd);
        m_held = Descriptor(::fcntl(m_fd, F_DUPFD_CLOEXEC, 0));
    }
    m_temporaryPath = folderPath + QLatin1Char('/') + QString::fromUtf8(m_temporaryName);
}

UploadFile::~UploadFile()
{
    discard();
}

void UploadFile::discard()
{
    closeFile();
    if (!m_committed && !m_temporaryName.isEmpty())
        ::unlinkat(m_folder->get(), m_temporaryName.constData(), 0);
    m_temporaryName.clear();
    m_held.reset();
}

bool UploadFile::write(const char *data, size_t size)
{
    if (m_fd < 0 || m_error != 0)
        return false;
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool UploadFile::writeFrom(int descriptor)
{
    if (m_fd < 0 || m_error != 0)
        return false;
    for (;;) {
        // sendfile() reads any regular file and writes any file, on every file system.
        const ssize_t copied = ::sendfile(m_fd, descriptor, nullptr, 1 << 30);
        if (copied == 0)
            return true;
        if (copied < 0 && errno != EINTR) {
            m_error = errno;
            return false;
        }
    }
}

bool UploadFile::closeFile()
{
    if (m_fd < 0)
        return m_error == 0;
    if (::close(m_fd) != 0 && m_error == 0)
        m_error = errno;
    m_fd = -1;
    return m_error == 0;
}

bool UploadFile::commit(int folder, const QByteArray &name, bool replace)
{
    if (m_committed || m_temporaryName.isEmpty() || !closeFile())
        return false;
    const int result = ::renameat2(m_folder->get(), m_temporaryName.constData(), folder, name.constData(),
                                   replace ? 0 : RENAME_NOREPLACE);
    if (result != 0) {
        m_error = errno;
        if (m_error != EEXIST)
            Log::line(QStringLiteral("upload: cannot put %1 in place: %2")
                          .arg(QString::fromUtf8(name), QString::fromLocal8Bit(std::strerror(m_error))));
        return false;
    }
    m_committed = true;
    m_held.reset();
    return true;
}

QString UploadFile::commitUnique(int folder, const QString &name)
{
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? name : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
        if (commit(folder, candidate.toUtf8(), false))
            return candidate;
        if (m_temporaryPath.isEmpty() || m_error != EEXIST)
            return QString();
        m_error = 0; // taken: the next name is tried
    }
    return QString();
}

StagingFolder::StagingFolder(int folder, const QString &folderPath)
{
    Descriptor made;
    for (int attempt = 0; !made && attempt < 100; ++attempt) {
        m_name = UploadFile::newTemporaryName();
        // Only this process works in it; its files take their own modes with them when put in place.
        if (::mkdirat(folder, m_name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        made = Descriptor(::openat(folder, m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!made) {
            const int error = errno;
            ::unlinkat(folder, m_name.constData(), AT_REMOVEDIR);
            errno = error;
            break;
        }
    }
    if (made) {
        UploadFile::hold(made.get());
        m_path = folderPath + QLatin1Char('/') + QString::fromUtf8(m_name);
    } else {
        m_error = errno;
        Log::line(QStringLiteral("upload: cannot create a temporary folder in %1: %2")
                      .arg(folderPath, QString::fromLocal8Bit(std::strerror(m_error))));
    }
    m_folder = std::make_shared<const Descriptor>(std::move(made));
}

StagingFolder::~StagingFolder()
{
    if (!isOpen())
        return;
    // Removed from the folder it is in now, wherever that folder was moved meanwhile; one deleted
    // with all it held is already gone.
    const Descriptor parent(::openat(m_folder->get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if ((!parent || ::unlinkat(parent.get(), m_name.constData(), AT_REMOVEDIR) != 0) && errno != ENOENT)
        Log::line(QStringLiteral("upload: cannot remove the temporary folder %1: %2")
                      .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
}
