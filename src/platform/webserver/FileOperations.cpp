#include "FileOperations.h"

#include "HttpConditions.h"
#include "MimeTypes.h"
#include "UploadFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <unistd.h>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {
fs::path nativePath(const QString &path)
{
    return fs::path(path.toStdString());
}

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

namespace FileOperations {

std::optional<Entry> entryAt(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    Entry entry;
    entry.name = info.fileName();
    entry.isDirectory = info.isDir();
    entry.size = entry.isDirectory ? 0 : quint64(info.size());
    entry.modified = info.lastModified();
    entry.created = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    return entry;
}

QList<Entry> listDirectory(const QString &path, const DocumentPath &share)
{
    QList<Entry> entries;
    const QFileInfoList infos = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo &info : infos) {
        if (DocumentPath::isHiddenName(info.fileName()) || !share.admits(info.filePath()))
            continue;
        if (std::optional<Entry> entry = entryAt(info.filePath()))
            entries.append(*entry);
    }
    return entries;
}

bool exists(const QString &path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(nativePath(path), error));
}

bool isDirectory(const QString &path)
{
    std::error_code error;
    return fs::is_directory(nativePath(path), error);
}

int removeItem(const QString &path)
{
    const QByteArray native = path.toUtf8();
    // A client may put an item into a folder while it is being emptied: it is emptied again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::unlink(native.constData()) == 0 || errno == ENOENT)
            return 0;
        if (errno != EISDIR)
            return errno;
        std::error_code error;
        for (fs::directory_iterator it(nativePath(path), error), end; !error && it != end; it.increment(error)) {
            if (const int failed = removeItem(QString::fromStdString(it->path().string())))
                return failed;
        }
        if (error && error.value() != ENOENT)
            return error.value();
        if (::rmdir(native.constData()) == 0 || errno == ENOENT)
            return 0;
        if (errno != ENOTEMPTY && errno != EEXIST)
            return errno;
    }
    return ENOTEMPTY;
}

namespace {
int copyFile(const QString &from, const QString &to)
{
    const int source = ::open(from.toUtf8().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source < 0)
        return errno;
    UploadFile copy(QFileInfo(to).path());
    const bool copied = copy.isOpen() && copy.writeFrom(source);
    ::close(source);
    if (!copied || !copy.commit(to, true))
        return copy.error();
    return 0;
}

int copyLink(const QString &from, const QString &to)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(nativePath(from), error);
    if (!error)
        fs::create_symlink(target, nativePath(to), error);
    return error.value();
}

int copyEntry(const QString &from, const QString &to, const DocumentPath &share);

// The visible items of folder `from` into the folder `to`.
int copyMembers(const QString &from, const QString &to, const DocumentPath &share)
{
    std::error_code error;
    for (fs::directory_iterator it(nativePath(from), error), end; !error && it != end; it.increment(error)) {
        const QString name = QString::fromStdString(it->path().filename().string());
        const QString item = from + QLatin1Char('/') + name;
        if (DocumentPath::isHiddenName(name) || !share.admits(item))
            continue;
        const int failed = copyEntry(item, to + QLatin1Char('/') + name, share);
        // An item another client removed meanwhile is simply not copied.
        if (failed != 0 && failed != ENOENT)
            return failed;
    }
    return error.value() == ENOENT ? 0 : error.value();
}

int copyEntry(const QString &from, const QString &to, const DocumentPath &share)
{
    struct stat info {};
    if (::lstat(from.toUtf8().constData(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode)) {
        const int error = createDirectory(to);
        return error != 0 ? error : copyMembers(from, to, share);
    }
    if (S_ISLNK(info.st_mode))
        return copyLink(from, to);
    if (S_ISREG(info.st_mode))
        return copyFile(from, to);
    return EINVAL; // a pipe or a device holds no file to copy
}

// Puts the finished item `staged` in the place of `to` in one step, whatever is there; the item
// it replaced is removed after.
int replaceWith(const QString &staged, const QString &to)
{
    if (::renameat2(AT_FDCWD, staged.toUtf8().constData(), AT_FDCWD, to.toUtf8().constData(), RENAME_EXCHANGE) == 0) {
        removeItem(staged);
        return 0;
    }
    if (errno == EINVAL) {
        // A file system that cannot exchange two items: the old one goes first.
        if (const int error = removeItem(to))
            return error;
    } else if (errno != ENOENT) {
        return errno;
    }
    return moveItem(staged, to, false);
}
} // namespace

int copyItem(const QString &from, const QString &to, bool recursive, const DocumentPath &share)
{
    struct stat info {};
    if (::lstat(from.toUtf8().constData(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return copyEntry(from, to, share); // a file goes through a temporary file of its own
    const QString staged = QFileInfo(to).path() + QLatin1Char('/') + QString::fromLatin1(UploadFile::newTemporaryName());
    if (const int error = createDirectory(staged))
        return error;
    int error = recursive ? copyMembers(from, staged, share) : 0;
    if (error == 0)
        error = replaceWith(staged, to);
    if (error != 0)
        removeItem(staged);
    return error;
}

int moveItem(const QString &from, const QString &to, bool replace)
{
    if (::renameat2(AT_FDCWD, from.toUtf8().constData(), AT_FDCWD, to.toUtf8().constData(), replace ? 0 : RENAME_NOREPLACE) != 0)
        return errno;
    return 0;
}

int createDirectory(const QString &path)
{
    return ::mkdir(path.toUtf8().constData(), 0777) == 0 ? 0 : errno;
}

int createEmptyFile(const QString &path)
{
    const int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

int statusForError(int error)
{
    switch (error) {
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
        return 403;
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

ReadableFile::ReadableFile(const QString &path)
    : m_path(path)
{
    // Without blocking: a FIFO placed in the folder must not hold the request thread.
    m_descriptor = ::open(path.toUtf8().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_validators = m_descriptor >= 0 ? HttpConditions::of(m_descriptor) : HttpConditions::of(path);
}

ReadableFile::~ReadableFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

int ReadableFile::take()
{
    return std::exchange(m_descriptor, -1);
}

HttpReply fileReply(const HttpRequest &request, const QString &path, const QString &attachmentName)
{
    ReadableFile file(path);
    return fileReply(request, file, attachmentName);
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
