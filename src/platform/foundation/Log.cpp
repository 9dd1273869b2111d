/*
 * Sends a line to the sink if one is set, else to standard error, under one mutex that keeps lines
 * of several threads apart; debug lines first pass an atomic flag read without it.
 */
#include "Log.h"

#include <QMutex>

#include <atomic>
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
std::atomic<bool> verboseLines{false};
} // namespace

void Log::line(const QString &text)
{
    QMutexLocker lock(&logMutex());
    if (logSink()) {
        // Runs with the mutex held, which is not recursive: a sink must not log or set a sink
        // itself.
        logSink()(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "livetv: %s\n", bytes.constData());
}

void Log::debug(const QString &text)
{
    if (verboseLines.load(std::memory_order_relaxed))
        line(text);
}

void Log::setVerbose(bool verbose)
{
    verboseLines = verbose;
}

bool Log::isVerbose()
{
    return verboseLines;
}

QString Log::excerpt(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // A cut between the two halves of a surrogate pair would leave half a character.
    const qsizetype kept = limit > 0 && text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    // With limit 300, a text of 1000 UTF-16 units keeps 300, or 299 when the 300th is a high
    // surrogate; the note says 1000 either way.
    return text.left(kept) + QStringLiteral("… (%1 characters)").arg(text.size());
}

void Log::setSink(std::function<void(const QString &)> sink)
{
    QMutexLocker lock(&logMutex());
    logSink() = std::move(sink);
}
