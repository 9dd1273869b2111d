#include "UploadFile.h"

#include "Log.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool UploadFile::isTemporaryName(const QString &name)
{
    return name.startsWith(QLatin1String(temporaryPrefix));
}

UploadFile::UploadFile(const QString &directory)
{
    QByteArray pattern = (directory + QLatin1Char('/') + QLatin1String(temporaryPrefix) + QLatin1String("XXXXXX")).toUtf8();
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        Log::line(QStringLiteral("upload: cannot create a temporary file in %1: %2")
                      .arg(directory, QString::fromLocal8Bit(std::strerror(m_error))));
        return;
    }
    m_temporaryPath = QString::fromUtf8(pattern);
}

UploadFile::~UploadFile()
{
    closeFile();
    if (!m_committed && !m_temporaryPath.isEmpty())
        ::unlink(m_temporaryPath.toUtf8().constData());
}

bool UploadFile::write(const char *data, size_t size)
{
    if (m_fd < 0 || m_error != 0)
        return false;
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool UploadFile::closeFile()
{
    if (m_fd < 0)
        return m_error == 0;
    if (::close(m_fd) != 0 && m_error == 0)
        m_error = errno;
    m_fd = -1;
    return m_error == 0;
}

bool UploadFile::commit(const QString &path, bool replace)
{
    if (m_committed || m_temporaryPath.isEmpty() || !closeFile())
        return false;
    const QByteArray from = m_temporaryPath.toUtf8();
    const QByteArray to = path.toUtf8();
    const int result = replace ? ::rename(from.constData(), to.constData())
                               : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (result != 0) {
        if (errno != EEXIST)
            Log::line(QStringLiteral("upload: cannot put %1 in place: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    m_committed = true;
    return true;
}

QString UploadFile::commitUnique(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? path : QStringLiteral("%1/%2 (%3)%4").arg(folder, base).arg(n).arg(suffix);
        if (commit(candidate, false))
            return candidate;
        if (m_temporaryPath.isEmpty() || m_error != 0 || errno != EEXIST)
            return QString();
    }
    return QString();
}
