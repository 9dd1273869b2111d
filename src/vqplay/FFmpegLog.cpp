/*
 * Puts a callback of its own in place of FFmpeg's logger. Once applyLevelOnce has run, lines are
 * dropped by level, gathered per thread until complete, stripped of addresses and passed through
 * one repeat filter shared by all threads before they reach Log. The environment is read just once
 * there, so a later change to the variable has no effect.
 */
#include "FFmpegLog.h"

#include "Log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <mutex>

namespace {
struct NamedLevel
{
    const char *name;
    int level;
};

constexpr NamedLevel kLevels[] = {
    {"quiet", AV_LOG_QUIET}, {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
    {"error", AV_LOG_ERROR}, {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
    {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}, {"trace", AV_LOG_TRACE},
};
} // namespace

int FFmpegLog::levelFromEnvironment()
{
    // Trimmed and lowered, so " Debug " matches "debug"; a value of spaces alone counts as unset
    // and is not logged as unknown.
    const QString wanted = qEnvironmentVariable("LIVETV_FFMPEG_LOGLEVEL").trimmed().toLower();
    if (wanted.isEmpty())
        return AV_LOG_WARNING;
    for (const NamedLevel &named : kLevels) {
        if (wanted == QLatin1String(named.name))
            return named.level;
    }
    bool isNumber = false;
    const int number = wanted.toInt(&isNumber);
    if (isNumber)
        return number;
    Log::line(QStringLiteral("LIVETV_FFMPEG_LOGLEVEL: unknown level \"%1\"; FFmpeg logs warnings and errors").arg(wanted));
    return AV_LOG_WARNING;
}

bool FFmpegLog::RepeatFilter::admits(const QString &line)
{
    const QString cause = causeOf(line);
    if (m_seen.contains(cause))
        return false;
    // m_order holds the causes of m_seen, oldest first, so the 513th distinct cause drops the
    // first from both. A dropped cause is let through again when it returns.
    if (m_order.size() == kMostCauses)
        m_seen.remove(m_order.takeFirst());
    m_seen.insert(cause);
    m_order.append(cause);
    return true;
}

QString FFmpegLog::RepeatFilter::causeOf(const QString &line)
{
    static const QRegularExpression pointer(QStringLiteral("0x[0-9a-fA-F]+"));
    static const QRegularExpression number(QStringLiteral("[0-9]+"));
    // Pointers go first: replacing digits first would turn 0x5a into #x#a, and the leftover hex
    // letters would make different addresses different causes.
    return QString(line).replace(pointer, QStringLiteral("#")).replace(number, QStringLiteral("#"));
}

namespace {

std::mutex filterMutex;
FFmpegLog::RepeatFilter &repeatFilter()
{
    static FFmpegLog::RepeatFilter filter;
    return filter;
}

// FFmpeg names the context that speaks as "[tcp @ 0x5624d2a0c2c0]": the name tells the reader
// something, the memory address nothing.
QString withoutAddresses(const QString &line)
{
    static const QRegularExpression address(QStringLiteral(" @ 0x[0-9a-fA-F]+\\]"));
    return QString(line).replace(address, QStringLiteral("]"));
}

// FFmpeg may hand a line over in pieces; each thread gathers its own until the line ends.
void logCallback(void *context, int level, const char *format, va_list arguments)
{
    // FFmpeg calls a custom callback whatever the level, so the level set in applyLevelOnce has to
    // be enforced here.
    if (level > av_log_get_level())
        return;
    thread_local QByteArray pending;
    // Kept between calls, because FFmpeg adds the prefix only when the previous piece ended its
    // line.
    thread_local int printPrefix = 1;
    char piece[1024];
    av_log_format_line2(context, level, format, arguments, piece, sizeof piece, &printPrefix);
    pending += piece;
    if (!pending.endsWith('\n'))
        return;
    const QString line = withoutAddresses(QString::fromUtf8(pending).trimmed());
    pending.clear();
    if (line.isEmpty())
        return;
    {
        // Held for the filter only; the write to the log runs after the lock is released.
        std::lock_guard<std::mutex> lock(filterMutex);
        if (!repeatFilter().admits(line))
            return;
    }
    Log::line(QStringLiteral("FFmpeg: %1").arg(line));
}

} // namespace

void FFmpegLog::applyLevelOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(levelFromEnvironment());
        av_log_set_callback(logCallback);
    });
}
