#include "DescriptorBudget.h"
#include "ServerTestSupport.h"
#include "UploadPageServer.h"
#include "WebDAVShare.h"

#include "LoopbackSource.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <QTcpSocket>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace ServerTest;

namespace {

QByteArray patterned(qsizetype size, char first)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(first + i % 23);
    return bytes;
}

// The upload page's server, or the WebDAV share, over the folder.
std::unique_ptr<FileServer> serverOver(const QString &documents, bool uploadPage)
{
    if (uploadPage)
        return std::make_unique<UploadPageServer>(documents);
    return std::make_unique<WebDAVShare>(documents);
}

// A 2 MB file system of its own in place of the documents folder, gone again with the fixture.
class SmallDiskShareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::mount("tmpfs", folders.documents.toUtf8().constData(), "tmpfs", 0, "size=2m") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the full-disk tests need root";
        mounted = true;
        server = std::make_unique<WebDAVShare>(folders.documents);
        ASSERT_TRUE(server->start(loopbackOptions()));
    }
    void TearDown() override
    {
        server.reset();
        if (mounted)
            ::umount2(folders.documents.toUtf8().constData(), MNT_DETACH);
    }

    int copy(const QByteArray &from, const QByteArray &to)
    {
        return requestStatus(server->port(), "COPY", from,
                             {"Destination: http://127.0.0.1:" + QByteArray::number(server->port()) + to, "Overwrite: T"});
    }

    Folders folders;
    bool mounted = false;
    std::unique_ptr<WebDAVShare> server;
};

TEST_F(SmallDiskShareTest, CopyOnAFullDiskAnswers507AndKeepsEveryFileAsItWas)
{
    const QByteArray big = patterned(1200 * 1024, 'a');
    const QByteArray keep = patterned(300 * 1024, 'K');
    TestSupport::writeFile(folders.documents + "/big.mp4", big);
    TestSupport::writeFile(folders.documents + "/keep.mp4", keep);
    const QStringList before = {"big.mp4", "keep.mp4"};

    EXPECT_EQ(copy("/big.mp4", "/keep.mp4"), 507);
    EXPECT_EQ(copy("/big.mp4", "/new.mp4"), 507);
    EXPECT_EQ(everythingUnder(folders.documents), before);
    EXPECT_EQ(TestSupport::readFile(folders.documents + "/big.mp4"), big);
    EXPECT_EQ(TestSupport::readFile(folders.documents + "/keep.mp4"), keep);

    // A collection's copy that does not fit leaves everything as it was too, also in place of
    // another collection.
    ASSERT_EQ(requestStatus(server->port(), "MKCOL", "/shows"), 201);
    ASSERT_EQ(requestStatus(server->port(), "MKCOL", "/backup"), 201);
    ASSERT_TRUE(QFile::rename(folders.documents + "/big.mp4", folders.documents + "/shows/big.mp4"));
    ASSERT_TRUE(QFile::rename(folders.documents + "/keep.mp4", folders.documents + "/backup/keep.mp4"));
    const QStringList arranged = {"backup", "backup/keep.mp4", "shows", "shows/big.mp4"};
    EXPECT_EQ(copy("/shows", "/backup"), 507);
    EXPECT_EQ(copy("/shows", "/fresh"), 507);
    EXPECT_EQ(everythingUnder(folders.documents), arranged);
    EXPECT_EQ(TestSupport::readFile(folders.documents + "/shows/big.mp4"), big);
    EXPECT_EQ(TestSupport::readFile(folders.documents + "/backup/keep.mp4"), keep);

    // What fits is copied whole.
    EXPECT_EQ(copy("/backup", "/shows/backup"), 201);
    EXPECT_EQ(TestSupport::readFile(folders.documents + "/shows/backup/keep.mp4"), keep);
}

// A form of two files whose second does not fit: the form is refused whole, the first file is not
// stored either, and the answer says so.
TEST_F(SmallDiskShareTest, AnUploadFormWhoseSecondFileDoesNotFitStoresNone)
{
    UploadPageServer page(folders.documents);
    ASSERT_TRUE(page.start(loopbackOptions()));
    const QString first = TestSupport::writeFile(folders.scratch + "/first.mp4", patterned(300 * 1024, 'f'));
    const QString second = TestSupport::writeFile(folders.scratch + "/second.mp4", patterned(3 * 1024 * 1024, 's'));
    const ToolResult answer = curl({"-w", "\n%{http_code}", "-F", "file=@" + first, "-F", "file=@" + second,
                                    baseUrl(page) + "/upload"});
    const QList<QByteArray> lines = answer.out.split('\n');
    ASSERT_EQ(lines.size(), 2) << answer.out.toStdString();
    EXPECT_EQ(lines.at(1), "507");
    const QJsonObject reply = QJsonDocument::fromJson(lines.at(0)).object();
    EXPECT_EQ(reply.value("files").toArray(), QJsonArray()) << answer.out.toStdString();
    EXPECT_FALSE(reply.value("error").toString().isEmpty());
    EXPECT_EQ(everythingUnder(folders.documents), QStringList());
}

