#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The one file service: the documents and caches folders and the file operations the stores,
// caches and screens use. Its paths never change during a run, so any thread may use it.
//
// File attributes use the keys "NSFileType" ("NSFileTypeRegular", "NSFileTypeDirectory",
// "NSFileTypeSymbolicLink", "NSFileTypeUnknown"), "NSFileSize" (bytes),
// "NSFileModificationDate" and "NSFileCreationDate" (QDateTime).
class FilePathHelper
{
public:
    static FilePathHelper &getInstance();

    QString getAPPDocumentPath() const { return appDocumentPath; }
    QString getAPPCachePath() const { return appCachePath; }

    bool isFileExist(const QString &path) const;
    bool isDirectoryExist(const QString &path) const;
    bool createDirectory(const QString &path) const;
    bool deleteFile(const QString &path) const;
    bool deleteDirectory(const QString &path) const;
    // Empty map when the item cannot be read (the "nil" answer).
    QVariantMap getFileAttributeIn(const QString &path) const;
    // Names in the folder whose extension equals `type` exactly (all names when `type` is null);
    // nullopt when the folder cannot be listed.
    std::optional<QStringList> getFilesInDirectory(const QString &directory, const QString &type) const;
    QStringList getAllFileInDocument(const QString &type) const;
    QStringList getSubDirectoryInDirectory(const QString &directory) const;
    double getDirectorySizeForPath(const QString &path) const;
    double getApplicationSize() const;
    double getFileSystemFreeSize() const;
    double getFileSystemTotalSize() const;

private:
    FilePathHelper();

    QString appDocumentPath;
    QString appCachePath;
};
