// Load on the Wi-Fi transfer server, on 127.0.0.1 only:
//  1. 50 concurrent uploads of 20 MB through the upload page (curl -F), then 50 through WebDAV PUT;
//     every stored file is compared by SHA-256 with what was sent;
//  2. a wrk run against WebDAV downloads.
// The server's resident memory is sampled throughout and must stay flat (bodies stream to disk).
//
// Usage: bench_wifi_transfer [seconds-of-wrk=10] [wrk-connections=64]
#include "UploadPageServer.h"
#include "WebDAVShare.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int uploads = 50;
constexpr qint64 uploadSize = 20 * 1024 * 1024;

long residentKiB()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

QByteArray sha256(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

void makeSource(const QString &path, int seed)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    quint32 state = 2166136261u ^ quint32(seed);
    for (qint64 written = 0; written < uploadSize; written += block.size()) {
        for (char &c : block) {
            state = state * 1664525u + 1013904223u;
            c = char(state >> 24);
        }
        file.write(block);
    }
}

struct Peak
{
    long before = residentKiB();
    long peak = before;
    void sample() { peak = std::max(peak, residentKiB()); }
};

// Runs the processes together, sampling memory while they run; answers the seconds taken.
double runTogether(std::vector<std::unique_ptr<QProcess>> &processes, Peak &memory)
{
    QElapsedTimer timer;
    timer.start();
    for (auto &process : processes)
        process->start();
    for (auto &process : processes) {
        while (process->state() != QProcess::NotRunning) {
            process->waitForFinished(50);
            memory.sample();
            QCoreApplication::processEvents();
        }
    }
    return timer.elapsed() / 1000.0;
}

bool checkUploads(const QString &documents, const QString &sources, const QList<QByteArray> &digests, const char *prefix)
{
    int intact = 0;
    for (int i = 0; i < uploads; ++i) {
        const QString stored = QStringLiteral("%1/%2%3.mp4").arg(documents, prefix).arg(i);
        intact += sha256(stored) == digests[i] ? 1 : 0;
    }
    std::printf("  files intact: %d of %d\n", intact, uploads);
    const QStringList leftovers = QDir(documents).entryList({".livetv-upload-*"}, QDir::Hidden | QDir::Files);
    std::printf("  temporary files left: %lld\n", qlonglong(leftovers.size()));
    (void)sources;
    return intact == uploads && leftovers.isEmpty();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int wrkSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int wrkConnections = argc > 2 ? std::atoi(argv[2]) : 64;
    QTemporaryDir scratch;
    const QString sources = scratch.path() + "/sources";
    const QString documents = scratch.path() + "/documents";
    QDir().mkpath(sources);
    QDir().mkpath(documents);

    std::printf("making %d sources of %lld MB...\n", uploads, uploadSize >> 20);
    QList<QByteArray> digests;
    for (int i = 0; i < uploads; ++i) {
        makeSource(QStringLiteral("%1/%2.mp4").arg(sources).arg(i), i);
        digests.append(sha256(QStringLiteral("%1/%2.mp4").arg(sources).arg(i)));
    }

    FileServerOptions options;
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    options.serverName = "livetv-bench";
    bool ok = true;

    {
        UploadPageServer page(documents);
        page.setAllowedFileExtensions({"mp4"});
        page.start(options);
        const QString url = QStringLiteral("http://127.0.0.1:%1/upload").arg(page.port());
        std::vector<std::unique_ptr<QProcess>> curls;
        for (int i = 0; i < uploads; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProgram("curl");
            process->setArguments({"-sS", "--noproxy", "*", "-o", "/dev/null", "-F",
                                   QStringLiteral("file=@%1/%2.mp4;filename=page-%2.mp4").arg(sources).arg(i), url});
            curls.push_back(std::move(process));
        }
        Peak memory;
        const double seconds = runTogether(curls, memory);
        std::printf("upload page: %d x %lld MB concurrent in %.2f s = %.1f MB/s\n", uploads, uploadSize >> 20, seconds,
                    uploads * double(uploadSize >> 20) / seconds);
        std::printf("  resident memory: %ld KiB before, %ld KiB peak, %ld KiB after\n", memory.before, memory.peak, residentKiB());
        ok = checkUploads(documents, sources, digests, "page-") && ok;
    }

    WebDAVShare share(documents);
    share.setAllowedFileExtensions({"mp4"});
    share.start(options);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(share.port());
    {
        std::vector<std::unique_ptr<QProcess>> curls;
        for (int i = 0; i < uploads; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProgram("curl");
            process->setArguments({"-sS", "--noproxy", "*", "-o", "/dev/null", "-T",
                                   QStringLiteral("%1/%2.mp4").arg(sources).arg(i), QStringLiteral("%1/dav-%2.mp4").arg(base).arg(i)});
            curls.push_back(std::move(process));
        }
        Peak memory;
        const double seconds = runTogether(curls, memory);
        std::printf("WebDAV PUT: %d x %lld MB concurrent in %.2f s = %.1f MB/s\n", uploads, uploadSize >> 20, seconds,
                    uploads * double(uploadSize >> 20) / seconds);
        std::printf("  resident memory: %ld KiB before, %ld KiB peak, %ld KiB after\n", memory.before, memory.peak, residentKiB());
        ok = checkUploads(documents, sources, digests, "dav-") && ok;
    }

    for (const auto &[name, size] : {std::pair<const char *, qint64> {"small.mp4", 64 * 1024}, {"dav-0.mp4", uploadSize}}) {
        if (size != uploadSize) {
            QFile file(documents + "/" + name);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(size, 's'));
        }
        std::vector<std::unique_ptr<QProcess>> wrk(1);
        wrk[0] = std::make_unique<QProcess>();
        wrk[0]->setProgram("wrk");
        wrk[0]->setArguments({"-t4", QStringLiteral("-c%1").arg(wrkConnections), QStringLiteral("-d%1s").arg(wrkSeconds),
                              "--latency", base + "/" + name});
        Peak memory;
        runTogether(wrk, memory);
        std::printf("wrk GET %s (%lld KiB), %d connections, %d s:\n%s", name, size >> 10, wrkConnections, wrkSeconds,
                    wrk[0]->readAllStandardOutput().constData());
        std::printf("  resident memory: %ld KiB before, %ld KiB peak, %ld KiB after\n", memory.before, memory.peak, residentKiB());
        if (wrk[0]->exitCode() != 0) {
            std::printf("  wrk failed: %s\n", wrk[0]->readAllStandardError().constData());
            ok = false;
        }
    }
    ok = sha256(documents + "/dav-0.mp4") == digests[0] && ok;
    std::printf("%s\n", ok ? "all files intact" : "FAILED");
    return ok ? 0 : 1;
}
