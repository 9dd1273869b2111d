/*
 * Runs real file servers on loopback and checks each request from up to three sides: the answer
 * the client gets, the files left on disk and the events the delegate records. Most tests share a
 * fixture that starts a fresh share over its own folders, then drive it with curl, cadaver or
 * hand-written requests on a socket. Server work and its events happen apart from the test's own
 * steps, so a test lets posted events run before it counts them and polls the disk where a request
 * may end late. The tests of lifetime and of a taken port build their own servers instead.
 */
#include "ServerTestSupport.h"
#include "UploadPageServer.h"
#include "WebDAVShare.h"

#include "Log.h"
#include "MainQueue.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/resource.h>

using namespace ServerTest;

namespace {

class WebDAVShareTest : public ::testing::Test
{
protected:
    // The delegate is set before the start so that no event of the first request can be missed. A
    // failed start ends the test here, before its body runs against a server that is not there.
    void SetUp() override
    {
        server = std::make_unique<WebDAVShare>(folders.documents);
        // As the service configures it by default: video types plus "" (names without a dot).
        server->setAllowedFileExtensions({"mp4", "mkv", ""});
        server->setDelegate(&delegate);
        ASSERT_TRUE(server->start(loopbackOptions()));
        url = baseUrl(*server);
    }
    // The server goes first, while the delegate it was given by address and the folder it serves
    // still exist.
    void TearDown() override { server.reset(); }

    // Joins without adding a separator, so the argument must begin with a slash, as in
    // docs("/sub").
    QString docs(const QString &relative) const { return folders.documents + relative; }
    void expectNothingOutside() { folders.expectNothingOutside(); }
    // Looks at the whole tree, because a partial upload could be left in a subfolder as well as at
    // the top.
    void expectNoTemporaryFiles()
    {
        for (const QString &item : everythingUnder(folders.documents))
            EXPECT_FALSE(item.contains(".livetv-upload-")) << item.toStdString();
    }
    // Lets the posted events run.
    void settle() { TestSupport::waitUntil([] { return false; }, 200); }

