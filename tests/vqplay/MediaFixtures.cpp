/*
 * Makes the media files the tests play, with the ffmpeg program, the first time each is asked for,
 * and keeps them in the build folder for later runs. path() returns a file that exists or hands
 * its name to make(), which holds one recipe per name. Each recipe builds an ffmpeg argument list,
 * writes under a name private to the process and renames the result into place, so test processes
 * running side by side see whole files or none.
 */
#include "MediaFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStringList>

namespace {
// Two cues with a gap between them, from 0.5 to 1.25 s and from 1.5 to 1.9 s; the first carries
// markup and the second a line break.
const QString kSrtText = QStringLiteral(
    "1\n00:00:00,500 --> 00:00:01,250\nHello <i>there</i>\n\n"
    "2\n00:00:01,500 --> 00:00:01,900\nTwo\nlines\n\n");

// Text is the last field of the Events format, so the comma after "Hello" belongs to the text and
// does not start a new field. The line also holds style overrides and a forced line break.
const QString kAssText = QStringLiteral(
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:01.25,0:00:02.00,Default,,0,0,0,,{\\b1}Hello, {\\i1}world{\\i0}!\\Nagain\n");

QStringList lavfiVideo(const QString &spec)
{
    return {"-f", "lavfi", "-i", spec};
}

QStringList lavfiSine(double seconds, int rate)
{
    return {"-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds)};
}

const QStringList kH264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

// True only if ffmpeg started, ended by itself within two minutes and returned 0. Its error lines
// go to the test's own error output. With -y it writes over a leftover of the same name instead of
// refusing.
bool runFfmpeg(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// The process id keeps two test processes that make the same fixture out of each other's files.
QString uniqueSuffix()
{
    return QStringLiteral(".part%1").arg(QCoreApplication::applicationPid());
}

// Makes one file with ffmpeg under a private name, then moves it into place.
bool makeFile(const QString &target, const std::function<QStringList(const QString &output)> &arguments)
{
    const QFileInfo info(target);
    // The suffix goes before the extension, because ffmpeg picks the container by the extension:
    // in process 42, "rgb.mkv" is made as "rgb.part42.mkv".
    const QString temporary = info.path() + "/" + info.completeBaseName() + uniqueSuffix() + "." + info.suffix();
    const bool made = runFfmpeg(arguments(temporary));
    // QFile::rename() does not replace an existing file, so the slower of two processes fails
    // here, drops its copy and uses the one already in place.
    if (!made || !QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        return QFile::exists(target); // another process may have won the race
    }
    return true;
}

QString writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

// Needs no stream mapping: the picture input has no subtitles and the text input has nothing else,
// so ffmpeg takes one stream from each.
bool makeSubtitled(const QString &target, const QString &subtitleFile, const QString &codec)
{
    return makeFile(target, [&](const QString &out) {
        return lavfiVideo("testsrc=size=160x120:rate=25:duration=2") + QStringList{"-i", subtitleFile}
            + kH264 + QStringList{"-c:s", codec, "-metadata:s:s:0", "language=eng", out};
    });
}

// Makes a transport stream whose format changes midway: 320x240 with 44.1 kHz stereo sound, then
// 640x360 with 22.05 kHz mono. A single encoding would scale and resample to one format, so the
// halves are made apart and their bytes joined, which a transport stream allows.
bool makeChangingTs(const QString &target)
{
    const QString dir = QFileInfo(target).path();
    const QString first = dir + "/change-a" + uniqueSuffix() + ".ts";
    const QString second = dir + "/change-b" + uniqueSuffix() + ".ts";
    const bool made =
        runFfmpeg(lavfiVideo("testsrc=size=320x240:rate=25:duration=1") + lavfiSine(1, 44100) + kH264
                  + QStringList{"-g", "25", "-c:a", "aac", "-ac", "2", first})
        && runFfmpeg(lavfiVideo("testsrc2=size=640x360:rate=25:duration=1") + lavfiSine(1, 22050) + kH264
                     + QStringList{"-g", "25", "-c:a", "aac", "-ac", "1", "-output_ts_offset", "1.2", second});
    QByteArray joined;
    if (made) {
        QFile a(first), b(second);
        if (a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly))
            joined = a.readAll() + b.readAll();
    }
    QFile::remove(first);
    QFile::remove(second);
    // Covers both a failed ffmpeg run and a half that could not be read.
    if (joined.isEmpty())
        return false;
    // ffmpeg does not write this file, so the suffix may follow the extension here.
    const QString temporary = target + uniqueSuffix();
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly) || out.write(joined) != joined.size()) {
        QFile::remove(temporary);
        return false;
    }
    // Hands the buffered bytes to the system before the file gets its final name.
    out.close();
    if (QFile::rename(temporary, target))
        return true;
    QFile::remove(temporary); // another process made it first
    return QFile::exists(target);
}

// An HLS folder from the given sources and codecs, in segments of the given length.
bool makeHls(const QString &target, const QStringList &media, int segmentSeconds)
{
    const QFileInfo info(target);
    const QString finalDir = info.path();
    // The whole folder is made beside its final place, "hls.part42" for "hls", and renamed in one
    // step. A playlist that exists therefore has all its segments with it.
    const QString temporaryDir = finalDir + uniqueSuffix();
    QDir().mkpath(temporaryDir);
    // Segments count from 0 in names without padding, the pattern LiveHlsFeed looks for.
    const bool made = runFfmpeg(media
                                + QStringList{"-f", "hls", "-hls_time", QString::number(segmentSeconds),
                                              "-hls_playlist_type", "vod", "-hls_segment_filename",
                                              temporaryDir + "/segment%d.ts", temporaryDir + "/" + info.fileName()});
    if (!made || !QDir().rename(temporaryDir, finalDir)) {
        QDir(temporaryDir).removeRecursively();
        return QFile::exists(target);
    }
    return true;
}

// `seconds` of a lavfi picture source at 25 fps with sound, a key frame every second: one run of
// a live encoder.
QStringList patternWithSound(const QString &video, int seconds)
{
    // The rate and duration are appended with colons, so the source must already carry an option:
    // "testsrc=size=320x240" and 6 become "testsrc=size=320x240:rate=25:duration=6". At 25 fps, -g
    // 25 gives the key frame each second that one-second segments are cut at.
    return lavfiVideo(QStringLiteral("%1:rate=25:duration=%2").arg(video).arg(seconds)) + lavfiSine(seconds, 44100)
        + kH264 + QStringList{"-g", "25", "-c:a", "aac", "-ac", "2"};
}

// Black pictures that turn white for 0.12 s, and a 1 kHz beep of 0.1 s, both at 1 s and every
// 2 s after: the moments a viewer checks sound and picture against each other.
QStringList flashesAndBeeps(int seconds)
{
    // mod(t+1,2) falls to 0 at t = 1, 3, 5 and so on. At t = 1 the box is drawn on the frames at
    // 1.00, 1.04 and 1.08 s and is gone at 1.12. Commas separate filters in a lavfi graph, so
    // those inside the expressions are quoted here and escaped in the sound source.
    return lavfiVideo(QStringLiteral("color=c=black:size=320x240:rate=25:duration=%1,"
                                     "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t+1,2),0.12)'")
                          .arg(seconds))
        + QStringList{"-f", "lavfi", "-i",
                      QStringLiteral("aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t+1\\,2)\\,0.1):s=44100:c=stereo:d=%1")
                          .arg(seconds)}
        + kH264 + QStringList{"-c:a", "aac", "-b:a", "128k"};
}

// A name without a recipe gives false, which path() turns into an empty string. Existing files are
// not made again, so after changing a recipe delete its old output.
bool make(const QString &name, const QString &target)
{
    const QString dir = MediaFixtures::directory();
    if (name == "h264_aac.mp4")
        return makeFile(target, [](const QString &out) {
            return lavfiVideo("testsrc=size=320x240:rate=25:duration=2") + lavfiSine(2, 44100) + kH264
                + QStringList{"-g", "25", "-c:a", "aac", "-ac", "2", "-metadata", "title=Fixture", out};
        });
    if (name == "cover.mp3")
        return makeFile(target, [](const QString &out) {
            // The attached_pic mark makes the single picture cover art instead of a video track.
            return lavfiSine(1, 44100) + lavfiVideo("testsrc=size=64x64:rate=1:duration=1")
                + QStringList{"-map", "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-c:v", "mjpeg",
                              "-frames:v", "1", "-disposition:v", "attached_pic", "-id3v2_version",
                              "3", "-metadata", "title=Cover", out};
        });
    if (name == "video_only.mp4")
        return makeFile(target, [](const QString &out) {
            return lavfiVideo("testsrc=size=320x240:rate=25:duration=1") + kH264 + QStringList{out};
        });
    if (name == "yuvj420p.mkv")
        return makeFile(target, [](const QString &out) {
            return lavfiVideo("testsrc=size=160x120:rate=25:duration=0.4")
                + QStringList{"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", out};
        });
    if (name == "rgb.mkv")
        return makeFile(target, [](const QString &out) {
            // Packed RGB pictures, kept by a codec that does not turn them into YUV.
            return lavfiVideo("testsrc=size=160x120:rate=25:duration=0.4")
                + QStringList{"-c:v", "png", "-pix_fmt", "rgb24", out};
        });
    if (name == "interlaced.mkv")
        return makeFile(target, [](const QString &out) {
            // Coded as interlaced, top field first, although the source pictures are progressive.
            return lavfiVideo("testsrc=size=320x240:rate=25:duration=0.4") + kH264
                + QStringList{"-flags", "+ildct+ilme", "-x264-params", "interlaced=1:tff=1", out};
        });
    if (name == "odd_size.mkv")
        return makeFile(target, [](const QString &out) {
            // With both sides odd, the halved chroma planes round up to 161x121. FFV1 takes such a
            // size, which x264 refuses for yuv420p.
            return lavfiVideo("testsrc=size=321x241:rate=25:duration=0.4")
                + QStringList{"-c:v", "ffv1", "-pix_fmt", "yuv420p", out};
        });
    if (name == "srt.mkv" || name == "ass.mkv" || name == "subtitles_only.mkv") {
        const bool ass = name == "ass.mkv";
        const QString source = writeText(dir + "/subtitles" + uniqueSuffix() + (ass ? ".ass" : ".srt"),
                                         ass ? kAssText : kSrtText);
        const bool made = name == "subtitles_only.mkv"
            ? makeFile(target, [&](const QString &out) { return QStringList{"-i", source, "-c:s", "srt", out}; })
            : makeSubtitled(target, source, ass ? "ass" : "srt");
        // makeFile() has waited for ffmpeg to end, so the text is no longer being read.
        QFile::remove(source);
        return made;
    }
    if (name == "streams.mkv") {
        const QString source = writeText(dir + "/subtitles" + uniqueSuffix() + ".srt", kSrtText);
        const bool made = makeFile(target, [&](const QString &out) {
            // Inputs are numbered in the order given: 0 the picture, 1 and 2 the two sounds, 3 the
            // subtitles. The maps are needed because ffmpeg by itself would keep only one of the
            // sound streams.
            return lavfiVideo("testsrc=size=160x120:rate=25:duration=3") + lavfiSine(3, 44100) + lavfiSine(3, 22050)
                + QStringList{"-i", source, "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s"} + kH264
                + QStringList{"-c:a", "aac", "-c:s", "srt", out};
        });
        QFile::remove(source);
        return made;
    }
    if (name == "change.ts")
        return makeChangingTs(target);
    if (name == "live.ts")
        return makeFile(target, [](const QString &out) {
            return lavfiVideo("testsrc=size=320x240:rate=25:duration=3") + lavfiSine(3, 44100) + kH264
                + QStringList{"-g", "25", "-c:a", "aac", "-ac", "2", out};
        });
    if (name == "flat.ts")
        return makeFile(target, [](const QString &out) {
            return lavfiVideo("color=c=0xff8000:size=320x240:rate=25:duration=60") + lavfiSine(60, 44100) + kH264
                + QStringList{"-g", "25", "-c:a", "aac", "-ac", "2", out};
        });
    if (name == "hls/index.m3u8")
        return makeHls(target,
                       lavfiVideo("testsrc=size=320x240:rate=25:duration=3") + lavfiSine(3, 44100) + kH264
                           + QStringList{"-g", "25", "-c:a", "aac", "-ac", "2"},
                       1);
    if (name == "flashes.mp4")
        return makeFile(target, [](const QString &out) { return flashesAndBeeps(20) + QStringList{"-g", "25", out}; });
    // A key frame every 50 frames is one every 2 s, matching the segment length.
    if (name == "flashes_hls/index.m3u8")
        return makeHls(target, flashesAndBeeps(30) + QStringList{"-g", "50"}, 2);
    // The offset starts this run's times near 1000 s. The two reruns below have none, so their
    // times drop back to near 0, as after an encoder restart.
    if (name == "live_run/index.m3u8")
        return makeHls(target, patternWithSound("testsrc=size=320x240", 6) + QStringList{"-output_ts_offset", "1000"}, 1);
    if (name == "live_rerun/index.m3u8")
        return makeHls(target, patternWithSound("smptebars=size=320x240", 20), 1);
    if (name == "live_rerun_480/index.m3u8")
        return makeHls(target, patternWithSound("testsrc2=size=480x270", 20), 1);
    if (name == "testsrc_10s.mp4") // x264's own key frame interval: one key frame, at the start
        return makeFile(target, [](const QString &out) {
            return lavfiVideo("testsrc=size=320x240:rate=25:duration=10") + lavfiSine(10, 44100) + kH264
                + QStringList{"-c:a", "aac", "-ac", "2", out};
        });
    if (name == "testsrc_10s_10bit.mkv")
        return makeFile(target, [](const QString &out) {
            // kH264 asks for 8-bit pictures, so its options are written out here with the 10-bit
            // format.
            return lavfiVideo("testsrc=size=320x240:rate=25:duration=10") + lavfiSine(10, 44100)
                + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le",
                              "-c:a", "aac", "-ac", "2", out};
        });
    if (name == "testsrc_2h.mp4") // small and slow, so that two hours are made in seconds
        return makeFile(target, [](const QString &out) {
            // Two hours at 2 fps are 14400 small frames, and -g 100 puts at most 50 s between key
            // frames.
            return lavfiVideo("testsrc=size=96x72:rate=2:duration=7200") + lavfiSine(7200, 8000) + kH264
                + QStringList{"-g", "100", "-c:a", "aac", "-ac", "1", "-b:a", "8k", out};
        });
    if (name == "testsrc_3s.mp4")
        return makeFile(target, [](const QString &out) {
            return lavfiVideo("testsrc=size=320x240:rate=25:duration=3") + lavfiSine(3, 44100) + kH264
                + QStringList{"-g", "25", "-c:a", "aac", "-ac", "2", out};
        });
    return false;
}
} // namespace

namespace MediaFixtures {
QString directory()
{
    const QString dir = QStringLiteral(LIVETV_TEST_BUILD_DIR "/vqplay-fixtures");
    QDir().mkpath(dir);
    return dir;
}

QString path(const QString &name)
{
    const QString target = directory() + "/" + name;
    // For an HLS name only the playlist is looked for; it stands for its whole folder.
    if (QFile::exists(target) || make(name, target))
        return target;
    return {};
}
} // namespace MediaFixtures
