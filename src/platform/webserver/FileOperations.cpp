#include "FileOperations.h"

#include "DescriptorBudget.h"
#include "FolderTrail.h"
#include "HttpConditions.h"
#include "MimeTypes.h"
#include "UploadFile.h"

#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// "bytes=a-b" against a size; none when the header is absent or not one range we can read.
// `unsatisfiable` is set when it is well formed but lies outside the file.
std::optional<std::pair<quint64, quint64>> parseRange(const QByteArray &header, quint64 size, bool &unsatisfiable)
{
    unsatisfiable = false;
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes=") || value.contains(','))
        return std::nullopt;
    const QByteArray spec = value.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const QByteArray first = spec.left(dash).trimmed();
    const QByteArray last = spec.mid(dash + 1).trimmed();
    bool okFirst = false, okLast = false;
    if (first.isEmpty()) {
        const quint64 suffix = last.toULongLong(&okLast);
        if (!okLast)
            return std::nullopt;
        if (suffix == 0 || size == 0) {
            unsatisfiable = true;
            return std::nullopt;
        }
        const quint64 length = std::min(suffix, size);
        return std::make_pair(size - length, size - 1);
    }
    const quint64 start = first.toULongLong(&okFirst);
    if (!okFirst)
        return std::nullopt;
    quint64 end = size == 0 ? 0 : size - 1;
    if (!last.isEmpty()) {
        end = last.toULongLong(&okLast);
        if (!okLast || end < start)
            return std::nullopt;
        end = std::min(end, size == 0 ? 0 : size - 1);
    }
    if (start >= size) {
        unsatisfiable = true;
        return std::nullopt;
    }
    return std::make_pair(start, end);
}
} // namespace

namespace {
QString childOf(const QString &folder, const QString &name)
{
    return (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + name;
}

QDateTime dateOf(const statx_timestamp &time)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000, Qt::UTC);
}