// A file system that keeps more than ext4 (here a tmpfs) still keeps only so many properties on an
// item, each of so many bytes: the one past a limit is refused (507) saying which, and nothing changes.
TEST_F(SmallDiskShareTest, PropertiesAreBoundedInNumberAndSizeWhateverTheFileSystemTakes)
{
    TestSupport::writeFile(folders.documents + "/a.mp4", "a");
    const auto proppatch = [&](int first, int count, const QByteArray &value) {
        QByteArray body = "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\"><D:set><D:prop>";
        for (int i = first; i < first + count; ++i)
            body += "<Z:p" + QByteArray::number(i) + ">" + value + "</Z:p" + QByteArray::number(i) + ">";
        body += "</D:prop></D:set></D:propertyupdate>";
        return rawExchange(server->port(), "PROPPATCH /a.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: "
                                               + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    EXPECT_EQ(proppatch(0, 1, QByteArray(3900, 'v')).count("200 OK"), 1);
    EXPECT_EQ(proppatch(1, 63, "small").count("200 OK"), 63);
    const QByteArray oneMore = proppatch(64, 1, "small");
    EXPECT_TRUE(oneMore.contains("507 Insufficient Storage") && oneMore.contains("at most 64 properties")) << oneMore.toStdString();
    const QByteArray tooLong = proppatch(0, 1, QByteArray(4200, 'w'));
    EXPECT_TRUE(tooLong.contains("507 Insufficient Storage") && tooLong.contains("at most 4096 bytes")) << tooLong.toStdString();
    const QByteArray listing = rawExchange(server->port(), "PROPFIND /a.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nDepth: 0\r\n"
                                                           "Connection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(listing.contains(QByteArray(3900, 'v')) && !listing.contains("www") && !listing.contains("p64"));
}

// Clients that act on the same few names at once: each request races the others between its
// checks and its change. Every answer must be a status that says what happened to it.
TEST(ShareUnderConcurrentClients, RacingChangesAnswerProperStatusesAndNever500)
{
    Folders folders;
    WebDAVShare server(folders.documents);
    server.setAllowedFileExtensions({"mp4", ""});
    ASSERT_TRUE(server.start(loopbackOptions()));
    const quint16 port = server.port();
    const QByteArray destinationBase = "http://127.0.0.1:" + QByteArray::number(port);
    const QList<QByteArray> names = {"/a.mp4", "/b.mp4", "/d", "/d/a.mp4", "/e"};
    const QByteArray lockBody = "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
                                "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";

    constexpr int clients = 16;
    constexpr int requestsEach = 160;
    std::mutex resultsMutex;
    QMap<int, int> countByStatus;
    QStringList failures;
    QElapsedTimer clock;
    clock.start();
    const auto client = [&](int number) {
        QRandomGenerator random(quint32(1000 + number));
        for (int i = 0; i < requestsEach && clock.elapsed() < 120000; ++i) {
            const QByteArray name = names.at(random.bounded(int(names.size())));
            const QByteArray other = names.at(random.bounded(int(names.size())));
            const QByteArray destination = "Destination: " + destinationBase + other;
            const QByteArray overwrite = random.bounded(2) ? "Overwrite: T" : "Overwrite: F";
            QByteArray method;
            int status = 0;
            switch (random.bounded(7)) {
            case 0:
                method = "PUT";
                status = requestStatus(port, method, name, {}, QByteArray(random.bounded(1, 400000), 'p'));
                break;
            case 1:
                method = "COPY";
                status = requestStatus(port, method, name, {destination, overwrite});
                break;
            case 2:
                method = "MOVE";
                status = requestStatus(port, method, name, {destination, overwrite});
                break;
            case 3:
                method = "DELETE";
                status = requestStatus(port, method, name);
                break;
            case 4:
                method = "MKCOL";
                status = requestStatus(port, method, name);
                break;
            case 5:
                method = "LOCK";
                status = requestStatus(port, method, name, {"Timeout: Second-1", "Depth: 0"}, lockBody);
                break;
            default:
                method = "PROPFIND";
                status = requestStatus(port, method, name, {"Depth: 1"});
                break;
            }
            const std::lock_guard<std::mutex> lock(resultsMutex);
            ++countByStatus[status];
            if (status == 0 || status >= 500)
                failures.append(QStringLiteral("%1 %2 -> %3").arg(QString::fromLatin1(method), QString::fromUtf8(name)).arg(status));
        }
    };
    std::vector<std::thread> threads;
    for (int number = 0; number < clients; ++number)
        threads.emplace_back(client, number);
    for (std::thread &thread : threads)
        thread.join();

    int answered = 0;
    for (const int count : std::as_const(countByStatus))
        answered += count;
    EXPECT_EQ(answered, clients * requestsEach) << "the run stopped at its time limit";
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed, e.g. " << failures.mid(0, 10).join("; ").toStdString();
    for (const QString &item : everythingUnder(folders.documents))
        EXPECT_FALSE(item.contains(".livetv-upload-")) << item.toStdString();
    folders.expectNothingOutside();
}

// Holds idle connections from many loopback addresses (127.0.0.2, 127.0.0.3, ...), sending
// nothing but a greeting (the start of a request head that never ends, or a whole head whose body
// never comes, when given; the connections take the greetings in turn), and opens a new one for
// each that the server closes, until destroyed or for a minute at most. With a `readPace`, each
// connection reads that many bytes of its answer every 100 ms through a small receive buffer, as
// a slow client on a poor network does.
class IdleFlood
{
public:
    IdleFlood(quint16 port, int addresses, int eachAddress, const QList<QByteArray> &greetings = {}, int readPace = 0)
        : m_port(port)
        , m_readPace(readPace)
    {
        for (int i = 0; i < addresses * eachAddress; ++i)
            m_sockets.push_back({-1, quint32(0x7f000002 + i % addresses), false, greetings.isEmpty() ? QByteArray() : greetings[i % greetings.size()]});
        m_thread = std::thread([this] { run(); });
    }
    ~IdleFlood()
    {
        m_stop = true;
        m_thread.join();
        for (const Socket &socket : m_sockets)
            ::close(socket.fd);
    }
    int connected() const { return m_connected; }
    int closedByServer() const { return m_closedByServer; }

private:
    struct Socket
    {
        int fd;
        quint32 source;
        bool connected;
        QByteArray greeting;
    };

    void open(Socket &socket)
    {
        socket.fd = LoopbackSource::connectFrom(socket.source, m_port, false);
        socket.connected = false;
        if (m_readPace > 0) {
            const int small = 4096;
            ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
    }

    // What a connected socket waits for: the server's end, and, when it does not read at its own
    // pace, the first byte of an answer (which it takes for the end).
    short awaited(const Socket &socket) const
    {
        if (!socket.connected)
            return POLLOUT;
        return m_readPace > 0 ? POLLRDHUP : POLLIN;
    }

    void readAtPace()
    {
        QByteArray buffer(m_readPace, Qt::Uninitialized);
        for (const Socket &socket : m_sockets) {
            if (socket.connected)
                ::recv(socket.fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        }
    }

    void run()
    {
        for (Socket &socket : m_sockets)
            open(socket);
        QElapsedTimer clock;
        clock.start();
        qint64 lastRead = 0;
        std::vector<pollfd> watched(m_sockets.size());
        while (!m_stop && clock.elapsed() < 60000) {
            if (m_readPace > 0 && clock.elapsed() - lastRead >= 100) {
                lastRead = clock.elapsed();
                readAtPace();
            }
            for (size_t i = 0; i < m_sockets.size(); ++i)
                watched[i] = {m_sockets[i].fd, awaited(m_sockets[i]), 0};
            if (::poll(watched.data(), watched.size(), 50) <= 0)
                continue;
            for (size_t i = 0; i < m_sockets.size(); ++i) {
                Socket &socket = m_sockets[i];
                const short events = watched[i].revents;
                if (!socket.connected && (events & POLLOUT) && !(events & (POLLERR | POLLHUP))) {
                    socket.connected = true;
                    ++m_connected;
                    if (!socket.greeting.isEmpty())
                        ::send(socket.fd, socket.greeting.constData(), size_t(socket.greeting.size()), MSG_NOSIGNAL);
                } else if (events & (POLLIN | POLLRDHUP | POLLERR | POLLHUP)) {
                    if (socket.connected)
                        ++m_closedByServer;
                    ::close(socket.fd);
                    open(socket);
                }
            }
        }
    }

    quint16 m_port;
    int m_readPace;
    std::vector<Socket> m_sockets;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connected {0};
    std::atomic<int> m_closedByServer {0};
    std::thread m_thread;
};

// The whole answer to one request on a new connection, when it came within the time.
QByteArray answerWithin(quint16 port, const QByteArray &request, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(milliseconds))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < milliseconds) {
        socket.waitForReadyRead(int(std::max<qint64>(1, milliseconds - clock.elapsed())));
        answer += socket.readAll();
    }
    if (socket.state() == QAbstractSocket::ConnectedState)
        return QByteArray();
    return answer + socket.readAll();
}

TEST(ServerUnderAConnectionFlood, ANewClientIsServedWhileIdleConnectionsHoldEverySlot)
{
    Folders folders;
    TestSupport::writeFile(folders.documents + "/a.mp4", "abc");
    WebDAVShare server(folders.documents);
    ASSERT_TRUE(server.start(loopbackOptions()));
    // 20 addresses with 50 idle connections each: within each one's own limit, four times what
    // the server takes in all.
    IdleFlood flood(server.port(), 20, 50);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return flood.connected() >= 1000; }, 30000))
        << flood.connected() << " flood connections made";
    // The server takes in the flood's first wave, a thread for each connection it keeps, and then
    // turns the rest away as they come back: the newcomer comes once that has begun (a server
    // that turns nobody away is tried after this wait). Its bound is generous for a loaded
    // machine; a server without a fair rule never answers it at all.
    TestSupport::waitUntil([&] { return flood.closedByServer() >= 1000; }, 15000);

    for (int round = 0; round < 5; ++round) {
        const int closedBefore = flood.closedByServer();
        const QByteArray answer = answerWithin(server.port(), "GET /a.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 5000);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200") && answer.endsWith("abc")) << "round " << round << ": "
                                                                                   << answer.toStdString();
        // The flood still goes on: its connections are closed for the newcomer, and it opens more.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return flood.closedByServer() > closedBefore; }, 10000));
    }
}

