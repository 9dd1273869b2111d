#pragma once

#include <QString>

#include <optional>

// What tells one version of a file from another without reading it: its size, inode and device,
// and its modification and status-change times to the nanosecond. Writing the file changes its
// times, replacing it (as atomic writes do) brings a new inode and status-change time, and the
// status-change time cannot be set back by hand, so content that has changed since a stamp was
// taken practically never shows the same stamp.
struct FileStamp
{
    quint64 bytes = 0;
    quint64 inode = 0;
    quint64 device = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    // None when there is no such file.
    static std::optional<FileStamp> of(const QString &path);

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