    // Members are destroyed in reverse order, so the folders and the delegate outlive the server
    // even without TearDown. Keep the server declared after both.
    Folders folders;
    RecordingDelegate delegate;
    std::unique_ptr<WebDAVShare> server;
    QString url;
};

TEST_F(WebDAVShareTest, CadaverScriptedSession)
{
    SKIP_WITHOUT_TOOL("cadaver");
    const QString local = TestSupport::writeFile(folders.scratch + "/clip.mp4", QByteArray(300000, 'v'));
    const QString fetched = folders.scratch + "/fetched.mp4";
    // The order of the steps matters: the copy is made before the move takes clip.mp4 away, and
    // the listing is taken before the delete, so both names can appear in it.
    const QByteArray script = QStringLiteral(
        "lcd %1\n"
        "put clip.mp4\n"
        "mkcol shows\n"
        "copy clip.mp4 shows/copy.mp4\n"
        "move clip.mp4 shows/moved.mp4\n"
        "ls shows\n"
        "get shows/copy.mp4 %2\n"
        "delete shows/moved.mp4\n"
        "quit\n").arg(folders.scratch, fetched).toUtf8();
    const ToolResult result = runTool("cadaver", {"-t", url + "/"}, script);
    const std::string log = (result.out + result.err).toStdString();
    EXPECT_TRUE(result.out.contains("copy.mp4")) << log;  // the listing
    EXPECT_TRUE(result.out.contains("moved.mp4")) << log;
    EXPECT_EQ(TestSupport::readFile(fetched), QByteArray(300000, 'v')) << log;
    // What the script must leave: clip.mp4 was moved away and moved.mp4 deleted, so only the
    // folder and the copy remain.
    EXPECT_EQ(everythingUnder(folders.documents), (QStringList {"shows", "shows/copy.mp4"})) << log;
    QFile::remove(local);
    QFile::remove(fetched);
    expectNothingOutside();
}

TEST_F(WebDAVShareTest, PutGetRangesAndHeadWithCurl)
{
    SKIP_WITHOUT_TOOL("curl");
    QByteArray content;
    // A repeating alphabet makes a range read from a wrong offset visible, unless it is wrong by a
    // multiple of 26. Byte 10 is 'k', so the range 10-19 must give "klmnopqrst".
    for (int i = 0; i < 100000; ++i)
        content.append(char('a' + i % 26));
    const QString source = TestSupport::writeFile(folders.scratch + "/src.mp4", content);
    // The same PUT is sent twice: 201 when it creates the file, 204 when it replaces it. The %20
    // must be a plain space in the name on disk.
    EXPECT_EQ(curlStatus({"-T", source, url + "/film%20one.mp4"}), 201);
    EXPECT_EQ(TestSupport::readFile(docs("/film one.mp4")), content);
    EXPECT_EQ(curlStatus({"-T", source, url + "/film%20one.mp4"}), 204);

    // Both ends of a byte range count, so 10-19 is ten bytes. A range of -5 means the last five
    // bytes, and 99990- runs to the end, here the last ten of 100000.
    EXPECT_EQ(curl({url + "/film%20one.mp4", "-r", "10-19"}).out, content.mid(10, 10));
    EXPECT_EQ(curl({url + "/film%20one.mp4", "-r", "-5"}).out, content.right(5));
    EXPECT_EQ(curl({url + "/film%20one.mp4", "-r", "99990-"}).out, content.mid(99990));
    // The range starts past the last byte, 99999, so nothing can be served and the answer is 416
    // rather than an empty body.
    EXPECT_EQ(curlStatus({url + "/film%20one.mp4", "-r", "200000-"}), 416);
    const QByteArray head = curl({"-I", url + "/film%20one.mp4"}).out;
    EXPECT_TRUE(head.contains("Content-Length: 100000")) << head.toStdString();
    EXPECT_TRUE(head.contains("Accept-Ranges: bytes"));
    EXPECT_TRUE(head.contains("Server: livetv-test"));
    EXPECT_TRUE(head.contains("Content-Type: video/mp4")) << head.toStdString();

    EXPECT_EQ(curlStatus({"-T", source, url + "/notes.txt"}), 403); // extension not allowed
    // The parent folder does not exist. A PUT must answer with a conflict and not create the
    // folder on the way.
    EXPECT_EQ(curlStatus({"-T", source, url + "/missing/x.mp4"}), 409);
    EXPECT_FALSE(QFile::exists(docs("/notes.txt")));
    expectNoTemporaryFiles();

    settle();
    // The creating and the replacing PUT both count; the two refused ones, 403 and 409, must send
    // no event.
    EXPECT_EQ(delegate.count("upload"), 2);
    EXPECT_EQ(delegate.count("download"), 3); // HEAD and refused ranges are no downloads
    EXPECT_TRUE(delegate.allOnMainThread);
}

TEST_F(WebDAVShareTest, ParallelDownloadsArriveWholeAndAreEachReported)
{
    SKIP_WITHOUT_TOOL("curl");
    QByteArray content;
    for (int i = 0; i < 200000; ++i)
        content.append(char('A' + i % 23));
    TestSupport::writeFile(docs("/film.mp4"), content);
    // Many requests at once over several connections, so request threads end them together.
    constexpr int downloads = 40;
    // Lets curl run up to 16 transfers at a time. Each URL needs its own -o in front of it, so the
    // loop adds the pair once for each download.
    QStringList arguments {"-Z", "--parallel-max", "16"};
    for (int i = 0; i < downloads; ++i)
        arguments << "-o" << QStringLiteral("%1/copy-%2.mp4").arg(folders.scratch).arg(i) << url + "/film.mp4";
    ASSERT_EQ(curl(arguments).exitCode, 0);
    for (int i = 0; i < downloads; ++i)
        EXPECT_EQ(TestSupport::readFile(QStringLiteral("%1/copy-%2.mp4").arg(folders.scratch).arg(i)), content) << i;
    // Each is reported before its reply goes out, so all are queued once curl is done.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return delegate.count("download") >= downloads; }));
    // The wait above also ends on more than 40 events, so this line is what catches a download
    // reported twice.
    EXPECT_EQ(delegate.count("download"), downloads);
    EXPECT_TRUE(delegate.allOnMainThread);
}

TEST_F(WebDAVShareTest, TraversalAndHostileDestinationsCreateNothingOutside)
{
    SKIP_WITHOUT_TOOL("curl");
    const QString source = TestSupport::writeFile(folders.scratch + "/src.mp4", "payload");
    TestSupport::writeFile(docs("/in.mp4"), "inside");
    QDir().mkpath(docs("/sub"));
    // A link inside the share that leads out of it, so that a path with no dots at all, such as
    // /away/h.mp4, can still point outside.
    QFile::link(folders.outside, docs("/away"));
    // The same escape in several spellings: plain dot segments, encoded dots, encoded slashes,
    // encoded backslashes, an encoded zero byte that could cut a name short, and a path through
    // the link.
    const QStringList targets = {
        "/../outside/a.mp4", "/sub/../../outside/b.mp4", "/%2e%2e/outside/c.mp4", "/%2E%2E%2Foutside%2Fd.mp4",
        "/sub/%2e%2e/%2e%2e/outside/e.mp4", "/..%5c..%5coutside%5cf.mp4", "/g.mp4%00.mp4", "/away/h.mp4",
    };
    for (const QString &target : targets) {
        // Without --path-as-is curl folds the dot segments itself and would send /outside/a.mp4
        // for the first target, so the server would never see the path under test.
        const int status = curlStatus({"--path-as-is", "-T", source, url + target});
        EXPECT_TRUE(status == 400 || status == 403) << target.toStdString() << " " << status;
        // The suffix gives MKCOL a name of its own, such as /../outside/a.mp4dir. Any error status
        // will do here; that nothing was made is checked at the end.
        EXPECT_GE(curlStatus({"--path-as-is", "-X", "MKCOL", url + target + "dir"}), 400) << target.toStdString();
    }
    // Reading is held to the same bounds as writing, both through dot segments and through the
    // link.
    EXPECT_EQ(curlStatus({"--path-as-is", url + "/../local/src.mp4"}), 403);
    EXPECT_EQ(curlStatus({url + "/away/"}), 403);

    const QStringList destinations = {
        "http://elsewhere.example/x.mp4",          // another server
        url + "/../outside/x.mp4",
        url + "/%2e%2e/outside/x.mp4",
        url + "/sub/..%2f..%2foutside%2fx.mp4",
        url + "/x.mp4%00",
        "/../outside/x.mp4",
        url + "/away/x.mp4",
        "ftp://127.0.0.1/x.mp4",
        url + "/",                                  // the share itself
    };
    // Nine destinations with two methods each. The source has to survive every MOVE: had one gone
    // through, the later requests would fail merely for want of a source, which the isFile check
    // below would show.
    for (const QString &destination : destinations) {
        for (const char *method : {"COPY", "MOVE"}) {
            const int status = curlStatus({"-X", method, "-H", "Destination: " + destination, url + "/in.mp4"});
            EXPECT_GE(status, 400) << method << " " << destination.toStdString();
        }
    }
    // The share itself can be neither deleted nor moved.
    EXPECT_EQ(curlStatus({"-X", "DELETE", url + "/"}), 403);
    EXPECT_EQ(curlStatus({"-X", "MOVE", "-H", "Destination: " + url + "/sub/root", url + "/"}), 403);
    // Here the link itself is the target, not something behind it, and it is refused too.
    EXPECT_EQ(curlStatus({"-X", "DELETE", url + "/away"}), 403);
    EXPECT_TRUE(QFileInfo(docs("/in.mp4")).isFile());
    expectNothingOutside();
}

// The names a Depth 1 PROPFIND lists, without the folder itself. Asked in HTTP/1.0, so that the
// listing, streamed as it is made, comes whole rather than in chunks.
QStringList propfindNames(quint16 port, const QByteArray &folder)
{
    const QByteArray answer = rawExchange(port, "PROPFIND " + folder + " HTTP/1.0\r\nHost: 127.0.0.1\r\nDepth: 1\r\n"
                                                "Content-Length: 0\r\nConnection: close\r\n\r\n");
    // The body starts after the blank line that ends the headers; the 4 is the length of that
    // separator.
    QXmlStreamReader xml(answer.mid(answer.indexOf("\r\n\r\n") + 4));
    QStringList names;
    // atEnd is also true after a parse error, so a malformed answer ends the loop with the names
    // read so far instead of looping for ever.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("displayname"))
            names.append(xml.readElementText());
    }
    // The listing includes the folder asked about. For "/shows" this drops "shows"; for "/" the
    // file name is empty, so only empty names are dropped. A child with the same name as its
    // folder would be dropped as well.
    names.removeAll(QFileInfo(QString::fromUtf8(folder)).fileName());
    // Sorted so that callers need not depend on the order in which the server walks the folder.
    names.sort();
    return names;
}

