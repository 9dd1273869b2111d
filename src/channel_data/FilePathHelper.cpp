/*
 * Answers file and folder questions straight from the disk through Qt's file classes; the two root
 * paths taken in the constructor are the sole state. Both listing methods go through listNames:
 * getFilesInDirectory filters its names by extension, getSubDirectoryInDirectory by kind. The
 * application and disk sizes are worked out from the documents path. Failures come back as plain
 * results such as false, an empty map or nullopt.
 */
#include "FilePathHelper.h"

#include "Directories.h"
#include "TextRules.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// `ok` tells a folder that cannot be listed from an empty one, since both give an empty list.
// Hidden and system entries are included, "." and ".." are left out, and the names come sorted.
QStringList listNames(const QString &directory, bool &ok)
{
    QDir dir(directory);
    ok = QFileInfo(directory).isDir() && dir.isReadable();
    if (!ok)
        return {};
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Name);
}

} // namespace

FilePathHelper &FilePathHelper::getInstance()
{
    static FilePathHelper instance;
    return instance;
}

FilePathHelper::FilePathHelper()
    : appDocumentPath(Directories::documents())
    , appCachePath(Directories::caches())
{
}

// QFileInfo follows links, so a link to a folder is no file here and a broken link does not exist.
bool FilePathHelper::isFileExist(const QString &path) const
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool FilePathHelper::isDirectoryExist(const QString &path) const
{
    return QFileInfo(path).isDir();
}

// Creates missing parent folders too, and succeeds when the folder is already there.
bool FilePathHelper::createDirectory(const QString &path) const
{
    return QDir().mkpath(path);
}

bool FilePathHelper::deleteFile(const QString &path) const
{
    // isDir() follows links, so a link to a folder needs the second test: the link itself is
    // removed and the folder it points to keeps its contents.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool FilePathHelper::deleteDirectory(const QString &path) const
{
    // A folder that is already gone counts as deleted. A plain file at this path also gives true
    // and stays untouched.
    if (!isDirectoryExist(path))
        return true;
    return deleteFile(path);
}

QVariantMap FilePathHelper::getFileAttributeIn(const QString &path) const
{
    const QFileInfo info(path);
    // exists() looks at a link's target, so a broken link is let through by the second test and
    // still gets attributes.
    if (!info.exists() && !info.isSymLink())
        return {};
    QString type = QStringLiteral("NSFileTypeUnknown");
    // The link test comes first because isDir() and isFile() would describe the target instead.
    if (info.isSymLink())
        type = QStringLiteral("NSFileTypeSymbolicLink");
    else if (info.isDir())
        type = QStringLiteral("NSFileTypeDirectory");
    else if (info.isFile())
        type = QStringLiteral("NSFileTypeRegular");
    return {
        {QStringLiteral("NSFileType"), type},
        {QStringLiteral("NSFileSize"), QVariant::fromValue<qlonglong>(info.size())},
        {QStringLiteral("NSFileModificationDate"), info.lastModified()},
        {QStringLiteral("NSFileCreationDate"), info.birthTime().isValid() ? info.birthTime() : info.lastModified()},
    };
}

std::optional<QStringList> FilePathHelper::getFilesInDirectory(const QString &directory,
                                                               const QString &type) const
{
    bool ok = false;
    const QStringList names = listNames(directory, ok);
    if (!ok)
        return std::nullopt;
    // Null means no filter; an empty but non-null type still filters.
    if (type.isNull())
        return names;
    QStringList matching;
    for (const QString &name : names)
        if (Text::pathExtension(name) == type)
            matching.append(name);
    return matching;
}

QStringList FilePathHelper::getAllFileInDocument(const QString &type) const
{
    // A null type is replaced by a non-null one, so the call filters by extension instead of
    // returning every name.
    return getFilesInDirectory(appDocumentPath, type.isNull() ? QStringLiteral("") : type)
        .value_or(QStringList());
}

QStringList FilePathHelper::getSubDirectoryInDirectory(const QString &directory) const
{
    bool ok = false;
    QStringList result;
    // `ok` is not looked at: a folder that cannot be listed gives an empty list. Links to folders
    // are included.
    for (const QString &name : listNames(directory, ok))
        if (QFileInfo(Text::appendingPathComponent(directory, name)).isDir())
            result.append(name);
    return result;
}

double FilePathHelper::getDirectorySizeForPath(const QString &path) const
{
    double total = 0;
    // Descends into subfolders but not through links to folders, as the iterator is not told to
    // follow them. A missing folder gives 0.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The sizes reported for the folders themselves are added as well.
        total += double(it.fileInfo().size());
    }
    return total;
}

double FilePathHelper::getApplicationSize() const
{
    // Measures the parent of the documents folder, with everything beside it.
    return getDirectorySizeForPath(Text::deletingLastPathComponent(appDocumentPath));
}

double FilePathHelper::getFileSystemFreeSize() const
{
    // Counts the space this user may fill, which can be less than all free space.
    return double(QStorageInfo(appDocumentPath).bytesAvailable());
}

double FilePathHelper::getFileSystemTotalSize() const
{
    return double(QStorageInfo(appDocumentPath).bytesTotal());
}
