// Throughput of the movie decoder turning a 1080p H.264 file into YUV frames, against
// `ffmpeg -threads N -i FILE -f null -` on the same file and thread count.
//
//   bench_decoder [threads...]      (default: 2 and the number of processors)
#include "VqMovieDecoder.h"
#include "VqVideoFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>

namespace {
constexpr int kRepeats = 3;

QString benchFile()
{
    const QString path = QStringLiteral(LIVETV_BENCH_DIR "/bench-1080p30-10s.mp4");
    if (QFile::exists(path))
        return path;
    std::printf("making %s ...\n", qPrintable(path));
    // ffmpeg writes under another name, so an interrupted run leaves nothing that the exists()
    // test above would take for the finished clip. The name still ends in .mp4 because ffmpeg
    // picks the container from the extension.
    const QString temporary = path + ".part.mp4";
    const int status = QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                                    "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=10",
                                                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                                    temporary});
    // An empty path tells main() that the clip could not be made.
    if (status != 0 || !QFile::rename(temporary, path))
        return {};
    return path;
}

// Best of a few runs, in seconds.
template<typename Run>
double bestSeconds(Run run)
{
    double best = 1e9;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        // One failed run voids the whole measurement: -1 can't be a time, and main() tests for it.
        if (!run())
            return -1;
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// The time measured around this includes starting the process and opening the file, since
// execute() returns only once ffmpeg has exited. Standing before -i, -threads applies to the
// decoding.
bool runFfmpeg(const QString &file, int threads)
{
    return QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-threads",
                                        QString::number(threads), "-i", file, "-f", "null", "-"}) == 0;
}

bool runDecoder(const QString &file, int threads, int &frames)
{
    // The setting is static, not the decoder's own, so it is made before the decoder of this run
    // is built.
    VqMovieDecoder::setDecodingThreads(threads);
    VqMovieDecoder decoder;
    if (!decoder.openFile(file) || !decoder.setupVideoFrameFormat(VqVideoFrame::YUV))
        return false;
    // Reset on each run: after the repeats the caller holds the count of the last run, not the sum
    // of all.
    frames = 0;
    while (!decoder.isEOF()) {
        const auto batch = decoder.decodeFrames(1.0);
        if (!batch)
            return false;
        // The comparison adds 1 for a video frame and 0 for any other type in the batch.
        for (const VqMovieFramePtr &frame : *batch)
            frames += frame->type() == VqMovieFrame::Video;
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> threadCounts;
    for (int i = 1; i < argc; ++i)
        threadCounts.append(QString(argv[i]).toInt());
    if (threadCounts.isEmpty())
        threadCounts = {2, QThread::idealThreadCount()};

    const QString file = benchFile();
    if (file.isEmpty()) {
        std::fprintf(stderr, "could not make the benchmark file with ffmpeg\n");
        return 1;
    }
    // Applies to libav inside this process only; the ffmpeg child gets its own -loglevel.
    av_log_set_level(AV_LOG_ERROR);
    for (int threads : threadCounts) {
        int frames = 0;
        const double ffmpeg = bestSeconds([&] { return runFfmpeg(file, threads); });
        const double decoder = bestSeconds([&] { return runDecoder(file, threads, frames); });
        if (ffmpeg <= 0 || decoder <= 0) {
            std::fprintf(stderr, "a run failed (threads %d)\n", threads);
            return 1;
        }
        // Both sides decode the same clip, so the throughput ratio is the inverse ratio of the
        // times: ffmpeg 2.0 s and decoder 2.5 s give 0.80, and 300 frames in 2.5 s give 120 fps.
        // Above 1 the decoder is faster.
        std::printf("threads %2d: ffmpeg %.3f s, decoder %.3f s (%d YUV frames, %.1f fps); "
                    "decoder/ffmpeg throughput ratio %.2f\n",
                    threads, ffmpeg, decoder, frames, frames / decoder, ffmpeg / decoder);
    }
    return 0;
}
