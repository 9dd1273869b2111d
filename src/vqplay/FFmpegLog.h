#pragma once

// FFmpeg prints a stream dump for every open and a line for every HLS segment it fetches at its
// default level; the player keeps FFmpeg's own log to warnings and worse unless the user asks
// for more with LIVETV_FFMPEG_LOGLEVEL (a name as `ffmpeg -loglevel` takes it: quiet, panic,
// fatal, error, warning, info, verbose, debug, trace; or a number).
namespace FFmpegLog {

// The level the environment asks for; warning when it asks for none, or for one that does not
// exist (said once in the log).
int levelFromEnvironment();

// Sets that level for the process on the first call; later calls do nothing. Thread-safe.
void applyLevelOnce();

} // namespace FFmpegLog