// One answer on a connection that stays open: its head and a body of its Content-Length, when
// it came whole within the time; none when the connection ended first.
QByteArray answerOn(QTcpSocket &socket, const QByteArray &request, int milliseconds)
{
    static const QRegularExpression length(QStringLiteral("\r\ncontent-length: *(\\d+)\r\n"),
                                           QRegularExpression::CaseInsensitiveOption);
    QElapsedTimer clock;
    clock.start();
    socket.write(request);
    QByteArray answer;
    while (clock.elapsed() < milliseconds) {
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        const QRegularExpressionMatch match = length.match(QString::fromLatin1(answer.left(headEnd + 2)));
        if (headEnd >= 0 && match.hasMatch() && answer.size() >= headEnd + 4 + match.captured(1).toLongLong())
            return answer;
        if (socket.state() != QAbstractSocket::ConnectedState)
            return QByteArray();
        socket.waitForReadyRead(int(std::max<qint64>(1, milliseconds - clock.elapsed())));
        answer += socket.readAll();
    }
    return QByteArray();
}

// An honest client that keeps its connection open, as a browser does, and asks on it every
// 100 ms; when the server closed it meanwhile, the request goes again on a new connection, as a
// browser sends it again. How many of the answers came whole within 5 s.
int servedOnAKeptAliveConnection(quint16 port, const QByteArray &request, int requests)
{
    QTcpSocket socket;
    int served = 0;
    for (int i = 0; i < requests; ++i) {
        QElapsedTimer clock;
        clock.start();
        QByteArray answer;
        for (int attempt = 0; attempt < 2 && answer.isEmpty(); ++attempt) {
            if (socket.state() != QAbstractSocket::ConnectedState) {
                socket.abort();
                socket.connectToHost(QStringLiteral("127.0.0.1"), port);
                socket.waitForConnected(5000);
            }
            answer = answerOn(socket, request, int(std::max<qint64>(1, 5000 - clock.elapsed())));
            if (answer.isEmpty())
                socket.abort();
        }
        served += answer.startsWith("HTTP/1.1 200") && answer.endsWith("abc") ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return served;
}

// The floods of slow requests that come from more addresses than the server takes connections,
// one connection each: nobody holds more than anybody else, so the rule for a few greedy addresses
// frees nothing. Or from a few addresses that each hold as many as one may.
struct SlowFlood
{
    const char *name;
    bool uploadPage; // served by the upload page, else by the WebDAV share
    QList<QByteArray> greetings;
    QByteArray honestRequest;
    int readPace = 0;       // the bytes each flood connection reads of its answer every 100 ms
    bool keptAlive = false; // the honest client keeps its connection open between requests
    int addresses = FileServer::connectionLimit + 44;
    int eachAddress = 1;
};

void PrintTo(const SlowFlood &flood, std::ostream *out)
{
    *out << flood.name;
}

const QByteArray slowHead = "GET /a.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1\r\n";
const QByteArray slowPutBody = "PUT /f.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\nx";
const QByteArray slowFormBody = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n"
                                "Content-Type: multipart/form-data; boundary=flood\r\n\r\n"
                                "--flood\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.mp4\"\r\n\r\nx";
// A head that bought a long deadline up front: 20 KB of header lines.
const QByteArray longHead = "GET /a.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + ("X-Slow: " + QByteArray(90, 's') + "\r\n").repeated(200);
// Replies the flood reads slowly: a big file, and listings of a big folder.
const QByteArray readBigFile = "GET /big.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const QByteArray readPropfind = "PROPFIND /many HTTP/1.1\r\nHost: 127.0.0.1\r\nDepth: 1\r\nContent-Length: 0\r\n\r\n";
const QByteArray readPageList = "GET /list?path=/many HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const QByteArray honestGet = "GET /a.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
const QByteArray honestDownload = "GET /download?path=/a.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

// A folder of `files` files for the listings.
void fillForSlowReaders(const Folders &folders, int files)
{
    QDir().mkpath(folders.documents + "/many");
    for (int i = 0; i < files; ++i)
        TestSupport::writeFile(folders.documents + QStringLiteral("/many/a film with a rather long name, part %1.mp4").arg(i), "x");
}

RequestDeadlines tenfoldShorter(RequestDeadlines deadlines)
{
    for (PhaseDeadline *phase : {&deadlines.head, &deadlines.body, &deadlines.reply}) {
        phase->first /= 10;
        phase->ceiling = std::max(phase->first, phase->ceiling / 10);
        phase->bytesPerSecond *= 10;
    }
    return deadlines;
}

class ServerUnderASlowFlood : public ::testing::TestWithParam<SlowFlood>
{
};

// Each sends the start of a request head and never its end, or a whole head and then nothing of
// its body, or some of each, or reads its answer slowly: the connection that has moved least of
// late gives way to a newcomer, in whatever phase it is, whatever it moved before; a kept-alive
// connection waiting for its next request stands as a newcomer does.
TEST_P(ServerUnderASlowFlood, AnHonestClientIsServedWhileSlowRequestsFromManyAddressesHoldEverySlot)
{
    const SlowFlood &load = GetParam();
    Folders folders;
    TestSupport::writeFile(folders.documents + "/a.mp4", "abc");
    QFile big(folders.documents + "/big.mp4");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(64 * 1024 * 1024)); // sparse: cheap to make and to read
    fillForSlowReaders(folders, 2000);
    const std::unique_ptr<FileServer> server = serverOver(folders.documents, load.uploadPage);
    FileServerOptions options = loopbackOptions();
    // The kept-alive client makes its requests over a few seconds: the deadlines are the
    // production ones scaled down tenfold, so that the flood's connections pass their grace, and
    // the rounds in which they come back, within that time.
    if (load.keptAlive)
        options.deadlines = tenfoldShorter(options.deadlines);
    ASSERT_TRUE(server->start(options));
    const int connections = load.addresses * load.eachAddress;
    IdleFlood flood(server->port(), load.addresses, load.eachAddress, load.greetings, load.readPace);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return flood.connected() >= connections; }, 30000))
        << flood.connected() << " flood connections made";
    // Every slot is taken and the rest of the flood comes back as it is turned away.
    TestSupport::waitUntil([&] { return flood.closedByServer() >= connections - FileServer::connectionLimit; }, 15000);

    constexpr int requests = 40;
    int served = 0;
    if (load.keptAlive) {
        served = servedOnAKeptAliveConnection(server->port(), QByteArray(load.honestRequest).replace("Connection: close\r\n", ""), requests);
    } else {
        for (int i = 0; i < requests; ++i) {
            const QByteArray answer = answerWithin(server->port(), load.honestRequest, 5000);
            served += answer.startsWith("HTTP/1.1 200") && answer.endsWith("abc") ? 1 : 0;
        }
    }
    EXPECT_GE(served, requests * 95 / 100) << served << " of " << requests << " requests served";
}