TEST_F(WebDAVShareTest, LinksOutOfTheShareAreNeitherListedNorFollowed)
{
    const QByteArray secret = "outside bytes";
    TestSupport::writeFile(folders.outside + "/secret.mp4", secret);
    TestSupport::writeFile(docs("/shows/real.mp4"), "inside");
    QFile::link(folders.outside, docs("/away"));
    QFile::link(folders.outside + "/secret.mp4", docs("/secret.mp4"));
    QFile::link(folders.outside + "/none.mp4", docs("/gone.mp4")); // leads out to nothing yet
    QFile::link("../../outside/secret.mp4", docs("/shows/up.mp4")); // relative, and out
    QFile::link("shows/real.mp4", docs("/inner.mp4"));              // stays inside
    // Ends at a file inside the share but passes through the outside folder on the way. It is
    // expected to be refused like the others, so where a link ends does not decide alone.
    QFile::link("../../outside/../docs/shows/real.mp4", docs("/shows/round.mp4")); // out and back
    const QStringList linksOut = {"/away", "/away/x.mp4", "/secret.mp4", "/gone.mp4", "/shows/up.mp4", "/shows/round.mp4"};
    // Taken once the links are in place, as the baseline for the check at the end: whatever a
    // refused request created or removed would show as a difference.
    const QStringList before = everythingUnder(folders.documents);

    EXPECT_EQ(propfindNames(server->port(), "/"), (QStringList {"inner.mp4", "shows"}));
    EXPECT_EQ(propfindNames(server->port(), "/shows"), QStringList {"real.mp4"});
    // A second server of the other kind over the same folder, running at the same time, must hide
    // the same links in its own listing.
    UploadPageServer page(folders.documents);
    ASSERT_TRUE(page.start(loopbackOptions()));
    const QByteArray listing = rawExchange(page.port(), "GET /list?path=/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(listing.contains("inner.mp4")) << listing.toStdString();
    for (const char *name : {"away", "secret", "gone"})
        EXPECT_FALSE(listing.contains(name)) << name << " " << listing.toStdString();

    const QByteArray port = QByteArray::number(server->port());
    const QByteArray lockBody = "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
                                "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";
    const QByteArray patch = "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\"><D:set><D:prop>"
                             "<Z:note>x</Z:note></D:prop></D:set></D:propertyupdate>";
    for (const QString &link : linksOut) {
        const QByteArray target = link.toUtf8();
        // COPY and MOVE are tried both ways round: the first header makes the link the source, the
        // second makes it the destination.
        const QByteArray elsewhere = "Destination: http://127.0.0.1:" + port + "/copied.mp4";
        const QByteArray into = "Destination: http://127.0.0.1:" + port + target;
        const struct
        {
            QByteArray method;
            QList<QByteArray> headers;
            QByteArray body;
            // Empty means the request is made on the link itself. The last two entries set it to a
            // real file, so the link appears only in their Destination header.
            QByteArray from = QByteArray();
        } requests[] = {
            {"GET", {}, {}},
            {"PROPFIND", {"Depth: 0"}, {}},
            {"PROPPATCH", {}, patch},
            {"PUT", {}, "replaced"},
            {"DELETE", {}, {}},
            {"LOCK", {}, lockBody},
            {"MKCOL", {}, {}},
            {"COPY", {elsewhere}, {}},
            {"MOVE", {elsewhere}, {}},
            {"COPY", {into}, {}, "/shows/real.mp4"},
            {"MOVE", {into}, {}, "/shows/real.mp4"},
        };
        // Six links with eleven requests each, 66 in all, and 403 for each. That holds even where
        // another answer would seem natural, such as a GET of /gone.mp4, whose target does not
        // exist.
        for (const auto &request : requests) {
            const QByteArray on = request.from.isEmpty() ? target : request.from;
            EXPECT_EQ(requestStatus(server->port(), request.method, on, request.headers, request.body), 403)
                << request.method.constData() << " " << on.constData() << " " << link.toStdString();
        }
    }
    // A link that stays inside serves as before.
    EXPECT_EQ(requestStatus(server->port(), "GET", "/inner.mp4"), 200);
    // A copied folder leaves its links out behind.
    EXPECT_EQ(requestStatus(server->port(), "COPY", "/shows", {"Destination: http://127.0.0.1:" + port + "/copy"}), 201);
    // Of the entries in shows only real.mp4 is copied; up.mp4 and round.mp4 stay behind.
    // Everything else must be as it was before the refused requests.
    QStringList expected = before + QStringList {"copy", "copy/real.mp4"};
    expected.sort();
    EXPECT_EQ(everythingUnder(folders.documents), expected);
    EXPECT_EQ(TestSupport::readFile(folders.outside + "/secret.mp4"), secret);
    // No PUT or MKCOL created anything through a link, neither none.mp4 behind the dangling one
    // nor x.mp4 behind /away.
    EXPECT_EQ(everythingUnder(folders.outside), QStringList {"secret.mp4"});
}

TEST_F(WebDAVShareTest, PropfindListsNamesAsEscapedXml)
{
    SKIP_WITHOUT_TOOL("curl");
    // Holds the characters XML must escape, both kinds of quote, the sequence that would close a
    // CDATA section, and a character outside ASCII. The parser has to give back exactly this name.
    const QString hostile = QStringLiteral("a<b>&\"c' ]]>电.mp4");
    TestSupport::writeFile(docs("/") + hostile, "x");
    QDir().mkpath(docs("/dir"));
    TestSupport::writeFile(docs("/.livetv-upload-abc123"), "partial");
    const QByteArray body = curl({"-X", "PROPFIND", "-H", "Depth: 1", url + "/"}).out;
    QXmlStreamReader xml(body);
    QStringList names;
    QStringList hrefs;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("displayname"))
                names.append(xml.readElementText());
            else if (xml.name() == QLatin1String("href"))
                hrefs.append(xml.readElementText());
        }
    }
    // Checked before the names, because the loop above also stops at malformed XML and would leave
    // a short list with no sign of the cause.
    ASSERT_FALSE(xml.hasError()) << body.toStdString();
    names.sort();
    // Two names exactly: the partial upload is left out, and the root adds no name of its own,
    // since even an empty one would make a third entry.
    EXPECT_EQ(names, (QStringList {hostile, "dir"}));
    // A folder's href ends in a slash.
    EXPECT_TRUE(hrefs.contains("/dir/"));
    EXPECT_EQ(curlStatus({"-X", "PROPFIND", "-H", "Depth: infinity", url + "/"}), 403);
    EXPECT_EQ(curlStatus({"-X", "PROPFIND", "-H", "Depth: 0", url + "/nothing"}), 404);
    EXPECT_EQ(curlStatus({url + "/.livetv-upload-abc123"}), 403); // uploads in progress are not reachable
}

