#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

// Whole-file writes that either replace the file completely or leave the old one in place.
class AtomicFile
{
public:
    static bool write(const QString &path, const QByteArray &bytes);
    // The content comes from `produce`, which writes it to the device in as many pieces as it
    // likes, so a large file need not be held whole first; it returns false to give up.
    static bool write(const QString &path, const std::function<bool(QIODevice &)> &produce);
};
