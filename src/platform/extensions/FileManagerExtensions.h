#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The file additions of the extension family. Safe from any thread.
//
// Extended attribute names are used as given; on Linux a user's own attributes live in the
// "user." namespace ("user.comment").
namespace FileManagerExtensions {

// Lower-cased; none for an empty argument or an unknown type. "css" <-> "text/css" built in.
QString mimeTypeFromPathExtension(const QString &extension);
QString pathExtensionFromMimeType(const QString &mimeType);

// Reads follow symbolic links. The bytes read succeeds only when exactly `length` bytes came.
bool getExtendedAttributeBytes(char *bytes, size_t length, const QString &name, const QString &path);
std::optional<QByteArray> extendedAttributeDataWithName(const QString &name, const QString &path);
std::optional<QString> extendedAttributeStringWithName(const QString &name, const QString &path);
// Writes and removals act on a link itself. No bytes with a non-zero length fails.
bool setExtendedAttributeBytes(const char *bytes, size_t length, const QString &name, const QString &path);
bool setExtendedAttributeData(const QByteArray &data, const QString &name, const QString &path);
bool setExtendedAttributeString(const QString &text, const QString &name, const QString &path);
bool removeExtendedAttributeWithName(const QString &name, const QString &path);

// True when nothing is there; otherwise whether removing it (whole) worked.
bool removeItemAtPathIfExists(const QString &path);

// Names in directory order, "." and ".." skipped, names starting with "." only when asked for;
// entries are judged by their own type (links not followed). None when the folder cannot be read.
std::optional<QStringList> directoriesInDirectoryAtPath(const QString &path, bool includeInvisible);
std::optional<QStringList> filesInDirectoryAtPath(const QString &path, bool includeInvisible, bool includeSymlinks);

// Marks a file as one a backup should skip: the one-byte attribute "user.com.apple.MobileBackup".
bool setDoNotBackupAttributeAtPath(const QString &path);

} // namespace FileManagerExtensions
