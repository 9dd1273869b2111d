#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// FFmpeg prints a stream dump for every open and a line for every HLS segment it fetches at its
// default level; the player keeps FFmpeg's own log to warnings and worse unless the user asks
// for more with LIVETV_FFMPEG_LOGLEVEL (a name as `ffmpeg -loglevel` takes it: quiet, panic,
// fatal, error, warning, info, verbose, debug, trace; or a number).
namespace FFmpegLog {

// The level the environment asks for; warning when it asks for none, or for one that does not
// exist (said once in the log).
int levelFromEnvironment();

// Sets that level for the process on the first call, and sends FFmpeg's lines to the log
// through `RepeatFilter`, each line without the memory address FFmpeg names its speaker with
// ("[tcp @ 0x5624…]" becomes "[tcp]"); later calls do nothing. Thread-safe.
void applyLevelOnce();

// A stream that has gone away makes FFmpeg say the same thing for every segment it misses
// ("Failed to open segment 1041", "Connection to tcp://… failed"). The filter lets each cause
// through once: lines that differ only in their numbers (segment numbers, addresses, ports,
// the context's pointer) are one cause. Not thread-safe; the log callback locks around it.
class RepeatFilter
{
public:
    // Whether the line is the first of its cause.
    bool admits(const QString &line);
    // The cause of a line: every number in it made one placeholder.
    static QString causeOf(const QString &line);

private:
    static constexpr qsizetype kMostCauses = 512; // then the oldest are forgotten
    QSet<QString> m_seen;
    QStringList m_order;
};

} // namespace FFmpegLog
