// Load on the Wi-Fi transfer server, on 127.0.0.1 only, side by side with nginx and its WebDAV
// modules serving a folder of the same files, both started and stopped here:
//  1. 50 concurrent uploads of 20 MB through the upload page (curl -F), ours only;
//  2. rounds that take the two servers in turn (ours first in odd rounds, nginx first in even):
//     50 concurrent WebDAV PUTs of 20 MB, then wrk against GETs of a 64 KiB and of a 20 MB file,
//     each with the connections asked for and again with twice our per-client limit.
//  3. 60 concurrent PROPFIND Depth 1 listings of a folder of 20,000 files (about 14 MB each),
//     ours only, with our resident memory and the time an honest GET takes meanwhile;
//  4. the upload page's listing of 25,000, 50,000 and 100,000 files read at full speed, its time
//     and our memory; then 60 clients reading its listing of 20,000 files at 1 KB/s, with our
//     resident memory while they read and after they left;
//  5. floods of slow requests from 300 addresses (unfinished heads, bodies that trickle a byte
//     every 10 s, and both; heads and bodies sent long up front, then trickled; readers of a big
//     file, of a PROPFIND and of the page's listing at 1 KB/s), and from 4 addresses at their
//     limit (readers at 6.5 KB/s), with the share and with the page, each while an honest client
//     asks for a small file twice a second, on new connections or on a kept-alive one, and, with
//     the bodies, uploads at 100 KB/s; with our processor time over each.
// Every stored file is compared by SHA-256 with what was sent. Our server's resident memory is
// sampled throughout and must stay flat (bodies stream to disk). The end prints each figure's
// median, minimum and maximum over the rounds, and the same for the ratio ours / nginx, taken
// round by round so a drift in the machine's speed touches both sides alike.
//
// Usage: bench_wifi_transfer [rounds=5] [seconds-of-wrk=5] [wrk-connections=64]
// (rounds=0 runs only 4 and 5)
#include "LoopbackSource.h"
#include "ProcessHeap.h"
#include "UploadPageServer.h"
#include "WebDAVShare.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr int uploads = 50;
constexpr qint64 uploadSize = 20 * 1024 * 1024;
constexpr qint64 smallSize = 64 * 1024;
// wrk from one address past our per-client connection limit: we refuse the connections beyond
// it, wrk reconnects them over and over, and both sides spend time on that churn, while nginx
// serves them all. This row shows what the limit costs one greedy client.
constexpr int connectionsPastLimit = 2 * FileServer::perClientConnectionLimit;
// Concurrent uploads come from this many loopback addresses, as from several devices: one
// address may hold only so many connections to our server.
constexpr int clientAddresses = 4;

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
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

void makeFile(const QString &path, qint64 size, int seed)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    quint32 state = 2166136261u ^ quint32(seed);
    for (qint64 written = 0; written < size; written += block.size()) {
        for (char &c : block) {
            state = state * 1664525u + 1013904223u;
            c = char(state >> 24);
        }
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
}

struct Memory
{
    long before = residentKiB();
    long peak = before;
    void sample() { peak = std::max(peak, residentKiB()); }
};

// Runs the processes together, sampling memory while they run; answers the seconds taken and
// whether every one exited with 0.
std::pair<double, bool> runTogether(std::vector<std::unique_ptr<QProcess>> &processes, Memory &memory)
{
    QElapsedTimer timer;
    timer.start();
    for (auto &process : processes)
        process->start();
    bool allSucceeded = true;
    for (auto &process : processes) {
        while (process->state() != QProcess::NotRunning) {
            process->waitForFinished(50);
            memory.sample();
            QCoreApplication::processEvents();
        }
        allSucceeded = allSucceeded && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }
    return {timer.elapsed() / 1000.0, allSucceeded};
}

std::unique_ptr<QProcess> curl(const QStringList &arguments, int client)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram("curl");
    process->setArguments(QStringList {"-sSf", "--noproxy", "*", "-o", "/dev/null", "--interface",
                                       QStringLiteral("127.0.0.%1").arg(1 + client % clientAddresses)}
                          + arguments);
    return process;
}