// Sends the head of a PUT and part of its body, then hangs up.
void dropMidUpload(quint16 port, const QByteArray &target)
{
    // Announces 10000000 bytes but sends 200000, so the server is still waiting for the body when
    // the connection ends. A failed ASSERT in here returns from this helper only; the calling test
    // goes on.
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10000000\r\n\r\n");
    socket.write(QByteArray(200000, 'p'));
    socket.waitForBytesWritten(5000);
    // Gives the server time to take in the first part. Hanging up at once could end the request
    // before any partial file exists, and the test would prove little.
    TestSupport::waitUntil([] { return false; }, 300);
    socket.abort();
}

TEST_F(WebDAVShareTest, DroppedUploadLeavesNothingAndSendsNoEvent)
{
    TestSupport::writeFile(docs("/keep.mp4"), "old");
    // One upload to a new name and one over an existing file: the first must leave nothing, the
    // second must leave the old file untouched.
    dropMidUpload(server->port(), "/new.mp4");
    dropMidUpload(server->port(), "/keep.mp4");
    // The server notices the broken connections in its own time, so the cleanup is polled for
    // rather than checked once.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return everythingUnder(folders.documents) == QStringList {"keep.mp4"}; }));
    EXPECT_EQ(TestSupport::readFile(docs("/keep.mp4")), QByteArray("old"));
    settle();
    EXPECT_EQ(delegate.count("upload"), 0);
}

