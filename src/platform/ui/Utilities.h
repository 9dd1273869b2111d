#pragma once

#include <QString>

// Full paths for file names; none of them touches the file system.
class Utilities
{
public:
    static QString bundlePath(const QString &name);
    static QString documentsPath(const QString &name);
    static QString cachesPath(const QString &name);
    // "<caches>/Thumbnail/<name>". The "Thumbnail" folder is made by the thumbnail worker;
    // a name with "/" lands in a subfolder, so callers replace "/" first.
    static QString cachesThumbnailPath(const QString &name);
    // Joins like a path component: one "/" between, no trailing "/".
    static QString appendPathComponent(const QString &base, const QString &component);
};