bool intact(const QString &folder, const QString &prefix, const QList<QByteArray> &digests)
{
    int whole = 0;
    for (int i = 0; i < uploads; ++i)
        whole += sha256(QStringLiteral("%1/%2%3.mp4").arg(folder, prefix).arg(i)) == digests[i] ? 1 : 0;
    const QStringList leftovers = QDir(folder).entryList({".livetv-upload-*"}, QDir::Hidden | QDir::Files);
    if (whole != uploads || !leftovers.isEmpty())
        std::printf("  DAMAGED: %d of %d files intact, %lld temporary files left in %s\n", whole, uploads,
                    qlonglong(leftovers.size()), qPrintable(folder));
    return whole == uploads && leftovers.isEmpty();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// nginx with its WebDAV modules over one folder, in a folder of its own, until destroyed.
class NginxPeer
{
public:
    explicit NginxPeer(const QString &documents)
    {
        m_prefix.setAutoRemove(true);
        m_port = freePort();
        const QString prefix = m_prefix.path();
        QFile config(prefix + "/nginx.conf");
        config.open(QIODevice::WriteOnly);
        QByteArray text;
        if (::geteuid() == 0)
            text += "user root;\n"; // the folders are the bench user's own
        text += "daemon off;\nworker_processes " + QByteArray::number(QThread::idealThreadCount()) + ";\n"
            "pid " + prefix.toUtf8() + "/nginx.pid;\nerror_log " + prefix.toUtf8() + "/error.log;\n"
            "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n"
            "events { worker_connections 1024; }\n"
            "http {\n  include /etc/nginx/mime.types;\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
            "  client_max_body_size 0;\n";
        for (const char *temporary : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            text += QByteArray("  ") + temporary + "_temp_path " + prefix.toUtf8() + "/" + temporary + ";\n";
        text += "  server {\n    listen 127.0.0.1:" + QByteArray::number(m_port) + ";\n    root " + documents.toUtf8() + ";\n"
            "    dav_methods PUT DELETE MKCOL COPY MOVE;\n    dav_ext_methods PROPFIND OPTIONS;\n  }\n}\n";
        config.write(text);
        config.close();
        m_process.setProgram("nginx");
        m_process.setArguments({"-p", prefix, "-c", prefix + "/nginx.conf"});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }

    ~NginxPeer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // True once it answers connections; false when it ended or never listened.
    bool waitUntilListening()
    {
        for (int attempt = 0; attempt < 100 && m_process.state() != QProcess::NotRunning; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    quint16 port() const { return m_port; }

private:
    QTemporaryDir m_prefix;
    quint16 m_port = 0;
    QProcess m_process;
};

struct Target
{
    QString name;
    QString documents;
    QString base; // "http://127.0.0.1:port"
};

// Figures of one round, by name: higher is faster for each.
using Figures = std::map<std::string, double>;

double wrkRequestsPerSecond(const Target &target, const QString &file, int seconds, int connections, Memory &memory)
{
    std::vector<std::unique_ptr<QProcess>> wrk(1);
    wrk[0] = std::make_unique<QProcess>();
    wrk[0]->setProgram("wrk");
    wrk[0]->setArguments({"-t4", QStringLiteral("-c%1").arg(connections), QStringLiteral("-d%1s").arg(seconds),
                          target.base + "/" + file});
    runTogether(wrk, memory);
    const QString output = QString::fromLocal8Bit(wrk[0]->readAllStandardOutput());
    const QRegularExpressionMatch rate = QRegularExpression(QStringLiteral("Requests/sec:\\s*([0-9.]+)")).match(output);
    const QRegularExpressionMatch errors = QRegularExpression(QStringLiteral("Socket errors:[^\\n]*")).match(output);
    const QRegularExpressionMatch statuses = QRegularExpression(QStringLiteral("Non-2xx[^\\n]*")).match(output);
    if (errors.hasMatch() || statuses.hasMatch())
        std::printf("    %s GET %s: %s %s\n", qPrintable(target.name), qPrintable(file), qPrintable(errors.captured(0)),
                    qPrintable(statuses.captured(0)));
    return rate.hasMatch() ? rate.captured(1).toDouble() : 0.0;
}

// One round on one server; false when a file arrived damaged or a client failed.
bool measure(const Target &target, const QString &sources, const QList<QByteArray> &digests, int wrkSeconds,
             int wrkConnections, Figures &figures, Memory &memory)
{
    std::vector<std::unique_ptr<QProcess>> curls;
    for (int i = 0; i < uploads; ++i)
        curls.push_back(curl({"-T", QStringLiteral("%1/%2.mp4").arg(sources).arg(i), QStringLiteral("%1/dav-%2.mp4").arg(target.base).arg(i)}, i));
    const auto [seconds, uploaded] = runTogether(curls, memory);
    figures["PUT 50x20 MB, MB/s"] = uploads * double(uploadSize >> 20) / seconds;
    bool ok = uploaded && intact(target.documents, QStringLiteral("dav-"), digests);
    figures["GET 64 KiB, requests/s"] = wrkRequestsPerSecond(target, QStringLiteral("small.mp4"), wrkSeconds, wrkConnections, memory);
    figures["GET 64 KiB past limit, requests/s"] =
        wrkRequestsPerSecond(target, QStringLiteral("small.mp4"), wrkSeconds, connectionsPastLimit, memory);
    figures["GET 20 MB, requests/s"] = wrkRequestsPerSecond(target, QStringLiteral("large.mp4"), wrkSeconds, wrkConnections, memory);
    figures["GET 20 MB past limit, requests/s"] =
        wrkRequestsPerSecond(target, QStringLiteral("large.mp4"), wrkSeconds, connectionsPastLimit, memory);
    std::printf("  %-6s", qPrintable(target.name));
    for (const auto &[name, value] : figures)
        std::printf("  %s %.1f", name.c_str(), value);
    std::printf("%s\n", ok ? "" : "  FAILED");
    return ok;
}

// A folder "listing" of `listingFiles` empty files in the documents, for the listings; its path.
constexpr int listingFiles = 20000;
QString makeListingFolder(const QString &documents)
{
    const QString folder = documents + "/listing";
    QDir().mkpath(folder);
    for (int i = 0; i < listingFiles; ++i) {
        QFile file(QStringLiteral("%1/a film of the listing, number %2.mp4").arg(folder).arg(i));
        file.open(QIODevice::WriteOnly);
    }
    return folder;
}

// Listings of a big folder, all at once: our memory must not grow with their number (each is
// streamed as it is made), and other clients must still be answered at once.
bool measureListings(const Target &target)
{
    constexpr int listings = 60;
    const QString folder = makeListingFolder(target.documents);
    std::vector<std::unique_ptr<QProcess>> curls;
    for (int i = 0; i < listings; ++i)
        curls.push_back(curl({"-X", "PROPFIND", "-H", "Depth: 1", target.base + "/listing/"}, i));
    Memory memory;
    std::vector<double> latencies;
    QElapsedTimer clock;
    clock.start();
    for (auto &process : curls)
        process->start();
    bool allSucceeded = true;
    for (auto &process : curls) {
        while (process->state() != QProcess::NotRunning) {
            process->waitForFinished(20);
            memory.sample();
            // An honest GET of the small file on a connection of its own, from another address.
            QElapsedTimer get;
            get.start();
            QTcpSocket socket;
            socket.bind(QHostAddress(QStringLiteral("127.0.0.9")));
            socket.connectToHost(QHostAddress::LocalHost, quint16(QUrl(target.base).port()));
            socket.waitForConnected(10000);
            socket.write("GET /small.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
            qint64 received = 0;
            while (received < smallSize && socket.waitForReadyRead(10000))
                received += socket.readAll().size();
            latencies.push_back(get.nsecsElapsed() / 1e6);
        }
        allSucceeded = allSucceeded && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("PROPFIND Depth 1 of %d files, %d concurrent: %.2f s; resident memory %ld KiB before, %ld KiB peak (+%ld KiB)\n",
                listingFiles, listings, clock.elapsed() / 1000.0, memory.before, memory.peak, memory.peak - memory.before);
    if (!latencies.empty())
        std::printf("  honest GET meanwhile (%zu): median %.1f ms, 95th percentile %.1f ms, max %.1f ms\n", latencies.size(),
                    latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100], latencies.back());
    if (!allSucceeded)
        std::printf("  a listing FAILED\n");
    QDir(folder).removeRecursively();
    return allSucceeded;
}

long processThreads()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toLong();
    }
    return -1;
}

// The processor time, user and system, of the process (RUSAGE_SELF) or of the calling thread.
double processorSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Connections from many loopback addresses (127.0.1.1 and on), each sending its greeting and
// then one byte of `trickle` every 10 s, or reading `readBytes` of its answer every `readEveryMs`
// through a small receive buffer; a connection the server closes comes back at once. Runs until
// destroyed.
class SlowFlood
{
public:
    struct Kind
    {
        QByteArray greeting;
        QByteArray trickle;
        int readBytes = 0;
        int readEveryMs = 100;
    };

    SlowFlood(quint16 port, int addresses, int eachAddress, const std::vector<Kind> &kinds)
        : m_port(port)
    {
        for (int i = 0; i < addresses * eachAddress; ++i)
            m_sockets.push_back({-1, quint32(0x7f000101 + i % addresses), kinds[size_t(i) % kinds.size()], false, 0});
        m_thread = std::thread([this] { run(); });
    }
    ~SlowFlood()
    {
        stop();
        for (const Socket &socket : m_sockets)
            ::close(socket.fd);
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int closedByServer() const { return m_closedByServer; }
    // The processor time the flood's own thread took, once it stopped.
    double processorSeconds() const { return m_processor; }

private:
    struct Socket
    {
        int fd;
        quint32 source;
        Kind kind;
        bool connected;
        qint64 lastByte; // sent or read
    };

    void open(Socket &socket)
    {
        socket.connected = false;
        socket.fd = LoopbackSource::connectFrom(socket.source, m_port, false);
        if (socket.kind.readBytes > 0) {
            const int small = 4096;
            ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
    }

    // A reader watches for the server's end only: its answer is always there to read.
    static short awaited(const Socket &socket)
    {
        if (!socket.connected)
            return POLLOUT;
        return socket.kind.readBytes > 0 ? POLLRDHUP : POLLIN;
    }

    void keepPace(Socket &socket, qint64 now, QByteArray &buffer)
    {
        if (socket.kind.readBytes > 0 && now - socket.lastByte >= socket.kind.readEveryMs) {
            socket.lastByte = now;
            buffer.resize(socket.kind.readBytes);
            ::recv(socket.fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        } else if (!socket.kind.trickle.isEmpty() && now - socket.lastByte >= 10000) {
            socket.lastByte = now;
            const char byte = socket.kind.trickle.at(0);
            ::send(socket.fd, &byte, 1, MSG_NOSIGNAL);
            socket.kind.trickle = socket.kind.trickle.mid(1) + byte;
        }
    }

    void run()
    {
        for (Socket &socket : m_sockets)
            open(socket);
        QElapsedTimer clock;
        clock.start();
        QByteArray buffer;
        std::vector<pollfd> watched(m_sockets.size());
        while (!m_stop) {
            for (size_t i = 0; i < m_sockets.size(); ++i)
                watched[i] = {m_sockets[i].fd, awaited(m_sockets[i]), 0};
            ::poll(watched.data(), watched.size(), 50);
            for (size_t i = 0; i < m_sockets.size(); ++i) {
                Socket &socket = m_sockets[i];
                const short events = watched[i].revents;
                if (!socket.connected && (events & POLLOUT) && !(events & (POLLERR | POLLHUP))) {
                    socket.connected = true;
                    socket.lastByte = clock.elapsed();
                    ::send(socket.fd, socket.kind.greeting.constData(), size_t(socket.kind.greeting.size()), MSG_NOSIGNAL);
                } else if (events & (POLLIN | POLLRDHUP | POLLERR | POLLHUP) || socket.fd < 0) {
                    m_closedByServer += socket.connected ? 1 : 0;
                    ::close(socket.fd);
                    open(socket);
                } else if (socket.connected) {
                    keepPace(socket, clock.elapsed(), buffer);
                }
            }
        }
        m_processor = ::processorSeconds(RUSAGE_THREAD);
    }

    quint16 m_port;
    std::vector<Socket> m_sockets;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_closedByServer {0};
    double m_processor = 0; // written by the flood's thread before it ends
    std::thread m_thread;
};

// A PUT from its own address whose body goes out 10 KB every 100 ms (100 KB/s); its status,
// 0 when the server cut it.
int pacedUpload(quint16 port, const QByteArray &target, int kilobytes)
{
    const int fd = LoopbackSource::connectFrom(0x7f00000a, port, true);
    QByteArray head = "PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(kilobytes * 1024) + "\r\n\r\n";
    const QByteArray piece(10 * 1024, 'u');
    bool whole = fd >= 0 && ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size();
    for (int sent = 0; whole && sent < kilobytes; sent += 10) {
        whole = ::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) == piece.size();
        QThread::msleep(100);
    }
    char answer[13] = {};
    const bool answered = whole && ::recv(fd, answer, 12, MSG_WAITALL) == 12;
    ::close(fd);
    return answered ? QByteArray(answer + 9, 3).toInt() : 0;
}

// One GET of a small file on a connection of its own, from another address; its time in
// milliseconds, or a negative number when no whole answer came within `limitMs`.
double honestGet(quint16 port, const QByteArray &target, qint64 expected, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.bind(QHostAddress(QStringLiteral("127.0.0.9")));
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(limitMs))
        return -1;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (clock.elapsed() < limitMs && socket.waitForReadyRead(int(std::max<qint64>(1, limitMs - clock.elapsed()))))
        answer += socket.readAll();
    answer += socket.readAll();
    const bool whole = answer.startsWith("HTTP/1.1 200") && answer.size() >= expected;
    return whole ? clock.nsecsElapsed() / 1e6 : -1;
}

// One GET of a small file on the honest client's kept-alive connection (from 127.0.0.9); when
// the server closed it meanwhile, the request goes again on a new one, as a browser sends it
// again. Its time in milliseconds, or a negative number when no whole answer came within `limitMs`.
double honestGetKeptAlive(QTcpSocket &socket, quint16 port, const QByteArray &target, qint64 expected, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    for (int attempt = 0; attempt < 2 && clock.elapsed() < limitMs; ++attempt) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            socket.abort();
            socket.bind(QHostAddress(QStringLiteral("127.0.0.9")));
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(int(std::max<qint64>(1, limitMs - clock.elapsed()))))
                return -1;
        }
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        while (clock.elapsed() < limitMs && socket.state() == QAbstractSocket::ConnectedState) {
            const qsizetype headEnd = answer.indexOf("\r\n\r\n");
            if (headEnd >= 0 && answer.size() - headEnd - 4 >= expected)
                return answer.startsWith("HTTP/1.1 200") ? clock.nsecsElapsed() / 1e6 : -1;
            socket.waitForReadyRead(int(std::max<qint64>(1, limitMs - clock.elapsed())));
            answer += socket.readAll();
        }
        socket.abort();
    }
    return -1;
}

std::vector<double> sorted(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

struct FloodLoad
{
    const char *name;
    std::vector<SlowFlood::Kind> kinds;
    bool withUpload = false; // another client uploads at 100 KB/s meanwhile
    bool keptAlive = false;  // the honest client keeps its connection open between requests
    int addresses = 300;
    int eachAddress = 1;
};

// An honest client asks for the small file twice a second for `seconds` while the flood goes on;
// answers within a second count as served.
bool measureFlood(const FloodLoad &load, FileServer &server, const QByteArray &honestTarget, int seconds)
{
    Memory memory;
    long threads = 0;
    int uploadStatus = -1;
    std::vector<double> latencies;
    int served = 0;
    int closed = 0;
    // The server's processor time: the process's, less the flood's thread and this one (the
    // honest client), from the flood's start to its end.
    double processor = -processorSeconds(RUSAGE_SELF) + processorSeconds(RUSAGE_THREAD);
    {
        SlowFlood flood(server.port(), load.addresses, load.eachAddress, load.kinds);
        QThread::msleep(2000); // every place taken, the rest coming back as it is turned away
        std::thread upload;
        if (load.withUpload)
            upload = std::thread([&] { uploadStatus = pacedUpload(server.port(), "/honest-upload.mp4", seconds * 100); });
        QTcpSocket keptAlive;
        QElapsedTimer clock;
        clock.start();
        for (int request = 0; clock.elapsed() < seconds * 1000; ++request) {
            const double milliseconds = load.keptAlive ? honestGetKeptAlive(keptAlive, server.port(), honestTarget, smallSize, 1000)
                                                       : honestGet(server.port(), honestTarget, smallSize, 1000);
            served += milliseconds >= 0 ? 1 : 0;
            latencies.push_back(milliseconds >= 0 ? milliseconds : 1000.0);
            memory.sample();
            threads = std::max(threads, processThreads());
            const qint64 next = (request + 1) * 500;
            if (clock.elapsed() < next)
                QThread::msleep(ulong(next - clock.elapsed()));
        }
        if (upload.joinable())
            upload.join();
        flood.stop();
        closed = flood.closedByServer();
        processor -= flood.processorSeconds();
    }
    processor += processorSeconds(RUSAGE_SELF) - processorSeconds(RUSAGE_THREAD);
    std::printf("%s, %d x %d connections for %d s (%d closed by the server): honest GET%s served %d of %zu within 1 s (%.1f%%);"
                " latency median %.1f ms, 95th percentile %.1f ms, max %.1f ms; %ld threads at most; resident +%ld KiB;"
                " server's processor time %.1f s\n",
                load.name, load.addresses, load.eachAddress, seconds, closed, load.keptAlive ? " (kept alive)" : "",
                served, latencies.size(), 100.0 * served / std::max<size_t>(1, latencies.size()),
                sorted(latencies)[latencies.size() / 2], sorted(latencies)[latencies.size() * 95 / 100], sorted(latencies).back(),
                threads, memory.peak - memory.before, processor);
    if (load.withUpload)
        std::printf("  honest upload of %d KB at 100 KB/s meanwhile: %s (status %d)\n", seconds * 100,
                    uploadStatus == 201 || uploadStatus == 204 ? "whole" : "CUT", uploadStatus);
    return served * 100 >= int(latencies.size()) * 95 && (!load.withUpload || uploadStatus == 201 || uploadStatus == 204);
}

bool measureFloods(const QString &documents, const FileServerOptions &options, int seconds)
{
    const SlowFlood::Kind head {"GET /small.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n", "X-a: b\r\n"};
    const SlowFlood::Kind putBody {"PUT /f.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n", "x"};
    const SlowFlood::Kind formBody {"POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n"
                                    "Content-Type: multipart/form-data; boundary=flood\r\n\r\n--flood\r\n"
                                    "Content-Disposition: form-data; name=\"file\"; filename=\"f.mp4\"\r\n\r\n", "x"};
    // Heads and bodies that bought a long deadline up front: 20 KB of header lines, 100 KB of body.
    const SlowFlood::Kind longHead {"GET /small.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + ("X-a: " + QByteArray(93, 'a') + "\r\n").repeated(200),
                                    "X-a: b\r\n"};
    const SlowFlood::Kind boughtBody {putBody.greeting + QByteArray(100000, 'x'), "x"};
    // Slow readers of a big file, of a PROPFIND of a big folder, and of the page's listing of it.
    const SlowFlood::Kind fileReader {"GET /big.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", QByteArray(), 100};
    const SlowFlood::Kind burstReader {fileReader.greeting, QByteArray(), 64 * 1024, 25000};
    const SlowFlood::Kind fastReader {fileReader.greeting, QByteArray(), 650};
    const SlowFlood::Kind propfindReader {"PROPFIND /listing HTTP/1.1\r\nHost: 127.0.0.1\r\nDepth: 1\r\nContent-Length: 0\r\n\r\n",
                                          QByteArray(), 100};
    const SlowFlood::Kind listReader {"GET /list?path=/listing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", QByteArray(), 100};
    QFile big(documents + "/big.mp4");
    big.open(QIODevice::WriteOnly);
    big.resize(qint64(1) << 30); // sparse: cheap to make and to read
    big.close();
    bool ok = true;
    {
        WebDAVShare share(documents);
        share.start(options);
        for (const FloodLoad &load : {FloodLoad {"slow heads", {head}},
                                      FloodLoad {"slow PUT bodies", {putBody}, true},
                                      FloodLoad {"slow heads and PUT bodies", {head, putBody}, true},
                                      FloodLoad {"heads of 20 KB, then slow", {longHead}, false, true},
                                      FloodLoad {"PUT bodies of 100 KB, then slow", {boughtBody}, false, true},
                                      FloodLoad {"GET readers at 1 KB/s", {fileReader}},
                                      FloodLoad {"GET readers at 1 KB/s", {fileReader}, false, true},
                                      FloodLoad {"GET readers of 64 KB every 25 s", {burstReader}},
                                      FloodLoad {"GET readers at 6.5 KB/s", {fastReader}, false, false, 4, 65},
                                      FloodLoad {"PROPFIND readers at 1 KB/s", {propfindReader}}})
            ok = measureFlood(load, share, "/small.mp4", seconds) && ok;
    }
    UploadPageServer page(documents);
    page.start(options);
    for (const FloodLoad &load : {FloodLoad {"slow upload page bodies", {formBody}}, FloodLoad {"page listing readers at 1 KB/s", {listReader}}})
        ok = measureFlood(load, page, "/download?path=/small.mp4", seconds) && ok;
    QFile::remove(documents + "/honest-upload.mp4");
    QFile::remove(documents + "/big.mp4");
    return ok;
}

// The upload page's listing of folders of growing size, read at full speed by one client: its
// time should grow with the folder's size (as n log n, nearly as n), and our memory by no more
// than the names held while they are sorted. Answers whether every listing arrived whole.
bool measureListingTimes(const QString &documents, const FileServerOptions &options)
{
    UploadPageServer page(documents);
    page.start(options);
    const QString folder = documents + "/timed";
    QDir().mkpath(folder);
    bool ok = true;
    int made = 0;
    double firstPerFile = 0;
    for (const int files : {25000, 50000, 100000}) {
        for (; made < files; ++made) {
            QFile file(QStringLiteral("%1/a film of the listing, number %2.mp4").arg(folder).arg(made));
            file.open(QIODevice::WriteOnly);
        }
        auto process = std::make_unique<QProcess>();
        process->setProgram("curl");
        // To a file, so that the memory measured is the server's alone.
        const QString received = documents + "/listing.json";
        process->setArguments({"-sSf", "--noproxy", "*", "-o", received, QStringLiteral("http://127.0.0.1:%1/list?path=/timed").arg(page.port())});
        std::vector<std::unique_ptr<QProcess>> one;
        one.push_back(std::move(process));
        Memory memory;
        const auto [seconds, answered] = runTogether(one, memory);
        QFile file(received);
        file.open(QIODevice::ReadOnly);
        const QByteArray listing = file.readAll();
        file.remove();
        const bool whole = answered && listing.count("\"name\"") == files;
        if (firstPerFile == 0)
            firstPerFile = seconds / files;
        std::printf("upload page listing of %d files at full speed: %.2f s (%.2f x the time per file of the first), %lld KB,"
                    " resident memory +%ld KiB at its peak%s\n",
                    files, seconds, seconds / files / firstPerFile, qint64(listing.size()) / 1000, memory.peak - memory.before,
                    whole ? "" : ", NOT WHOLE");
        ok = whole && ok;
    }
    QDir(folder).removeRecursively();
    return ok;
}

// Clients that read the upload page's listing of a big folder at 1 KB/s each, through a small
// receive buffer: our memory while they read, and after they left.
bool measurePageListings(const QString &documents, const FileServerOptions &options, int readers, int seconds)
{
    UploadPageServer page(documents);
    page.start(options);
    Memory memory;
    std::vector<int> sockets;
    const QByteArray request = "GET /list?path=/listing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < readers; ++i) {
        const int fd = LoopbackSource::connectFrom(quint32(0x7f000002 + i % 2), page.port(), true);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        sockets.push_back(fd);
    }
    QElapsedTimer clock;
    clock.start();
    qint64 read = 0;
    char buffer[100];
    for (int tick = 0; clock.elapsed() < seconds * 1000; ++tick) {
        for (const int fd : sockets)
            read += std::max<ssize_t>(0, ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT));
        memory.sample();
        QCoreApplication::processEvents();
        QThread::msleep(ulong(std::max<qint64>(0, (tick + 1) * 100 - clock.elapsed())));
    }
    for (const int fd : sockets)
        ::close(fd);
    // The server's threads see their clients go; the heap gives its free pages back a moment later.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    const long after = residentKiB();
    std::printf("upload page listing of %d files, %d readers from 2 addresses at 1 KB/s for %d s (%lld KB read): resident memory"
                " %ld KiB before, %ld KiB peak (+%ld KiB), %ld KiB 3 s after they left (+%ld KiB)\n",
                listingFiles, readers, seconds, read / 1000, memory.before, memory.peak, memory.peak - memory.before, after,
                after - memory.before);
    return memory.peak - memory.before < 100 * 1024 && after - memory.before < 20 * 1024;
}

