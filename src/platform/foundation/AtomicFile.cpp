/*
 * Writes through a QSaveFile, which collects the content in a temporary file and replaces the
 * target only on commit. A short write counts as failure and cancels.
 */
#include "AtomicFile.h"

#include <QSaveFile>

bool AtomicFile::write(const QString &path, const QByteArray &bytes)
{
    return write(path, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); });
}

bool AtomicFile::write(const QString &path, const std::function<bool(QIODevice &)> &produce)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!produce(file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