// What statx() says of `name` in `folder` ("" with AT_EMPTY_PATH: the open item itself).
std::optional<FileOperations::Entry> entryOf(int folder, const char *name, int flags, const QString &entryName)
{
    struct statx status {};
    if (::statx(folder, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    struct stat info {};
    info.st_ino = status.stx_ino;
    info.st_size = off_t(status.stx_size);
    info.st_mode = status.stx_mode;
    info.st_mtim = {time_t(status.stx_mtime.tv_sec), long(status.stx_mtime.tv_nsec)};
    const HttpConditions::Validators validators = HttpConditions::of(info);
    FileOperations::Entry entry;
    entry.name = entryName;
    entry.isDirectory = validators.isDirectory;
    entry.size = entry.isDirectory ? 0 : validators.size;
    entry.modified = validators.modified;
    entry.created = (status.stx_mask & STATX_BTIME) ? dateOf(status.stx_btime) : entry.modified;
    entry.etag = validators.etag;
    return entry;
}

Descriptor openFolder(int folder, const QByteArray &name)
{
    return Descriptor(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

int errorOr(int result)
{
    return result == 0 ? 0 : errno;
}
} // namespace

namespace FileOperations {

// An open folder, read entry by entry; the descriptor is its own.
class FolderReader
{
public:
    explicit FolderReader(Descriptor folder)
        : m_stream(folder ? ::fdopendir(folder.get()) : nullptr)
    {
        if (m_stream)
            folder.release();
    }
    ~FolderReader()
    {
        if (m_stream)
            ::closedir(m_stream);
    }
    FolderReader(const FolderReader &) = delete;
    FolderReader &operator=(const FolderReader &) = delete;

    bool isOpen() const { return m_stream != nullptr; }
    int descriptor() const { return ::dirfd(m_stream); }
    // The next name other than "." and ".."; empty at the end.
    QByteArray next()
    {
        while (const dirent *item = ::readdir(m_stream)) {
            const QByteArray name(item->d_name);
            m_type = item->d_type;
            if (name != "." && name != "..")
                return name;
        }
        return QByteArray();
    }
    // Whether the name next() gave last is a symbolic link, or a folder (links not followed).
    bool isLink(const QByteArray &name) const { return typeOf(name) == DT_LNK; }
    bool isFolder(const QByteArray &name) const { return typeOf(name) == DT_DIR; }

private:
    unsigned char typeOf(const QByteArray &name) const
    {
        struct stat info {};
        if (m_type != DT_UNKNOWN)
            return m_type;
        if (::fstatat(::dirfd(m_stream), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return DT_UNKNOWN;
        return S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
    }

    DIR *m_stream = nullptr;
    unsigned char m_type = DT_UNKNOWN;
};

std::optional<Entry> entryAt(const DocumentPath &share, const QString &relative)
{
    const QString name = relative == QLatin1String("/") ? QString() : relative.section(QLatin1Char('/'), -1);
    if (const Descriptor item = share.open(relative, O_PATH))
        return entryOf(item.get(), "", AT_EMPTY_PATH, name);
    // A link to nothing yet, inside the share: the link itself.
    const DocumentPath::Slot slot = share.slotOf(relative);
    if (!slot.folder || !share.admits(relative))
        return std::nullopt;
    return entryOf(slot.folder.get(), slot.name.constData(), AT_SYMLINK_NOFOLLOW, name);
}

FolderEntries::FolderEntries(const DocumentPath &share, const QString &relative)
    : m_share(share)
    , m_relative(relative)
    , m_reader(std::make_unique<FolderReader>(share.open(relative, O_RDONLY | O_DIRECTORY)))
{
}

FolderEntries::~FolderEntries() = default;

bool FolderEntries::isOpen() const
{
    return m_reader->isOpen();
}

QString FolderEntries::pathOf(const QString &name) const
{
    return childOf(m_relative, name);
}

std::optional<Entry> FolderEntries::next()
{
    if (!m_reader->isOpen())
        return std::nullopt;
    for (QByteArray name = m_reader->next(); !name.isEmpty(); name = m_reader->next()) {
        const QString text = QString::fromUtf8(name);
        if (DocumentPath::isHiddenName(text))
            continue;
        // A link is described by what it names, when that is inside.
        const std::optional<Entry> entry = m_reader->isLink(name)
            ? entryAt(m_share, pathOf(text))
            : entryOf(m_reader->descriptor(), name.constData(), AT_SYMLINK_NOFOLLOW, text);
        if (entry)
            return entry;
    }
    return std::nullopt;
}

SortedFolderEntries::SortedFolderEntries(const DocumentPath &share, const QString &relative, qsizetype runBytes)
    : m_share(share)
    , m_relative(relative)
    , m_reader(std::make_unique<FolderReader>(share.open(relative, O_RDONLY | O_DIRECTORY)))
    , m_names(runBytes)
{
}

SortedFolderEntries::~SortedFolderEntries() = default;

bool SortedFolderEntries::isOpen() const
{
    return m_reader->isOpen();
}

QString SortedFolderEntries::pathOf(const QString &name) const
{
    return childOf(m_relative, name);
}

std::optional<Entry> SortedFolderEntries::next()
{
    if (!m_reader->isOpen())
        return std::nullopt;
    if (!m_read)
        readNames();
    while (const std::optional<SortedNames::Name> name = m_names.next()) {
        // Gone since the folder was read: the listing goes on without it.
        if (std::optional<Entry> entry = describe(*name))
            return entry;
    }
    return std::nullopt;
}

// One pass over the folder. Hidden names and links that lead out of the share are left out, as
// FolderEntries does; a link inside sorts as what it names.
void SortedFolderEntries::readNames()
{
    m_read = true;
    for (QByteArray name = m_reader->next(); !name.isEmpty(); name = m_reader->next()) {
        if (DocumentPath::isHiddenName(QString::fromUtf8(name)))
            continue;
        if (!m_reader->isLink(name)) {
            m_names.add(name, m_reader->isFolder(name), false);
        } else if (const std::optional<Entry> target = entryAt(m_share, pathOf(QString::fromUtf8(name)))) {
            m_names.add(name, target->isDirectory, true);
        }
    }
    m_names.sort();
}

std::optional<Entry> SortedFolderEntries::describe(const SortedNames::Name &name)
{
    const QString text = QString::fromUtf8(name.name);
    return name.isLink ? entryAt(m_share, pathOf(text))
                       : entryOf(m_reader->descriptor(), name.name.constData(), AT_SYMLINK_NOFOLLOW, text);
}

bool exists(const DocumentPath &share, const QString &relative)
{
    if (relative == QLatin1String("/"))
        return share.open(relative, O_PATH).isValid();
    const DocumentPath::Slot slot = share.slotOf(relative);
    struct stat info {};
    return slot.folder && ::fstatat(slot.folder.get(), slot.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isDirectory(const DocumentPath &share, const QString &relative)
{
    return share.open(relative, O_PATH | O_DIRECTORY).isValid();
}

HttpConditions::Validators validatorsAt(const DocumentPath &share, const QString &relative)
{
    const Descriptor item = share.open(relative, O_PATH);
    return item ? HttpConditions::of(item.get()) : HttpConditions::Validators();
}

namespace {
// Empties the folder `name` of `folder` and every folder below it, deepest first, walking the tree
// with a bounded number of descriptors whatever its depth.
int emptyFolder(int folder, const QByteArray &name)
{
    FolderTrail trail(openFolder(folder, name), O_RDONLY);
    if (!trail.isValid())
        return errno == ENOENT ? 0 : errno;
    QByteArrayList entered; // the names of the folders entered, in the one above each
    for (;;) {
        const QByteArray member = trail.nextName();
        if (member.isEmpty()) {
            if (entered.isEmpty())
                return 0;
            if (!trail.leave())
                return errno;
            // Emptied; one that another client filled again meanwhile fails the attempt.
            if (::unlinkat(trail.current(), entered.takeLast().constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                return errno;
            continue;
        }
        if (::unlinkat(trail.current(), member.constData(), 0) == 0 || errno == ENOENT)
            continue;
        if (errno != EISDIR)
            return errno;
        if (trail.enter(member))
            entered.append(member);
        else if (errno != ENOENT)
            return errno;
    }
}
} // namespace

int removeEntry(int folder, const QByteArray &name)
{
    // A client may put an item into a folder while it is being emptied: it is emptied again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT)
            return 0;
        if (errno != EISDIR)
            return errno;
        const DescriptorBudget::TreeWalkPermit permit;
        if (!permit)
            return EMFILE;
        if (const int failed = emptyFolder(folder, name))
            return failed;
        if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            return 0;
        if (errno != ENOTEMPTY && errno != EEXIST)
            return errno;
    }
    return ENOTEMPTY;
}

int removeItem(const DocumentPath &share, const QString &relative)
{
    const DocumentPath::Slot slot = share.slotOf(relative);
    return slot.folder ? removeEntry(slot.folder.get(), slot.name) : errno;
}

namespace {
// A copy of the open file `source` put in place as `name` of `folder` as an upload is: whole, or
// not at all; `extras` then copies what else the file carries.
int copyFile(int source, int folder, const QByteArray &name, const CopyExtras &extras)
{
    UploadFile copy(folder, QString());
    if (!copy.isOpen() || !copy.writeFrom(source) || !copy.commit(folder, name, true))
        return copy.error();
    if (extras) {
        if (const Descriptor copied {::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)})
            extras(source, copied.get());
    }
    return 0;
}

// The item `name` of the open folder `from` (the share's `path`) copied as `toName` of `to`; a
// folder is made empty (`madeFolder`). Links that stay inside the share are copied as links, those
// that lead out are refused (EXDEV); a link is never followed.
int copyEntry(const DocumentPath &share, const QString &path, int from, const QByteArray &name, int to,
              const QByteArray &toName, const CopyExtras &extras, bool &madeFolder)
{
    madeFolder = false;
    struct stat info {};
    if (::fstatat(from, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(info.st_mode)) {
        if (!share.admits(path))
            return EXDEV;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(from, name.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return errno;
        target.truncate(length);
        return errorOr(::symlinkat(target.constData(), to, toName.constData()));
    }
    if (S_ISDIR(info.st_mode)) {
        if (::mkdirat(to, toName.constData(), 0777) != 0)
            return errno;
        madeFolder = true;
        return 0;
    }
    if (!S_ISREG(info.st_mode))
        return EINVAL; // a pipe or a device holds no file to copy
    // Opened without following: a link put in its place since the check fails the step.
    const Descriptor file(::openat(from, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return file ? copyFile(file.get(), to, toName, extras) : errno;
}

// The visible items of the share's folder `from`, and of every folder below it, into the open
// folder `to`: two trails walk the source and the copy side by side, each with a bounded number
// of descriptors whatever the depth. A folder whose reading starts over (FolderTrail) skips what
// its copy already holds: only whole items are ever there.
int copyMembers(const DocumentPath &share, const QString &from, int to, const CopyExtras &extras)
{
    FolderTrail source(share.open(from, O_RDONLY | O_DIRECTORY), O_RDONLY);
    if (!source.isValid())
        return errno;
    FolderTrail copy(Descriptor(::fcntl(to, F_DUPFD_CLOEXEC, 0)), O_RDONLY);
    if (!copy.isValid())
        return errno;
    QStringList paths {from}; // the share's path of each folder entered
    for (;;) {
        const QByteArray name = source.nextName();
        if (name.isEmpty()) {
            if (source.depth() == 0)
                return 0;
            if (!source.leave() || !copy.leave())
                return errno;
            paths.removeLast();
            continue;
        }
        const QString text = QString::fromUtf8(name);
        struct stat copied {};
        if (DocumentPath::isHiddenName(text)
            || (source.reopened() && ::fstatat(copy.current(), name.constData(), &copied, AT_SYMLINK_NOFOLLOW) == 0))
            continue;
        const QString path = childOf(paths.last(), text);
        bool madeFolder = false;
        int failed = copyEntry(share, path, source.current(), name, copy.current(), name, extras, madeFolder);
        if (madeFolder) {
            if (!source.enter(name)) {
                failed = errno;
            } else if (!copy.enter(name)) {
                return errno;
            } else {
                paths.append(path);
                if (extras)
                    extras(source.current(), copy.current());
            }
        }
        // An item another client removed meanwhile is simply not copied, nor one leading out.
        if (failed != 0 && failed != ENOENT && failed != EXDEV)
            return failed;
    }
}

// Puts the finished item `staged` in the place of `name` in one step, whatever is there; the item
// it replaced is removed after. Both are in `folder`.
int replaceWith(int folder, const QByteArray &staged, const QByteArray &name)
{
    if (::renameat2(folder, staged.constData(), folder, name.constData(), RENAME_EXCHANGE) == 0) {
        removeEntry(folder, staged);
        return 0;
    }
    if (errno == EINVAL) {
        // A file system that cannot exchange two items: the old one goes first.
        if (const int error = removeEntry(folder, name))
            return error;
    } else if (errno != ENOENT) {
        return errno;
    }
    return errorOr(::renameat2(folder, staged.constData(), folder, name.constData(), RENAME_NOREPLACE));
}
} // namespace

int copyItem(const DocumentPath &share, const QString &from, const QString &to, bool recursive, const CopyExtras &extras)
{
    const DescriptorBudget::TreeWalkPermit permit;
    if (!permit)
        return EMFILE;
    const DocumentPath::Slot target = share.slotOf(to);
    if (!target.folder)
        return errno;
    // A link to a folder is copied as the folder; a link to a file, as a link (copyEntry).
    const Descriptor source = share.open(from, O_PATH);
    struct stat info {};
    if (!source || ::fstat(source.get(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode)) {
        const DocumentPath::Slot item = share.slotOf(from);
        bool madeFolder = false; // a folder swapped in meanwhile is copied empty
        return item.folder ? copyEntry(share, from, item.folder.get(), item.name, target.folder.get(), target.name, extras, madeFolder)
                           : errno;
    }
    const QByteArray staged = UploadFile::newTemporaryName();
    if (::mkdirat(target.folder.get(), staged.constData(), 0777) != 0)
        return errno;
    const Descriptor stagedFolder = openFolder(target.folder.get(), staged);
    if (stagedFolder) {
        UploadFile::hold(stagedFolder.get()); // until it takes its place or is removed
        if (const Descriptor readable = extras ? share.open(from, O_RDONLY | O_DIRECTORY) : Descriptor())
            extras(readable.get(), stagedFolder.get());
    }
    int error = !stagedFolder ? errno : recursive ? copyMembers(share, from, stagedFolder.get(), extras) : 0;
    if (error == 0)
        error = replaceWith(target.folder.get(), staged, target.name);
    if (error != 0)
        removeEntry(target.folder.get(), staged);
    return error;
}

int moveItem(const DocumentPath &share, const QString &from, const QString &to, bool replace)
{
    const DocumentPath::Slot source = share.slotOf(from);
    if (!source.folder)
        return errno;
    const DocumentPath::Slot target = share.slotOf(to);
    if (!target.folder)
        return errno;
    return errorOr(::renameat2(source.folder.get(), source.name.constData(), target.folder.get(), target.name.constData(),
                               replace ? 0 : RENAME_NOREPLACE));
}

int createDirectory(const DocumentPath &share, const QString &relative)
{
    const DocumentPath::Slot slot = share.slotOf(relative);
    return slot.folder ? errorOr(::mkdirat(slot.folder.get(), slot.name.constData(), 0777)) : errno;
}

int createEmptyFile(const DocumentPath &share, const QString &relative)
{
    const DocumentPath::Slot slot = share.slotOf(relative);
    if (!slot.folder)
        return errno;
    const Descriptor file(::openat(slot.folder.get(), slot.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    return file ? 0 : errno;
}

int statusForError(int error)
{
    switch (error) {
    case ENAMETOOLONG: // a name that grew past the limit ("name (2).mp4")
        return 400;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 507;
    case ENOENT:
    case ENOTDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
        return 409;
    case EACCES:
    case EPERM:
    case EROFS:
    case EXDEV: // a link that leads out of the share, swapped in since the request was checked
    case ELOOP: // a link where a file or folder was, or links that go round
        return 403;
    case EMFILE: // the process's or the system's open files are all taken, for a moment
    case ENFILE:
        return 503;
    default:
        return 500;
    }
}

QByteArray httpDate(const QDateTime &time)
{
    // Calendar arithmetic on the UTC seconds: no locale and no time-zone database, which would
    // serialise every request thread on the C library's zone lock.
    using namespace std::chrono;
    const sys_seconds moment {seconds(time.toSecsSinceEpoch())};
    const sys_days day = floor<days>(moment);
    const year_month_day date {day};
    const hh_mm_ss clock {moment - day};
    static constexpr const char *dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char *monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02lld GMT",
                                     dayNames[weekday(day).c_encoding()], unsigned(date.day()),
                                     monthNames[unsigned(date.month()) - 1], int(date.year()), int(clock.hours().count()),
                                     int(clock.minutes().count()), static_cast<long long>(clock.seconds().count()));
    return QByteArray(text, length);
}

ReadableFile::ReadableFile(const DocumentPath &share, const QString &relative)
    : m_path(relative)
    // Without blocking: a FIFO placed in the folder must not hold the request thread.
    , m_descriptor(share.open(relative, O_RDONLY | O_NONBLOCK))
{
    m_busy = !m_descriptor && statusForError(errno) == 503;
    m_validators = m_descriptor ? HttpConditions::of(m_descriptor.get()) : validatorsAt(share, relative);
}

HttpReply busyReply()
{
    return HttpReply(503, busyReason + '\n');
}

HttpReply fileReply(const HttpRequest &request, ReadableFile &file, const QString &attachmentName)
{
    const HttpConditions::Validators &validators = file.validators();
    const quint64 size = validators.size;
    const QByteArray lastModified = httpDate(validators.modified);
    if (const int failed = HttpConditions::failedStatus(request, validators)) {
        HttpReply refused(failed);
        refused.setHeader("ETag", validators.etag);
        refused.setHeader("Last-Modified", lastModified);
        return refused;
    }
    bool unsatisfiable = false;
    const QByteArray rangeHeader = request.header("Range");
    std::optional<std::pair<quint64, quint64>> range;
    if (!rangeHeader.isEmpty() && HttpConditions::rangeApplies(request, validators))
        range = parseRange(rangeHeader, size, unsatisfiable);
    if (unsatisfiable) {
        HttpReply refused(416);
        refused.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
        return refused;
    }
    if (!file.isOpen())
        return HttpReply(403, "Forbidden\n");
    HttpReply reply(range ? 206 : 200);
    const quint64 offset = range ? range->first : 0;
    const quint64 length = range ? range->second - range->first + 1 : size;
    reply.setFile(file.take(), offset, length);
    if (range)
        reply.setHeader("Content-Range", "bytes " + QByteArray::number(range->first) + '-'
                            + QByteArray::number(range->second) + '/' + QByteArray::number(size));
    reply.setHeader("Accept-Ranges", "bytes");
    reply.setHeader("Content-Type", MimeTypes::typeForFileName(file.path()).toLatin1());
    reply.setHeader("Last-Modified", lastModified);
    reply.setHeader("ETag", validators.etag);
    if (!attachmentName.isEmpty())
        reply.setHeader("Content-Disposition", "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(attachmentName));
    return reply;
}

} // namespace FileOperations
