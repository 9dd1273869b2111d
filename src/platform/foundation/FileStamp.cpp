/*
 * Asks the system once with stat, which follows symbolic links, so a link gets its target's stamp;
 * a call that fails for whatever reason gives no stamp.
 */
#include "FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace {

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileStamp{quint64(status.st_size), quint64(status.st_ino), quint64(status.st_dev),
                     nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}