INSTANTIATE_TEST_SUITE_P(
    Floods, ServerUnderASlowFlood,
    ::testing::Values(SlowFlood {"Heads", false, {slowHead}, honestGet},
                      SlowFlood {"Bodies", false, {slowPutBody}, honestGet},
                      SlowFlood {"FormBodies", true, {slowFormBody}, honestDownload},
                      SlowFlood {"HeadsAndBodies", false, {slowHead, slowPutBody}, honestGet},
                      SlowFlood {"LongHeadsKeptAlive", false, {longHead}, honestGet, 0, true},
                      SlowFlood {"FileReaders", false, {readBigFile}, honestGet, 100},
                      SlowFlood {"FileReadersKeptAlive", false, {readBigFile}, honestGet, 100, true},
                      SlowFlood {"PropfindReaders", false, {readPropfind}, honestGet, 100},
                      SlowFlood {"PageListReaders", true, {readPageList}, honestDownload, 100},
                      // Four addresses at the per-client limit, reading at 6.5 KB/s.
                      SlowFlood {"FewAddressesOfReaders", false, {readBigFile}, honestGet, 650, false, 4, 65}),
    [](const ::testing::TestParamInfo<SlowFlood> &info) { return std::string(info.param.name); });

// At the desktop's usual limit of 1,024 open files, uploads that never end from more addresses than
// the server takes connections (each holding its socket, its temporary file, that file's hold and
// its folder) leave the process room for everything else: it goes on, and an honest client is
// served. The server runs in a process of its own, which may open no more.
TEST(ServerUnderASlowFlood, AtALimitOf1024OpenFilesTheProcessKeepsRoomAndServesAnHonestClient)
{
    Folders folders;
    TestSupport::writeFile(folders.documents + "/a.mp4", "abc");
    constexpr long openFileLimit = 1024;
    ServingProcess server(folders.documents, openFileLimit);
    ASSERT_NE(server.port(), 0);
    // What the process holds before any client comes stands for the rest of the program.
    const int heldBefore = server.openDescriptors();
    constexpr int addresses = 300;
    IdleFlood flood(server.port(), addresses, 1, {slowPutBody});
    std::atomic<bool> flooding {true};
    std::atomic<int> mostHeld {0};
    std::thread watch([&] {
        while (flooding) {
            mostHeld = std::max(mostHeld.load(), server.openDescriptors());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    TestSupport::waitUntil([&] { return flood.closedByServer() >= addresses / 4; }, 15000);

    constexpr int requests = 40;
    int served = 0;
    for (int i = 0; i < requests; ++i) {
        const QByteArray answer = answerWithin(server.port(), honestGet, 5000);
        served += answer.startsWith("HTTP/1.1 200") && answer.endsWith("abc") ? 1 : 0;
    }
    flooding = false;
    watch.join();
    EXPECT_GE(served, requests * 95 / 100) << served << " of " << requests << " requests served";
    // A quarter of the files stays for the player, the web engine and GLib's wakeup pipes.
    EXPECT_LE(mostHeld.load() - heldBefore, openFileLimit * 3 / 4)
        << mostHeld.load() << " descriptors held at most under the flood, " << heldBefore << " before";
    EXPECT_TRUE(server.isRunning());
}

// One upload form of `files` files of 1,000 bytes from the loopback address `source`: it sends all
// but the last bytes and counts itself in `waiting`, then sends the rest once `go` is set. Answers
// the status heard (0 for none) and the names of the files it sent.
struct FormOfManyFiles
{
    int status = 0;
    QStringList names;

    void send(quint16 port, quint32 source, int files, std::atomic<int> &waiting, const std::atomic<bool> &go)
    {
        QByteArray body;
        for (int file = 0; file < files; ++file) {
            names.append(QStringLiteral("f%1-%2.mp4").arg(source & 0xffff).arg(file));
            body += "--flood\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + names.last().toUtf8()
                + "\"\r\n\r\n" + QByteArray(1000, char('a' + file % 26)) + "\r\n";
        }
        body += "--flood--\r\n";
        const QByteArray request = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                   "Content-Type: multipart/form-data; boundary=flood\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const qsizetype held = request.size() - 20; // inside the last file's bytes
        const int fd = LoopbackSource::connectFrom(source, port);
        const bool begun = fd >= 0 && ::send(fd, request.constData(), size_t(held), MSG_NOSIGNAL) == held;
        ++waiting;
        while (!go)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const timeval patience {30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        if (begun && ::send(fd, request.constData() + held, size_t(request.size() - held), MSG_NOSIGNAL) == request.size() - held) {
            char answer[16] = {};
            if (::recv(fd, answer, sizeof answer - 1, MSG_WAITALL) >= 12 && QByteArray(answer).startsWith("HTTP/1.1 "))
                status = QByteArray(answer + 9, 3).toInt();
        }
        ::close(fd);
    }
};

// As many upload forms as the server takes connections at a limit of 512 open files, from as many
// addresses, each with 32 files that have arrived and wait, all at once for the end of their
// forms: the server holds no more descriptors than its share of the limit, and each form is stored
// whole, or answered that the server is busy and nothing of it stored.
TEST(ServerUnderASlowFlood, FormsOfManyWaitingFilesKeepWithinTheDescriptorBudget)
{
    Folders folders;
    constexpr long openFileLimit = 512;
    ServingProcess server(folders.documents, openFileLimit, ServingProcess::Served::UploadPage);
    ASSERT_NE(server.port(), 0);
    const int heldBefore = server.openDescriptors();
    const int forms = DescriptorBudget::limitsFor(openFileLimit, FileServer::connectionLimit, FileServer::perClientConnectionLimit).total;
    constexpr int filesPerForm = 32;
    std::vector<FormOfManyFiles> sent(static_cast<size_t>(forms));
    std::atomic<int> waiting {0};
    std::atomic<bool> go {false};
    std::vector<std::thread> senders;
    for (int form = 0; form < forms; ++form)
        senders.emplace_back([&, form] { sent[size_t(form)].send(server.port(), quint32(0x7f000002 + form), filesPerForm, waiting, go); });
    // Every form is that far once the server made all their files; a server short of descriptors
    // never does, and is watched as long.
    TestSupport::waitUntil([&] { return waiting == forms; }, 10000);
    int mostHeld = 0;
    TestSupport::waitUntil([&] {
        mostHeld = std::max(mostHeld, server.openDescriptors());
        return everythingUnder(folders.documents).size() >= forms * filesPerForm;
    }, 10000);
    mostHeld = std::max(mostHeld, server.openDescriptors());
    go = true;
    for (std::thread &sender : senders)
        sender.join();

    EXPECT_LE(mostHeld - heldBefore, openFileLimit - DescriptorBudget::keptForTheProgram)
        << mostHeld << " descriptors held at most by the waiting forms, " << heldBefore << " before";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !everythingUnder(folders.documents).join(' ').contains(".livetv-upload-"); }))
        << everythingUnder(folders.documents).join(", ").toStdString();
    int whole = 0;
    for (const FormOfManyFiles &form : sent) {
        int stored = 0;
        for (const QString &name : form.names)
            stored += QFileInfo(folders.documents + '/' + name).size() == 1000 ? 1 : 0;
        EXPECT_TRUE((form.status == 200 && stored == filesPerForm) || (form.status == 503 && stored == 0))
            << form.names.first().toStdString() << ": " << form.status << ", " << stored << " files stored";
        whole += form.status == 200 ? 1 : 0;
    }
    EXPECT_EQ(everythingUnder(folders.documents).size(), whole * filesPerForm);
    EXPECT_TRUE(server.isRunning());
}

// Sends a PUT whose body comes `piece` bytes every `intervalMs`, from its own loopback address;
// answers the status heard once it was sent whole, 0 when the server cut it short, -1 when it was
// still going after `limitMs`.
int pacedPut(quint16 port, quint32 source, const QByteArray &target, int total, int piece, int intervalMs, int limitMs)
{
    const int fd = LoopbackSource::connectFrom(source, port);
    const QByteArray head = "PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(total) + "\r\n\r\n";
    if (fd < 0 || ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL) != head.size()) {
        ::close(fd);
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    const QByteArray bytes(piece, 'p');
    for (int sent = 0; sent < total; sent += piece) {
        if (clock.elapsed() > limitMs) {
            ::close(fd);
            return -1;
        }
        const size_t length = size_t(std::min(piece, total - sent));
        if (::send(fd, bytes.constData(), length, MSG_NOSIGNAL) != ssize_t(length)) {
            ::close(fd);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    char answer[16] = {};
    const ssize_t received = ::recv(fd, answer, sizeof answer - 1, MSG_WAITALL);
    ::close(fd);
    return received >= 12 && QByteArray(answer).startsWith("HTTP/1.1 ") ? QByteArray(answer + 9, 3).toInt() : 0;
}

// A body that trickles is cut once its grace period is over, and what it left is gone; an honest
// upload, slow but well above the minimum rate, arrives whole. The server's deadlines are short
// here; they are the production ones scaled down.
TEST(ServerBodyDeadline, ATricklingBodyIsCutAfterItsGraceWhileASlowHonestUploadArrivesWhole)
{
    using namespace std::chrono_literals;
    Folders folders;
    WebDAVShare server(folders.documents);
    FileServerOptions options = loopbackOptions();
    options.deadlines.body = {500ms, 20000};
    ASSERT_TRUE(server.start(options));
    int trickled = -2;
    int honest = -2;
    std::thread trickle([&] { trickled = pacedPut(server.port(), 0x7f000002, "/trickled.mp4", 1000000, 1, 100, 15000); });
    std::thread upload([&] { honest = pacedPut(server.port(), 0x7f000003, "/honest.mp4", 300 * 1024, 10 * 1024, 100, 60000); });
    trickle.join();
    upload.join();
    EXPECT_EQ(trickled, 0);
    EXPECT_EQ(honest, 201);
    // The cut upload's temporary file goes when its connection's thread sees the end.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return everythingUnder(folders.documents) == QStringList {"honest.mp4"}; }, 10000))
        << everythingUnder(folders.documents).join(", ").toStdString();
}

} // namespace

namespace {

// A local program that swaps the shared folder "swap" for a link to a folder outside the share
// and back, as fast as it can, until destroyed. The links are hidden from clients: one written as
// an absolute path, one as a relative path.
class FolderSwapper
{
public:
    explicit FolderSwapper(const Folders &folders)
    {
        EXPECT_TRUE(QFile::link(folders.outside + "/secret", folders.documents + "/.absolute"));
        EXPECT_TRUE(QFile::link("../outside/secret", folders.documents + "/.relative"));
        m_thread = std::thread([this, swap = (folders.documents + "/swap").toUtf8(), documents = folders.documents] {
            for (int turn = 0; m_running; ++turn) {
                const QByteArray link = (documents + (turn % 2 ? "/.absolute" : "/.relative")).toUtf8();
                // Out and back, each in one atomic step.
                ::renameat2(AT_FDCWD, swap.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
                ::renameat2(AT_FDCWD, swap.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
            }
        });
    }
    ~FolderSwapper()
    {
        m_running = false;
        m_thread.join();
    }

private:
    std::atomic<bool> m_running {true};
    std::thread m_thread;
};

// The highest of the statuses in an answer ("HTTP/1.1 207", and those of a multistatus body); 0
// for none.
int worstStatusIn(const QByteArray &answer)
{
    int worst = 0;
    static const QRegularExpression status(QStringLiteral("HTTP/1\\.1 (\\d{3})"));
    for (auto match = status.globalMatch(QString::fromUtf8(answer)); match.hasNext();)
        worst = std::max(worst, match.next().captured(1).toInt());
    return worst;
}

// Runs `request(client, i)` from 4 clients at once for 3 s; answers how many were made.
int fromFourClientsForThreeSeconds(const std::function<void(int, int)> &request)
{
    std::atomic<int> requests {0};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> clients;
    for (int number = 0; number < 4; ++number) {
        clients.emplace_back([&, number] {
            for (int i = 0; clock.elapsed() < 3000; ++i, ++requests)
                request(number, i);
        });
    }
    for (std::thread &thread : clients)
        thread.join();
    return requests.load();
}

// A shared folder "swap" holding secret.mp4, and a folder of the same name outside the share
// holding files that no request may ever reach, nor change.
class ShareUnderLinkSwaps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(folders.documents + "/swap");
        QDir().mkpath(folders.outside + "/secret");
        TestSupport::writeFile(folders.documents + "/swap/secret.mp4", "inside");
        TestSupport::writeFile(folders.outside + "/secret/secret.mp4", "OUTSIDE BYTES");
        TestSupport::writeFile(folders.outside + "/secret/only-outside.mp4", "OUTSIDE BYTES");
        outsideBefore = everythingUnder(folders.outside);
    }
    void expectOutsideUnchanged() const
    {
        EXPECT_EQ(everythingUnder(folders.outside).join(", ").toStdString(), outsideBefore.join(", ").toStdString());
        EXPECT_EQ(TestSupport::readFile(folders.outside + "/secret/secret.mp4"), QByteArray("OUTSIDE BYTES"));
    }

    Folders folders;
    QStringList outsideBefore;
};
} // namespace

// A local program swaps a shared folder for a link to a folder outside the share and back, as
// fast as it can, while clients read, list and write inside that folder. Whatever moment each
// request hits, nothing outside may be read, listed or written.
TEST_F(ShareUnderLinkSwaps, NoRequestReachesOutsideWhileAFolderIsSwappedForALink)
{
    WebDAVShare server(folders.documents);
    ASSERT_TRUE(server.start(loopbackOptions()));
    const quint16 port = server.port();

    std::atomic<int> leaks {0};
    int requests = 0;
    {
        const FolderSwapper swapper(folders);
        ASSERT_EQ(QFileInfo(folders.documents + "/.relative/secret.mp4").size(), 13);
        requests = fromFourClientsForThreeSeconds([&](int number, int i) {
            QByteArray answer;
            switch (i % 3) {
            case 0:
                answer = rawExchange(port, "GET /swap/secret.mp4 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
                break;
            case 1:
                answer = rawExchange(port, "PROPFIND /swap HTTP/1.1\r\nHost: x\r\nDepth: 1\r\nConnection: close\r\n\r\n");
                break;
            default:
                requestStatus(port, "PUT", "/swap/w-" + QByteArray::number(number) + '-' + QByteArray::number(i) + ".mp4", {},
                              "written");
            }
            if (answer.contains("OUTSIDE") || answer.contains("only-outside"))
                ++leaks;
        });
    }

    EXPECT_GT(requests, 100);
    EXPECT_EQ(leaks.load(), 0) << "of " << requests << " requests";
    expectOutsideUnchanged();
}

// The same swaps under every method that changes something: a request that meets the link
// instead of the folder is refused as a request for a link is (403), or finds its place changed
// (409, 404), never a server failure (500) or a full disk (507).
TEST_F(ShareUnderLinkSwaps, ChangesThatMeetTheLinkAreRefusedNeverFailed)
{
    WebDAVShare share(folders.documents);
    share.setAllowedFileExtensions({"mp4", ""});
    ASSERT_TRUE(share.start(loopbackOptions()));
    UploadPageServer page(folders.documents);
    ASSERT_TRUE(page.start(loopbackOptions()));
    const QByteArray destination = "Destination: http://127.0.0.1:" + QByteArray::number(share.port()) + "/swap/";
    const QByteArray lockBody = "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
                                "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";
    const QByteArray patch = "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\"><D:set><D:prop>"
                             "<Z:note>x</Z:note></D:prop></D:set></D:propertyupdate>";
    const QByteArray form = "--XyZ\r\nContent-Disposition: form-data; name=\"path\"\r\n\r\n/swap\r\n--XyZ\r\n"
                            "Content-Disposition: form-data; name=\"file\"; filename=\"form.mp4\"\r\n\r\nform\r\n--XyZ--\r\n";

    std::mutex failuresMutex;
    QStringList failures;
    {
        const FolderSwapper swapper(folders);
        fromFourClientsForThreeSeconds([&](int number, int i) {
            const QByteArray name = "/swap/c" + QByteArray::number(number) + '-' + QByteArray::number(i % 8);
            const QByteArray other = QByteArray::number(number) + '-' + QByteArray::number((i + 3) % 8);
            QByteArray method;
            int status = 0;
            switch (i % 8) {
            case 0:
                status = requestStatus(share.port(), method = "PUT", name + ".mp4", {}, "put");
                break;
            case 1:
                status = requestStatus(share.port(), method = "MKCOL", name);
                break;
            case 2:
                status = requestStatus(share.port(), method = "LOCK", name + "l.mp4", {"Timeout: Second-1"}, lockBody);
                break;
            case 3:
                status = requestStatus(share.port(), method = "DELETE", name + ".mp4");
                break;
            case 4:
                status = requestStatus(share.port(), method = "COPY", "/swap/secret.mp4", {destination + "c" + other + ".mp4"});
                break;
            case 5:
                status = requestStatus(share.port(), method = "MOVE", name + ".mp4", {destination + "m" + other + ".mp4"});
                break;
            case 6:
                // Each property has a status of its own in the answer: the worst counts.
                method = "PROPPATCH";
                status = worstStatusIn(rawExchange(share.port(), "PROPPATCH /swap/secret.mp4 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                                                 "Content-Length: " + QByteArray::number(patch.size()) + "\r\n\r\n" + patch));
                break;
            default:
                status = requestStatus(page.port(), method = "POST", "/upload",
                                       {"Content-Type: multipart/form-data; boundary=XyZ"}, form);
            }
            if (status == 0 || status >= 500) {
                const std::lock_guard<std::mutex> lock(failuresMutex);
                failures.append(QStringLiteral("%1 %2 -> %3").arg(QString::fromLatin1(method), QString::fromUtf8(name)).arg(status));
            }
        });
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed, e.g. " << failures.mid(0, 10).join("; ").toStdString();
    expectOutsideUnchanged();
}

namespace {
long residentKiB()
{
    for (const QByteArray &line : TestSupport::readFile("/proc/self/status").split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A client that asks for a listing and will read only its first bytes, through a small receive
// buffer, as a slow client on a poor network does: the rest waits at the server.
int askForListing(quint16 port, const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool firstByteArrives(int fd)
{
    char first = 0;
    pollfd ready {fd, POLLIN, 0};
    return fd >= 0 && ::poll(&ready, 1, 60000) == 1 && ::recv(fd, &first, 1, 0) == 1;
}

// The most resident memory the process had while it lived, sampled every few milliseconds.
class PeakResidentMemory
{
public:
    PeakResidentMemory()
        : m_thread([this] {
            while (!m_stop) {
                m_peak = std::max(m_peak.load(), residentKiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    {
    }
    ~PeakResidentMemory() { stop(); }
    long stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }

private:
    std::atomic<bool> m_stop {false};
    std::atomic<long> m_peak {0};
    std::thread m_thread;
};
} // namespace

struct BigListing
{
    const char *name;
    bool uploadPage; // the page's listing, else a PROPFIND of the WebDAV share
    QByteArray request;
    int files;
    int clients;
};

class ServerUnderParallelListings : public ::testing::TestWithParam<BigListing>
{
};

// Many clients list a big folder at once and read slowly: the server holds a small piece of each
// listing at a time, not every listing whole.
TEST_P(ServerUnderParallelListings, ListingsOfABigFolderTakeLittleMemoryWhateverTheirNumber)
{
    Folders folders;
    for (int i = 0; i < GetParam().files; ++i)
        TestSupport::writeFile(folders.documents + QStringLiteral("/a film with a rather long name, part %1.mp4").arg(i), "x");
    const std::unique_ptr<FileServer> server = serverOver(folders.documents, GetParam().uploadPage);
    ASSERT_TRUE(server->start(loopbackOptions()));
    const long before = residentKiB();

    PeakResidentMemory peak;
    std::vector<int> sockets;
    for (int i = 0; i < GetParam().clients; ++i)
        sockets.push_back(askForListing(server->port(), GetParam().request));
    for (const int fd : sockets)
        EXPECT_TRUE(firstByteArrives(fd));
    const long during = peak.stop();
    for (const int fd : sockets)
        ::close(fd);
    // Whole, all the listings held at once would take 80 MB or more.
    EXPECT_LT(during - before, 20 * 1024) << before << " KiB before, " << during << " KiB at most with the listings open";
}

INSTANTIATE_TEST_SUITE_P(
    Listings, ServerUnderParallelListings,
    // 20 listings of about 4 MB of XML each; 30 of about 1.8 MB of JSON each (and several times
    // that while one is made whole).
    ::testing::Values(BigListing {"Propfind", false, "PROPFIND / HTTP/1.1\r\nHost: 127.0.0.1\r\nDepth: 1\r\nContent-Length: 0\r\n\r\n", 4000, 20},
                      BigListing {"UploadPage", true, "GET /list?path=/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 12000, 30}),
    [](const ::testing::TestParamInfo<BigListing> &info) { return std::string(info.param.name); });

namespace {
// The processor time the process has taken so far, user and system, in seconds.
double processorSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct SlowReading
{
    const char *name;
    bool uploadPage; // served by the upload page, else by the WebDAV share
    QByteArray request;
};

void PrintTo(const SlowReading &reading, std::ostream *out)
{
    *out << reading.name;
}

class ServerUnderSlowReaders : public ::testing::TestWithParam<SlowReading>
{
};
} // namespace

// A reply that waits for its client to take more sleeps meanwhile, and runs only a little ahead
// of it: once the first piece of each is made, 60 clients reading big listings at 1 KB/s cost the
// server next to nothing. A reply made far ahead into the system's buffers (they grow to
// megabytes for each connection) kept processors busy for as long as that took.
TEST_P(ServerUnderSlowReaders, AReplyWaitingForItsReaderSleeps)
{
    Folders folders;
    fillForSlowReaders(folders, 20000);
    const std::unique_ptr<FileServer> server = serverOver(folders.documents, GetParam().uploadPage);
    ASSERT_TRUE(server->start(loopbackOptions()));
    constexpr int readers = 60;
    IdleFlood flood(server->port(), readers, 1, {GetParam().request}, 100);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return flood.connected() >= readers; }, 30000));
    // Each reply has made its first piece and waits.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const double before = processorSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double spent = processorSeconds() - before;
    EXPECT_EQ(flood.closedByServer(), 0);
    // The readers take 3 KB each meanwhile, and their own loop a few milliseconds a second.
    EXPECT_LT(spent, 0.5) << spent << " s of processor time in 3 s";
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ServerUnderSlowReaders,
    ::testing::Values(SlowReading {"Propfind", false, readPropfind},
                      SlowReading {"PageList", true, readPageList}),
    [](const ::testing::TestParamInfo<SlowReading> &info) { return std::string(info.param.name); });
