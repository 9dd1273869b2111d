#include "FileOperations.h"

#include "HttpConditions.h"
#include "MimeTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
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

QList<Entry> listDirectory(const QString &path)
{
    QList<Entry> entries;
    const QFileInfoList infos = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo &info : infos) {
        if (info.fileName().startsWith(QLatin1Char('.')))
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

bool removeItem(const QString &path)
{
    std::error_code error;
    fs::remove_all(nativePath(path), error);
    return !error;
}

bool copyItem(const QString &from, const QString &to, bool recursive)
{
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(nativePath(from), error))) {
        if (!fs::create_directory(nativePath(to), error) || error)
            return false;
        if (!recursive)
            return true;
        fs::copy(nativePath(from), nativePath(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        return !error;
    }
    fs::copy(nativePath(from), nativePath(to), fs::copy_options::copy_symlinks, error);
    return !error;
}

bool moveItem(const QString &from, const QString &to)
{
    std::error_code error;
    fs::rename(nativePath(from), nativePath(to), error);
    return !error;
}

bool createDirectory(const QString &path)
{
    std::error_code error;
    return fs::create_directory(nativePath(path), error) && !error;
}

bool createEmptyFile(const QString &path)
{
    const int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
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
