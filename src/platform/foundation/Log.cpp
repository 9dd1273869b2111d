#include "Log.h"

#include <QMutex>
#include <cstdio>

namespace {
QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}
std::function<void(const QString &)> &logSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
} // namespace

void Log::line(const QString &text)
{
    QMutexLocker lock(&logMutex());
    if (logSink()) {
        logSink()(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "livetv: %s\n", bytes.constData());
}

void Log::setSink(std::function<void(const QString &)> sink)
{
    QMutexLocker lock(&logMutex());
    logSink() = std::move(sink);
}