TEST_F(WebDAVShareTest, AFolderMovedDuringAnUploadKeepsNoTemporaryFile)
{
    SKIP_WITHOUT_TOOL("curl");
    QDir().mkpath(docs("/shows"));
    // A plain socket is used because the upload has to pause halfway while another client moves
    // the folder.
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", server->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("PUT /shows/new.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 200000\r\n\r\n");
    socket.write(QByteArray(100000, 'p'));
    socket.waitForBytesWritten(5000);
    // Two entries mean the folder and the partial file in it, so the upload has really begun when
    // the move is made.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return everythingUnder(folders.documents).size() == 2; }));
    EXPECT_EQ(curlStatus({"-X", "MOVE", "-H", "Destination: " + url + "/renamed", url + "/shows"}), 201);
    // The second half completes the announced 200000 bytes, so the server now tries to put the
    // file in a place that no longer exists.
    socket.write(QByteArray(100000, 'p'));
    socket.waitForBytesWritten(5000);
    ASSERT_TRUE(socket.waitForReadyRead(10000));
    // The place it was sent to is gone (a conflict with the other client): refused, and the partial file goes with the request,
    // which the server may finish just after its answer left.
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 409"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return everythingUnder(folders.documents) == QStringList {"renamed"}; }))
        << everythingUnder(folders.documents).join(", ").toStdString();
    settle();
    EXPECT_EQ(delegate.count("upload"), 0);
}

