#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes that either replace the file completely or leave the old one in place.
class AtomicFile
{
public:
    static bool write(const QString &path, const QByteArray &bytes);
};
