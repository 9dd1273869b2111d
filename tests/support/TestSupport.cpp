/*
 * Gives tests scratch files, a wait that keeps Qt events flowing, channel-list data and a capture
 * of log lines. The channel helpers build on the rest: the demo list comes through readFile, and
 * encrypted texts use the key the settings hold at the time of the call. A CapturedLog takes over
 * the log's single sink from construction to destruction.
 */
#include "TestSupport.h"

#include "Directories.h"
#include "Log.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace TestSupport {

QString freshDirectory(const QString &name)
{
    const QString path = Directories::home() + "/test-" + name;
    // A second call with the same name empties the folder the first one returned.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Tested before the deadline, so even a limit of 0 runs the predicate once.
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

QByteArray demoChannelList(const QString &base)
{
    return QString::fromUtf8(readFile(LIVETV_TEST_DATA_DIR "/channel-list.xml"))
        .replace(QStringLiteral("http://127.0.0.1:8917"), base)
        .toUtf8();
}

QString encryptedChannelText(const QByteArray &plain)
{
    QByteArray key = Settings::value("ChannelListKey").toUtf8();
    // AES-256 needs 32 bytes: a 20-byte key gains 12 zero bytes, a longer one is cut.
    key.resize(32, '\0');
    QProcess openssl;
    openssl.start("openssl", {"enc", "-aes-256-cbc", "-K", QString::fromLatin1(key.toHex()), "-iv",
                              QString(32, '0'), "-base64", "-A"});
    openssl.write(plain);
    // openssl reads until its input ends; left open, it would never finish.
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(10000) || openssl.exitCode() != 0)
        qWarning("openssl could not encrypt: %s", openssl.readAllStandardError().constData());
    return QString::fromLatin1(openssl.readAllStandardOutput());
}

} // namespace TestSupport

CapturedLog::CapturedLog()
{
    Log::setSink([this](const QString &line) {
        QMutexLocker lock(&mutex);
        taken << line;
    });
}

CapturedLog::~CapturedLog()
{
    // The sink captures `this`, so it must go before the members do.
    Log::setSink({});
}

QStringList CapturedLog::lines() const
{
    QMutexLocker lock(&mutex);
    return taken;
}
