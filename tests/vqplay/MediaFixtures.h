#pragma once

#include <QString>

// Media made with the ffmpeg CLI from lavfi sources, once per build, under the build tree.
// Several test processes may ask for the same fixture at once: each makes it under a name of
// its own and renames it into place, so a reader never sees a half-written file.
namespace MediaFixtures {
// The path of the named fixture, made when missing; an empty text when ffmpeg failed.
//   "h264_aac.mp4"     2 s, 320x240 at 25 fps (key frame every second), stereo AAC 44.1 kHz
//   "cover.mp3"        1 s of MP3 with a 64x64 JPEG cover and a title
//   "video_only.mp4"   1 s of 320x240 H.264, no sound
//   "yuvj420p.mkv"     0.4 s of 160x120 Motion JPEG (full-range 4:2:0)
//   "rgb.mkv"          0.4 s of 160x120 PNG pictures (packed RGB)
//   "interlaced.mkv"   0.4 s of 320x240 interlaced H.264
//   "odd_size.mkv"     0.4 s of 321x241 FFV1 4:2:0
//   "srt.mkv"          2 s of video with SubRip subtitles (see subtitle texts in the tests)
//   "ass.mkv"          2 s of video with ASS subtitles
//   "change.ts"        MPEG-TS: 1 s of 320x240 with stereo 44.1 kHz, then 1 s of 640x360 with
//                      mono 22.05 kHz
//   "live.ts"          3 s of 320x240 H.264 and AAC in MPEG-TS
//   "flat.ts"          60 s of one flat orange 320x240 picture at 25 fps and AAC in MPEG-TS: a
//                      picture whose every pixel is known, long enough to stay on screen
//   "hls/index.m3u8"   HLS of 3 s in 1 s segments (a folder)
//   "flashes.mp4"      20 s of black 320x240 at 25 fps with stereo AAC 44.1 kHz: a white picture
//                      for 0.12 s and a 1 kHz beep for 0.1 s together at 1 s and every 2 s after
//                      (a key frame every second)
//   "flashes_hls/index.m3u8" the same for 30 s as HLS in 2 s segments (a folder)
//   "live_run/index.m3u8"  HLS of 6 s of the 320x240 test pattern in 1 s segments whose times
//                      start at 1000 s: one run of a live encoder
//   "live_rerun/index.m3u8", "live_rerun_480/index.m3u8"  HLS of 20 s of 320x240 colour bars or
//                      of a 480x270 pattern, whose times start anew: the encoder's next run
//   "testsrc_3s.mp4"   3 s of the 320x240 test pattern at 25 fps with stereo AAC 44.1 kHz
//   "testsrc_10s.mp4"  10 s of the test pattern with sound as testsrc_3s.mp4, one key frame
//   "testsrc_10s_10bit.mkv" the same in 10-bit 4:2:0 H.264
//   "testsrc_2h.mp4"   2 hours of a 96x72 test pattern at 2 fps (a key frame every 50 s) with
//                      mono AAC 8 kHz
//   "subtitles_only.mkv" SubRip subtitles alone
//   "streams.mkv"      3 s of 160x120 video, two AAC sound streams (44.1 kHz, 22.05 kHz) and the
//                      SubRip subtitles of "srt.mkv"
QString path(const QString &name);
QString directory();
} // namespace MediaFixtures