TEST(FileServerLifetime, DestroyingARunningServerWhileClientsAreBusyIsSafe)
{
    Folders folders;
    TestSupport::writeFile(folders.documents + "/a.mp4", "abc");
    // Keeps sending requests until told to stop, up to 20 on a connection, and connects again when
    // the connection is lost or refused. The socket is made inside the loop because it must be
    // used in the thread that created it.
    const auto hammer = [](quint16 port, const QByteArray &request, const std::atomic<bool> &done) {
        while (!done) {
            QTcpSocket socket;
            socket.connectToHost("127.0.0.1", port);
            if (!socket.waitForConnected(1000))
                continue;
            for (int i = 0; i < 20 && !done && socket.state() == QAbstractSocket::ConnectedState; ++i) {
                socket.write(request);
                socket.waitForReadyRead(1000);
                socket.readAll();
            }
        }
    };
    const QByteArray propfind = "PROPFIND / HTTP/1.1\r\nHost: 127.0.0.1\r\nDepth: 1\r\n\r\n";
    const QByteArray listing = "GET /list HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Requests keep arriving while the server is torn down: they must find a server that stops
    // first, not one half destroyed.
    for (int round = 0; round < 20; ++round) {
        std::unique_ptr<FileServer> server;
        // Even rounds use the share and odd rounds the upload page, ten of each, and the clients
        // are given the request that suits the server.
        if (round % 2 == 0)
            server = std::make_unique<WebDAVShare>(folders.documents);
        else
            server = std::make_unique<UploadPageServer>(folders.documents);
        ASSERT_TRUE(server->start(loopbackOptions()));
        std::atomic<bool> done {false};
        std::vector<std::thread> clients;
        for (int c = 0; c < 6; ++c)
            clients.emplace_back(hammer, server->port(), round % 2 == 0 ? propfind : listing, std::cref(done));
        QThread::msleep(20);
        // The server is destroyed before the flag is set. The other way round the clients would be
        // falling silent, and the teardown would no longer meet live requests.
        server.reset();
        done = true;
        for (std::thread &client : clients)
            client.join();
    }
}

