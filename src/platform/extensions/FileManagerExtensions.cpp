/*
 * Wraps POSIX calls for extended attributes, removal and folder listing, reporting failure as
 * false or as no value. The text functions for attributes convert and pass on to the data
 * functions, which rely on the byte functions for the actual read or write. Both folder listings
 * run through namesOfKind, which filters names first and then asks a predicate about the entry's
 * kind.
 */
#include "FileManagerExtensions.h"

#include "MimeTypes.h"
#include "TextRules.h"

#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>

namespace {
// The result is a temporary, so a constData() pointer taken from it is valid only within the same
// full expression, which is how the system calls here use it.
QByteArray native(const QString &path)
{
    return path.toUtf8();
}

enum class Kind { Directory, File, Link, Other };

Kind kindOf(const QString &folder, const dirent *entry)
{
    switch (entry->d_type) {
    case DT_DIR: return Kind::Directory;
    case DT_REG: return Kind::File;
    case DT_LNK: return Kind::Link;
    // Some file systems do not report a type with the entry, so lstat below has to decide.
    case DT_UNKNOWN: break;
    default: return Kind::Other;
    }
    struct stat info {};
    // lstat describes a link itself, in line with DT_LNK above. An entry that vanished meanwhile
    // counts as Other, which neither listing accepts.
    if (::lstat(native(folder + QLatin1Char('/') + QString::fromUtf8(entry->d_name)).constData(), &info) != 0)
        return Kind::Other;
    if (S_ISDIR(info.st_mode))
        return Kind::Directory;
    if (S_ISREG(info.st_mode))
        return Kind::File;
    return S_ISLNK(info.st_mode) ? Kind::Link : Kind::Other;
}

std::optional<QStringList> namesOfKind(const QString &path, bool includeInvisible, const std::function<bool(Kind)> &wanted)
{
    DIR *directory = ::opendir(native(path).constData());
    if (!directory)
        return std::nullopt;
    QStringList names;
    while (const dirent *entry = ::readdir(directory)) {
        const QString name = QString::fromUtf8(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (!includeInvisible && name.startsWith(QLatin1Char('.')))
            continue;
        // Comes after the name filters, so a skipped name never costs an lstat.
        if (wanted(kindOf(path, entry)))
            names.append(name);
    }
    ::closedir(directory);
    return names;
}
} // namespace

namespace FileManagerExtensions {

QString mimeTypeFromPathExtension(const QString &extension)
{
    return MimeTypes::typeForExtension(extension);
}

QString pathExtensionFromMimeType(const QString &mimeType)
{
    return MimeTypes::extensionForType(mimeType);
}

bool getExtendedAttributeBytes(char *bytes, size_t length, const QString &name, const QString &path)
{
    const ssize_t read = ::getxattr(native(path).constData(), native(name).constData(), bytes, length);
    // The sign is tested first because -1 would turn into a huge size_t. With length 0 the call
    // reports the attribute's size, so only an empty attribute passes.
    return read >= 0 && size_t(read) == length;
}

std::optional<QByteArray> extendedAttributeDataWithName(const QString &name, const QString &path)
{
    // A zero size asks for the value's length without copying anything.
    const ssize_t size = ::getxattr(native(path).constData(), native(name).constData(), nullptr, 0);
    if (size < 0)
        return std::nullopt;
    QByteArray data(size, Qt::Uninitialized);
    // If the attribute changed its size between the two calls, the exact-length check fails and no
    // data is returned.
    if (!getExtendedAttributeBytes(data.data(), size_t(size), name, path))
        return std::nullopt;
    return data;
}

std::optional<QString> extendedAttributeStringWithName(const QString &name, const QString &path)
{
    const std::optional<QByteArray> data = extendedAttributeDataWithName(name, path);
    if (!data)
        return std::nullopt;
    return Text::decodeUtf8Strict(*data);
}

bool setExtendedAttributeBytes(const char *bytes, size_t length, const QString &name, const QString &path)
{
    // Null with length 0 is let through and stores an empty value.
    if (!bytes && length > 0)
        return false;
    // Flags of 0 create the attribute or replace an existing one.
    return ::lsetxattr(native(path).constData(), native(name).constData(), bytes, length, 0) == 0;
}

bool setExtendedAttributeData(const QByteArray &data, const QString &name, const QString &path)
{
    return setExtendedAttributeBytes(data.constData(), size_t(data.size()), name, path);
}

bool setExtendedAttributeString(const QString &text, const QString &name, const QString &path)
{
    return setExtendedAttributeData(text.toUtf8(), name, path);
}

bool removeExtendedAttributeWithName(const QString &name, const QString &path)
{
    return ::lremovexattr(native(path).constData(), native(name).constData()) == 0;
}

bool removeItemAtPathIfExists(const QString &path)
{
    struct stat info {};
    // lstat makes a dangling link count as present, so it gets removed. Errors other than ENOENT,
    // such as a denied folder, return false because the item may still exist.
    if (::lstat(native(path).constData(), &info) != 0)
        return errno == ENOENT;
    std::error_code error;
    // Removes a link and not its target; the error_code overload reports file system errors
    // without throwing.
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), error);
    return !error;
}

std::optional<QStringList> directoriesInDirectoryAtPath(const QString &path, bool includeInvisible)
{
    return namesOfKind(path, includeInvisible, [](Kind kind) { return kind == Kind::Directory; });
}

std::optional<QStringList> filesInDirectoryAtPath(const QString &path, bool includeInvisible, bool includeSymlinks)
{
    return namesOfKind(path, includeInvisible, [includeSymlinks](Kind kind) {
        return kind == Kind::File || (includeSymlinks && kind == Kind::Link);
    });
}

bool setDoNotBackupAttributeAtPath(const QString &path)
{
    const char flag = 1;
    return setExtendedAttributeBytes(&flag, 1, QStringLiteral("user.com.apple.MobileBackup"), path);
}

} // namespace FileManagerExtensions
