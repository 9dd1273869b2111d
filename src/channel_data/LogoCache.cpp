/*
 * Maps a logo address to one file and reads or writes that file. lookup and store both go through
 * filePathForAddress, so they agree on the name without keeping an index.
 */
#include "LogoCache.h"

#include "AtomicFile.h"
#include "FilePathHelper.h"
#include "Log.h"
#include "TextRules.h"

#include <QCryptographicHash>
#include <QFile>

#include <unistd.h>

namespace {

qsizetype longestFileName(const QString &directory)
{
    // Asked of the caches folder, which exists; the Icon folder may not yet.
    const long max = ::pathconf(QFile::encodeName(Text::deletingLastPathComponent(directory)).constData(), _PC_NAME_MAX);
    // pathconf gives -1 when it has no limit to report or fails; 255 then stands in.
    return max > 0 ? qsizetype(max) : 255;
}

} // namespace

QString LogoCache::directory()
{
    return Text::fillTemplate(QStringLiteral("%@/Icon"), {FilePathHelper::getInstance().getAPPCachePath()});
}

QString LogoCache::filePathForAddress(const QString &address)
{
    const QString dir = directory();
    QString name = address;
    // A "/" left in the name would be taken as a folder boundary.
    name.replace(u'/', u'_');
    // The length is measured in encoded bytes, not characters, so non-ASCII names count at their
    // real size. The hash is taken from the unchanged address and is 64 characters long.
    if (QFile::encodeName(name).size() > longestFileName(dir))
        name = QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
    return Text::fillTemplate(QStringLiteral("%@/%@"), {dir, name});
}

std::optional<QByteArray> LogoCache::lookup(const QString &address)
{
    const QString path = filePathForAddress(address);
    if (!FilePathHelper::getInstance().isFileExist(path))
        return std::nullopt;
    QFile file(path);
    // A file that cannot be opened counts as a miss, so LogoLoader downloads the logo again.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void LogoCache::store(const QString &address, const QByteArray &bytes)
{
    const FilePathHelper &files = FilePathHelper::getInstance();
    const QString dir = directory();
    // A failed creation is logged but does not stop the write below, whose own result is checked.
    if (!files.isDirectoryExist(dir) && !files.createDirectory(dir))
        Log::line(Text::fillTemplate(QStringLiteral("creae image dir failed%@:"), {dir}));
    if (!AtomicFile::write(filePathForAddress(address), bytes))
        Log::line(QStringLiteral("save iamge error"));
}