void printSpread(const char *label, const std::string &name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    std::printf("  %-7s %-24s median %10.2f   min %10.2f   max %10.2f\n", label, name.c_str(), median, values.front(), values.back());
}
} // namespace

int main(int argc, char **argv)
{
    ProcessHeap::prepare(); // as the program does, before any thread
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 5;
    const int wrkSeconds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int wrkConnections = argc > 3 ? std::atoi(argv[3]) : 64;
    QTemporaryDir scratch;
    const QString sources = scratch.path() + "/sources";
    const Target ours {QStringLiteral("ours"), scratch.path() + "/ours", QString()};
    const Target peer {QStringLiteral("nginx"), scratch.path() + "/nginx", QString()};
    for (const QString &folder : {sources, ours.documents, peer.documents})
        QDir().mkpath(folder);

    FileServerOptions options;
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    options.serverName = "livetv-bench";
    makeFile(ours.documents + "/small.mp4", smallSize, -1);
    bool ok = measureListingTimes(ours.documents, options);
    const QString listing = makeListingFolder(ours.documents);
    ok = measurePageListings(ours.documents, options, 60, 20) && ok;
    ok = measureFloods(ours.documents, options, 30) && ok;
    QDir(listing).removeRecursively();
    if (rounds == 0) {
        std::printf("%s\n", ok ? "within the goals" : "FAILED");
        return ok ? 0 : 1;
    }

    std::printf("making %d sources of %lld MB...\n", uploads, uploadSize >> 20);
    QList<QByteArray> digests;
    for (int i = 0; i < uploads; ++i) {
        makeFile(QStringLiteral("%1/%2.mp4").arg(sources).arg(i), uploadSize, i);
        digests.append(sha256(QStringLiteral("%1/%2.mp4").arg(sources).arg(i)));
    }
    for (const Target &target : {ours, peer}) {
        makeFile(target.documents + "/small.mp4", smallSize, -1);
        makeFile(target.documents + "/large.mp4", uploadSize, -2);
    }

    {
        UploadPageServer page(ours.documents);
        page.setAllowedFileExtensions({"mp4"});
        page.start(options);
        const QString url = QStringLiteral("http://127.0.0.1:%1/upload").arg(page.port());
        std::vector<std::unique_ptr<QProcess>> curls;
        for (int i = 0; i < uploads; ++i)
            curls.push_back(curl({"-F", QStringLiteral("file=@%1/%2.mp4;filename=page-%2.mp4").arg(sources).arg(i), url}, i));
        Memory memory;
        const auto [seconds, uploaded] = runTogether(curls, memory);
        std::printf("upload page: %d x %lld MB concurrent in %.2f s = %.1f MB/s\n", uploads, uploadSize >> 20, seconds,
                    uploads * double(uploadSize >> 20) / seconds);
        std::printf("  resident memory: %ld KiB before, %ld KiB peak, %ld KiB after\n", memory.before, memory.peak, residentKiB());
        ok = uploaded && intact(ours.documents, QStringLiteral("page-"), digests) && ok;
    }

    WebDAVShare share(ours.documents);
    share.setAllowedFileExtensions({"mp4"});
    share.start(options);
    NginxPeer nginx(peer.documents);
    if (!nginx.waitUntilListening()) {
        std::printf("nginx did not start: bench/wifi_transfer_peers installs it with its WebDAV modules\n");
        return 1;
    }
    const Target targets[] = {{ours.name, ours.documents, QStringLiteral("http://127.0.0.1:%1").arg(share.port())},
                              {peer.name, peer.documents, QStringLiteral("http://127.0.0.1:%1").arg(nginx.port())}};

    std::printf("%d rounds, wrk -t4 -c%d -d%ds\n", rounds, wrkConnections, wrkSeconds);
    std::map<std::string, std::vector<double>> ourValues, peerValues, ratios;
    Memory memory;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        Figures figures[2];
        for (int turn = 0; turn < 2; ++turn) {
            const int which = round % 2 ? turn : 1 - turn;
            ok = measure(targets[which], sources, digests, wrkSeconds, wrkConnections, figures[which], memory) && ok;
        }
        for (const auto &[name, value] : figures[0]) {
            ourValues[name].push_back(value);
            peerValues[name].push_back(figures[1][name]);
            ratios[name].push_back(figures[1][name] > 0 ? value / figures[1][name] : 0.0);
        }
    }
    ok = measureListings(targets[0]) && ok;
    std::printf("our server's resident memory: %ld KiB before the rounds, %ld KiB peak, %ld KiB after\n", memory.before,
                memory.peak, residentKiB());
    std::printf("over %d rounds (higher is faster; ratio = ours / nginx, round by round):\n", rounds);
    for (const auto &[name, values] : ratios) {
        printSpread("ours", name, ourValues[name]);
        printSpread("nginx", name, peerValues[name]);
        printSpread("ratio", name, values);
    }
    std::printf("%s\n", ok ? "all files intact" : "FAILED");
    return ok ? 0 : 1;
}
