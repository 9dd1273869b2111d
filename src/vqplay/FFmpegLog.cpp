#include "FFmpegLog.h"

#include "Log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>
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

void FFmpegLog::applyLevelOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(levelFromEnvironment()); });
}