TEST_F(WebDAVShareTest, FullDiskLeavesNothingAndAnswersAnError)
{
    SKIP_WITHOUT_TOOL("curl");
    const QString source = TestSupport::writeFile(folders.scratch + "/big.mp4", QByteArray(3 * 1024 * 1024, 'b'));
    // A file-size limit makes writes past 1 MB fail as a full disk would, in this process only.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard one stays unlimited so that the soft one can be
    // raised again. With SIGXFSZ ignored, a write past the limit returns an error instead of
    // ending the process. The 3 MB upload meets it after the first megabyte.
    rlimit limit {1024 * 1024, RLIM_INFINITY};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int status = curlStatus({"-T", source, url + "/big.mp4"});
    // Lifted before any check, so that a failing expectation cannot leave the limit on for later
    // tests or for their output.
    limit.rlim_cur = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(status, 507);
    EXPECT_EQ(everythingUnder(folders.documents), QStringList());
    settle();
    EXPECT_EQ(delegate.count("upload"), 0);
}

TEST_F(WebDAVShareTest, ConnectionEventsCoalesceOnTheMainThread)
{
    SKIP_WITHOUT_TOOL("curl");
    VirtualTimeScope time;
    // Let the virtual queue run what the server posts, without moving the clock.
    const auto drain = [] { TestSupport::waitUntil([] { MainQueue::runPending(); return false; }, 300); };

    curl({url + "/"});
    drain();
    EXPECT_EQ(delegate.events, QStringList {"connect"});
    // Puts the clock at 0.5, where the second request starts the wait afresh. At 0.5 + 0.9 = 1.4
    // there must still be no disconnect; at 1.6 there must be one. Had the second request not
    // restarted the wait, the event would have come by 1.0.
    MainQueue::advance(0.5);
    curl({url + "/"}); // within the interval: still one connected spell
    drain();
    MainQueue::advance(0.9);
    EXPECT_EQ(delegate.events, QStringList {"connect"});
    MainQueue::advance(0.2);
    EXPECT_EQ(delegate.events, (QStringList {"connect", "disconnect"}));
    curl({url + "/"});
    drain();
    // One second is enough here, while 0.9 was not above, so the two steps together pin the
    // interval down between them.
    MainQueue::advance(1.0);
    EXPECT_EQ(delegate.events, (QStringList {"connect", "disconnect", "connect", "disconnect"}));
    EXPECT_TRUE(delegate.allOnMainThread);
}

TEST_F(WebDAVShareTest, WorksWithoutADelegateAndStopsCleanly)
{
    SKIP_WITHOUT_TOOL("curl");
    // Takes the delegate away from a running server. The upload and the new folder must still
    // succeed, and settling lets anything posted run with nobody to receive it.
    server->setDelegate(nullptr);
    const QString source = TestSupport::writeFile(folders.scratch + "/a.mp4", "abc");
    EXPECT_EQ(curlStatus({"-T", source, url + "/a.mp4"}), 201);
    EXPECT_EQ(curlStatus({"-X", "MKCOL", url + "/d"}), 201);
    settle();
    server->stop();
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(server->serverURL(), QString());
    // Any outcome but success will do, since the failure may be a refused connection; the time
    // limit keeps curl from hanging if nothing answers.
    EXPECT_NE(curlStatus({"--max-time", "2", url + "/a.mp4"}), 200);
}

TEST(FileServerStart, APortInUseFailsWithAReason)
{
    Folders folders;
    WebDAVShare first(folders.documents);
    ASSERT_TRUE(first.start(loopbackOptions()));
    QStringList lines;
    // The sink writes to a local list by reference, so it must be removed before the test returns.
    // That is done ahead of the ASSERT on the list, which could return early.
    Log::setSink([&](const QString &line) { lines.append(line); });
    WebDAVShare second(folders.documents);
    FileServerOptions options = loopbackOptions();
    // Takes the port the first server actually got, so the clash is certain while that server is
    // running.
    options.port = first.port();
    EXPECT_FALSE(second.start(options));
    Log::setSink({});
    EXPECT_FALSE(second.isRunning());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains("did not start")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains("in use")) << lines.last().toStdString();
}

} // namespace
