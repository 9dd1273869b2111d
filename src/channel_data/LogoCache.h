#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The disk cache of channel logos: every logo downloaded once is kept as a file under the
// caches folder's "Icon" directory and read from there for good (never refreshed or deleted).
// The file holds the reply bytes exactly as received. Main thread.
class LogoCache
{
public:
    static QString directory();
    // "<caches>/Icon/<address with every "/" made "_">"; when that name is longer than the file
    // system allows, the name is the SHA-256 of the address in hex instead.
    static QString filePathForAddress(const QString &address);
    // The stored bytes, or nothing when there is no logo file (a directory does not count).
    static std::optional<QByteArray> lookup(const QString &address);
    // Writes the bytes atomically, creating the directory; failures are logged, nothing more.
    static void store(const QString &address, const QByteArray &bytes);
};
