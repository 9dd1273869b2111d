/*
 * Tests a WebDAV share and an upload page over loopback: each server test sends requests, then
 * checks the answer and usually what lies on disk. The WebDAVProtocolTest fixture starts a share
 * on its own documents folder, and its helpers turn a method, a target and headers into curl
 * calls. Requests that curl would tidy up or could not send go through plain sockets as exact
 * bytes. Two suites need no server: one opens a file through FileOperations, the other feeds text
 * to the If header parser. Within a test the steps build on each other, as later requests use
 * files, tags and locks left by earlier ones.
 */
#include "FileOperations.h"
#include "ServerTestSupport.h"
#include "UploadPageServer.h"
#include "IfHeader.h"
#include "WebDAVShare.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ServerTest;

namespace {

// The scope becomes an element name, so lockBody("shared") holds <D:shared/>. It goes in unescaped
// and must therefore be a valid XML name.
const QString lockBody(const char *scope)
{
    return QStringLiteral("<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:%1/></D:lockscope>"
                          "<D:locktype><D:write/></D:locktype><D:owner>tester</D:owner></D:lockinfo>")
        .arg(QLatin1String(scope));
}

// Sets a file's modification time to the second and nanosecond.
void setModified(const QString &path, qint64 seconds, long nanoseconds)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // value here.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // A fatal assertion in a helper returns from the helper alone: the calling test goes on,
    // marked as failed.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8().constData(), times, 0), 0);
}

// GoogleTest builds a new fixture object for every TEST_F, so no file, lock or property passes
// from one test to the next through the share.
class WebDAVProtocolTest : public ::testing::Test
{
protected:
    // If the server does not start, the fatal assertion makes GoogleTest skip the test body, so no
    // test runs against an empty url.
    void SetUp() override
    {
        server = std::make_unique<WebDAVShare>(folders.documents);
        // The list decides what may be stored. The lock test relies on txt being absent from it:
        // locking /notes.txt must give 403.
        server->setAllowedFileExtensions({"mp4", "mkv", ""});
        ASSERT_TRUE(server->start(loopbackOptions()));
        url = baseUrl(*server);
    }

    // Adds no separator, so the name has to begin with a slash, as in docs("/a.mp4"). The same
    // string then serves as the request target after url.
    QString docs(const QString &relative) const { return folders.documents + relative; }
    // The status of a request with the given method, headers and target (a path of the share).
    int status(const char *method, const QString &target, const QStringList &headers = {}, const QStringList &more = {})
    {
        // The target is appended as it stands, with no percent-encoding, so callers pass names
        // that are already valid in a URL.
        QStringList arguments {"-X", method, url + target};
        for (const QString &header : headers)
            arguments += {"-H", header};
        // The extra arguments go last and carry the body, such as -T with a file or --data with
        // text. The -X given above still sets the method name, whichever of them is used.
        return curlStatus(arguments + more);
    }
    // The head and body of an answer.
    QByteArray exchange(const char *method, const QString &target, const QStringList &headers = {},
                        const QString &body = QString())
    {
        // With -i curl prints the status line and headers before the body, which lets callers test
        // the start of the result for "HTTP/1.1 200" and search headers and XML in one string.
        QStringList arguments {"-i", "-X", method, url + target};
        for (const QString &header : headers)
            arguments += {"-H", header};
        // An empty body adds no data option at all, so the request goes out without one; the lock
        // refresh depends on this. curl reads a value that starts with @ as a file name, so a body
        // given here must not begin with that sign.
        if (!body.isEmpty())
            arguments += {"--data-binary", body};
        return curl(arguments).out;
    }
    // Takes a lock; answers its token, or nothing with the status seen.
    QByteArray lock(const QString &target, const char *scope, const QString &depth, int expected)
    {
        // Asks for 60 seconds. A test that outlasts this on its clock has to refresh the lock.
        const QByteArray answer = exchange("LOCK", target, {"Depth: " + depth, "Timeout: Second-60"}, lockBody(scope));
        // A wrong status is recorded without stopping, and the token is still looked for. Callers
        // that expect a refusal, such as 423, ignore the result; those that need the token check
        // it or use it in later requests.
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(expected))) << target.toStdString() << "\n"
                                                                                    << answer.toStdString();
        // The group leaves out the angle brackets, so callers put them back when they write an If
        // or Lock-Token header.
        const QRegularExpressionMatch token = QRegularExpression("Lock-Token: <([^>]+)>").match(QString::fromLatin1(answer));
        return token.hasMatch() ? token.captured(1).toLatin1() : QByteArray();
    }

    // Members are destroyed in reverse order, so the server declared below goes away before the
    // folders it serves. Swapping the two would end the folders' life first.
    Folders folders;
    std::unique_ptr<WebDAVShare> server;
    QString url;
};

// One row of the table below: a request and the status it must get. The headers are complete lines
// handed to curl -H unchanged, since the tag and the dates are joined in while the table is built.
struct ConditionCase
{
    const char *method;
    QStringList headers; // "%E" stands for the file's tag, "%M" for its Last-Modified
    int status;
};

// Sends conditional requests against one file whose time and tag are known. Tag conditions win
// over date conditions of the same kind, and If-Match is judged before If-None-Match.
TEST_F(WebDAVProtocolTest, ConditionalRequestsFollowHttpOrder)
{
    SKIP_WITHOUT_TOOL("curl");
    // 1000 bytes in which bytes 10 to 19 read "abcdefghij", unlike the first ten, so an answer cut
    // from the wrong place shows.
    const QByteArray content = QByteArray("0123456789abcdefghij").repeated(50);
    TestSupport::writeFile(docs("/film.mp4"), content);
    // The half second matters: HTTP dates hold whole seconds, so the file counts as 05:06:07.
    // Comparing the full time would make 07.5 later than 07 and turn the If-Unmodified-Since row
    // for the same second from 200 into 412.
    setModified(docs("/film.mp4"), 1614834367, 500000000); // Thu, 04 Mar 2021 05:06:07.5 GMT
    const QByteArray head = curl({"-I", url + "/film.mp4"}).out;
    // The captured tag keeps its quotes and can be pasted into a header. A weak tag, which starts
    // with W/, does not match the pattern and leaves the string empty, which the next assertion
    // catches.
    const QString etag = QRegularExpression("ETag: (\"[^\"]+\")").match(QString::fromLatin1(head)).captured(1);
    ASSERT_FALSE(etag.isEmpty()) << head.toStdString();
    ASSERT_TRUE(head.contains("Last-Modified: Thu, 04 Mar 2021 05:06:07 GMT")) << head.toStdString();
    const QString earlier = "Thu, 04 Mar 2021 05:06:06 GMT";
    const QString same = "Thu, 04 Mar 2021 05:06:07 GMT";
    const QString later = "Thu, 04 Mar 2021 05:06:08 GMT";
    const QString range = "Range: bytes=10-19";

    // A matching If-None-Match gives 304 for GET and HEAD but 412 for a method that writes. An
    // If-Range that does not hold is no error: the range is dropped and the whole file comes with
    // 200. The write rows must all be refused, since every row works on the same file and a DELETE
    // that went through would spoil the rows after it.
    const ConditionCase cases[] = {
        {"GET", {"If-Match: \"other\""}, 412},
        {"GET", {"If-Match: \"other\", " + etag}, 200},
        {"GET", {"If-Match: *"}, 200},
        {"GET", {"If-Match: W/" + etag}, 412}, // If-Match compares strongly
        {"GET", {"If-Unmodified-Since: " + earlier}, 412},
        {"GET", {"If-Unmodified-Since: " + same}, 200},
        {"GET", {"If-Match: " + etag, "If-Unmodified-Since: " + earlier}, 200}, // If-Match decides
        {"GET", {"If-None-Match: *"}, 304},
        {"GET", {"If-None-Match: " + etag}, 304},
        {"GET", {"If-None-Match: W/" + etag}, 304},
        {"GET", {"If-None-Match: \"other\""}, 200},
        {"GET", {"If-Modified-Since: " + same}, 304},
        {"GET", {"If-Modified-Since: " + later}, 304},
        {"GET", {"If-Modified-Since: " + earlier}, 200},
        {"GET", {"If-None-Match: \"other\"", "If-Modified-Since: " + later}, 200}, // If-None-Match decides
        {"GET", {"If-Match: \"other\"", "If-None-Match: *"}, 412},
        {"HEAD", {"If-None-Match: *"}, 304},
        {"GET", {range, "If-Range: " + etag}, 206},
        {"GET", {range, "If-Range: \"changed\""}, 200},
        {"GET", {range, "If-Range: W/" + etag}, 200},
        {"GET", {range, "If-Range: " + same}, 206},
        {"GET", {range, "If-Range: " + earlier}, 200},
        {"PUT", {"If-Match: \"other\""}, 412},
        {"PUT", {"If-None-Match: *"}, 412},
        {"PUT", {"If-Unmodified-Since: " + earlier}, 412},
        {"DELETE", {"If-Match: \"other\""}, 412},
        {"PROPPATCH", {"If-None-Match: " + etag}, 412},
    };
    // Differs from the served content, so a PUT that slipped through would show in the comparison
    // after the loop.
    const QString sent = TestSupport::writeFile(folders.scratch + "/other.mp4", "replacement");
    for (const ConditionCase &c : cases) {
        // The body goes to a file and -w prints the status code, so the output holds just the
        // number that toInt reads.
        QStringList arguments {"-X", c.method, url + "/film.mp4", "-o", folders.scratch + "/answer", "-w", "%{http_code}"};
        // HEAD needs curl's -I. With -X HEAD curl would still expect the body that Content-Length
        // announces and wait for bytes that do not come.
        if (QByteArray(c.method) == "HEAD")
            arguments = QStringList {"-I", url + "/film.mp4", "-o", folders.scratch + "/answer", "-w", "%{http_code}"};
        if (QByteArray(c.method) == "PUT")
            arguments += {"-T", sent};
        for (const QString &header : c.headers)
            arguments += {"-H", header};
        const std::string label = std::string(c.method) + " " + c.headers.join(" | ").toStdString();
        EXPECT_EQ(curl(arguments).out.toInt(), c.status) << label;
        const QByteArray body = TestSupport::readFile(folders.scratch + "/answer");
        if (c.status == 200 && QByteArray(c.method) == "GET")
            EXPECT_EQ(body, content) << label; // the whole file, never a piece of a changed one
        // Both ends of a byte range count, so 10-19 is ten bytes starting at offset 10.
        if (c.status == 206)
            EXPECT_EQ(body, content.mid(10, 10)) << label;
    }
    EXPECT_EQ(TestSupport::readFile(docs("/film.mp4")), content); // no refused write changed it

    // Sent raw to see the exact bytes of a 304: there must be no framing header, and the blank
    // line must end the answer. With Connection: close the server ends the connection, so stray
    // bytes after the head would be part of what is read.
    const QByteArray notModified = rawExchange(server->port(), "GET /film.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                              "If-None-Match: *\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(notModified.startsWith("HTTP/1.1 304")) << notModified.toStdString();
    EXPECT_FALSE(notModified.toLower().contains("content-length")) << notModified.toStdString();
    EXPECT_FALSE(notModified.toLower().contains("transfer-encoding")) << notModified.toStdString();
    EXPECT_TRUE(notModified.endsWith("\r\n\r\n")) << notModified.toStdString(); // no body at all
    EXPECT_TRUE(notModified.contains(etag.toLatin1())) << notModified.toStdString();
}

// Size and whole-second time stay the same through all three versions of /a.mp4. The first two
// differ by 100 nanoseconds; the last two share even that, so the tag has to depend on more than
// size and modification time.
TEST_F(WebDAVProtocolTest, TagsChangeWithEveryVersionOfAFile)
{
    SKIP_WITHOUT_TOOL("curl");
    // Makes a new HEAD request on every call, so it tells the tag of the file as it is at that
    // moment, or an empty string when there is none.
    const auto tagOf = [&](const QString &name) {
        return QRegularExpression("ETag: (\"[^\"]+\")").match(QString::fromLatin1(curl({"-I", url + name}).out)).captured(1);
    };
    TestSupport::writeFile(docs("/a.mp4"), "aaaa");
    setModified(docs("/a.mp4"), 1614834367, 100);
    const QString first = tagOf("/a.mp4");
    // Rewritten within the same second, same size.
    TestSupport::writeFile(docs("/a.mp4"), "bbbb");
    setModified(docs("/a.mp4"), 1614834367, 200);
    const QString rewritten = tagOf("/a.mp4");
    // Replaced by another file with the same size and time.
    TestSupport::writeFile(docs("/b.mp4"), "cccc");
    setModified(docs("/b.mp4"), 1614834367, 200);
    // The old file is removed first because QFile::rename does not overwrite an existing name. The
    // moved file keeps the time set above, which equals that of the version it replaces.
    ASSERT_TRUE(QFile::remove(docs("/a.mp4")) && QFile::rename(docs("/b.mp4"), docs("/a.mp4")));
    const QString replaced = tagOf("/a.mp4");
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first.toStdString(), rewritten.toStdString());
    EXPECT_NE(rewritten.toStdString(), replaced.toStdString());
    EXPECT_FALSE(first.startsWith("W/"));
    // PROPFIND tells the same tag as GET.
    const QByteArray listing = exchange("PROPFIND", "/a.mp4", {"Depth: 0"});
    // Quotes in XML text may stand as they are or as &quot;, so either spelling of the tag is
    // accepted.
    EXPECT_TRUE(listing.contains("<D:getetag>" + replaced.toHtmlEscaped().toLatin1() + "</D:getetag>")
                || listing.contains("<D:getetag>" + replaced.toLatin1() + "</D:getetag>"))
        << listing.toStdString();
}

// A download answers with the tag and length of the file it opened, even when another version
// takes its name before the bytes go out.
TEST(ReadableFile, KeepsTheValidatorsOfTheVersionItOpened)
{
    const Folders folders;
    const DocumentPath share(folders.documents);
    const QString path = TestSupport::writeFile(folders.documents + "/a.mp4", "first version");
    // Opening ties the object to the file behind the name at this moment; the rest of the test
    // changes what the name leads to.
    FileOperations::ReadableFile opened(share, "/a.mp4");
    ASSERT_TRUE(opened.isOpen());
    const HttpConditions::Validators before = opened.validators();
    EXPECT_EQ(before.etag, FileOperations::validatorsAt(share, "/a.mp4").etag);
    // "first version" is 13 bytes long.
    EXPECT_EQ(before.size, quint64(13));

    const QString next = TestSupport::writeFile(folders.documents + "/b.mp4", "second");
    // The system's rename replaces an existing name in one step, which QFile::rename refuses to
    // do. The first file loses its name but lives on while a descriptor is open on it.
    ASSERT_EQ(::rename(next.toUtf8().constData(), path.toUtf8().constData()), 0);
    EXPECT_NE(FileOperations::validatorsAt(share, "/a.mp4").etag, before.etag);
    EXPECT_EQ(opened.validators().etag, before.etag);
    // Zero-filled, so the 13 bytes read below are followed by a NUL and can be compared as a
    // string.
    char bytes[32] = {};
    // After take() the test holds the descriptor and closes it itself. Reading through it must
    // still give 13 bytes; the file that now has the name holds just the 6 bytes of "second".
    const int descriptor = opened.take();
    EXPECT_EQ(::pread(descriptor, bytes, sizeof bytes, 0), 13);
    EXPECT_STREQ(bytes, "first version");
    ::close(descriptor);

    // A missing file is no exception: the object is there but not open, and its validators say
    // that nothing exists.
    const FileOperations::ReadableFile missing(share, "/none.mp4");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.validators().exists);
}

// Follows locks through their life: taken, enforced, refreshed, run out, shared, given back and
// inherited from a folder. The steps depend on their order; /d.mp4, for example, is made by the
// copy near the start and is the source of a refused move near the end.
TEST_F(WebDAVProtocolTest, LocksAreKeptAndEnforced)
{
    SKIP_WITHOUT_TOOL("curl");
    VirtualTimeScope time; // lock timeouts run on the clock
    const QString clip = TestSupport::writeFile(folders.scratch + "/clip.mp4", "clip");
    TestSupport::writeFile(docs("/a.mp4"), "locked");
    TestSupport::writeFile(docs("/c.mp4"), "other");
    const QByteArray token = lock("/a.mp4", "exclusive", "0", 200);
    ASSERT_FALSE(token.isEmpty());
    // An If header with one list that has no tag, so it applies to the target of the request. It
    // both states a condition and submits the token.
    const QString holds = "If: (<" + token + ">)";
    const QString copyOnto = "Destination: " + url + "/a.mp4";

    // Without the token nothing changes the locked file.
    EXPECT_EQ(status("PUT", "/a.mp4", {}, {"-T", clip}), 423);
    EXPECT_EQ(status("DELETE", "/a.mp4"), 423);
    // A move takes the name away from its source, so a lock on the source stops it. In the copy
    // below, the lock on the destination does.
    EXPECT_EQ(status("MOVE", "/a.mp4", {"Destination: " + url + "/b.mp4"}), 423);
    EXPECT_EQ(status("COPY", "/c.mp4", {copyOnto}), 423);
    EXPECT_EQ(status("PROPPATCH", "/a.mp4", {}, {"--data", "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop>"
                                                               "<x xmlns=\"urn:t\">1</x></D:prop></D:set></D:propertyupdate>"}), 423);
    // A token that belongs to no lock makes the If condition false, which gives 412; the requests
    // above, which carry no condition, get 423 from the lock itself.
    EXPECT_EQ(status("PUT", "/a.mp4", {"If: (<urn:uuid:00000000-0000-0000-0000-000000000000>)"}, {"-T", clip}), 412);
    EXPECT_EQ(TestSupport::readFile(docs("/a.mp4")), QByteArray("locked"));
    // Copying it elsewhere reads it only.
    EXPECT_EQ(status("COPY", "/a.mp4", {"Destination: " + url + "/d.mp4"}), 201);
    // No second lock of either kind.
    lock("/a.mp4", "exclusive", "0", 423);
    lock("/a.mp4", "shared", "0", 423);
    // The holder writes.
    EXPECT_EQ(status("PUT", "/a.mp4", {holds}, {"-T", clip}), 204);
    // The same token in a tagged list: the URL in front names the item that the list speaks about.
    EXPECT_EQ(status("PUT", "/a.mp4", {"If: <" + url + "/a.mp4> (<" + token + ">)"}, {"-T", clip}), 204);

    // A refresh answers the lock with its new timeout.
    const QByteArray refreshed = exchange("LOCK", "/a.mp4", {holds, "Timeout: Second-120"});
    EXPECT_TRUE(refreshed.startsWith("HTTP/1.1 200")) << refreshed.toStdString();
    EXPECT_TRUE(refreshed.contains("<D:href>" + token + "</D:href>")) << refreshed.toStdString();
    EXPECT_TRUE(refreshed.contains("Second-120")) << refreshed.toStdString();
    EXPECT_TRUE(exchange("PROPFIND", "/a.mp4", {"Depth: 0"}).contains(token));

    // An unknown token unlocks nothing; the lock ends when its time is up.
    EXPECT_EQ(status("UNLOCK", "/a.mp4", {"Lock-Token: <urn:uuid:00000000-0000-0000-0000-000000000000>"}), 409);
    // The refresh set 120 seconds. At 119 the lock must still hold, which also shows that the
    // first 60 seconds no longer count; two more make 121, past the end, and the delete goes
    // through without a token.
    MainQueue::advance(119);
    EXPECT_EQ(status("DELETE", "/a.mp4"), 423);
    MainQueue::advance(2);
    EXPECT_EQ(status("DELETE", "/a.mp4"), 204);

    // Shared locks: any holder writes, others do not.
    TestSupport::writeFile(docs("/s.mp4"), "shared");
    const QByteArray first = lock("/s.mp4", "shared", "0", 200);
    // A second shared lock on the same file is granted next to the first, with a token of its own.
    const QByteArray second = lock("/s.mp4", "shared", "0", 200);
    EXPECT_NE(first, second);
    EXPECT_TRUE(exchange("PROPFIND", "/s.mp4", {"Depth: 0"}).contains("<D:shared/>"));
    lock("/s.mp4", "exclusive", "0", 423);
    EXPECT_EQ(status("PUT", "/s.mp4", {}, {"-T", clip}), 423);
    // One holder's token is enough, although the other shared lock is still in force.
    EXPECT_EQ(status("PUT", "/s.mp4", {"If: (<" + second + ">)"}, {"-T", clip}), 204);
    EXPECT_EQ(status("UNLOCK", "/s.mp4", {"Lock-Token: <" + first + ">"}), 204);
    // The token stopped counting when it was given back, so the second unlock finds no lock and
    // answers 409. The other shared lock is not touched by this.
    EXPECT_EQ(status("UNLOCK", "/s.mp4", {"Lock-Token: <" + first + ">"}), 409);

    // Locking a free name reserves it with an empty file; a refused name makes nothing.
    const QByteArray reserved = lock("/new.mp4", "exclusive", "0", 201);
    EXPECT_TRUE(QFileInfo(docs("/new.mp4")).isFile());
    EXPECT_EQ(QFileInfo(docs("/new.mp4")).size(), 0);
    // The txt extension is not on the allowed list, which gives 403; a name in a folder that does
    // not exist gives 409.
    lock("/notes.txt", "exclusive", "0", 403);
    lock("/nowhere/x.mp4", "exclusive", "0", 409);
    EXPECT_FALSE(QFileInfo::exists(docs("/notes.txt")));

    // A collection locked with its depth keeps its members too.
    QDir().mkpath(docs("/shows"));
    // Depth infinity extends the lock to what is inside the folder, including names that are added
    // later.
    const QByteArray shows = lock("/shows", "exclusive", "infinity", 200);
    EXPECT_EQ(status("PUT", "/shows/n.mp4", {}, {"-T", clip}), 423);
    EXPECT_EQ(status("MKCOL", "/shows/season"), 423);
    // Moving a file into the locked folder adds a member, so the destination is refused although
    // the source is free.
    EXPECT_EQ(status("MOVE", "/d.mp4", {"Destination: " + url + "/shows/d.mp4"}), 423);
    // The folder's own token opens a member for writing. The lock has no separate token for
    // /shows/n.mp4.
    EXPECT_EQ(status("PUT", "/shows/n.mp4", {"If: (<" + shows + ">)"}, {"-T", clip}), 201);
    const QByteArray member = exchange("PROPFIND", "/shows/n.mp4", {"Depth: 0"});
    // The member reports the inherited lock with the folder as its root, so a client can tell
    // where the lock was taken.
    EXPECT_TRUE(member.contains("<D:lockroot><D:href>/shows/</D:href></D:lockroot>")) << member.toStdString();
    EXPECT_TRUE(member.contains("<D:depth>infinity</D:depth>")) << member.toStdString();
    // The exclusive lock on the folder also keeps a member from getting a lock of its own, even a
    // shared one.
    lock("/shows/n.mp4", "shared", "0", 423);
    EXPECT_EQ(status("UNLOCK", "/shows/n.mp4", {"Lock-Token: <" + shows + ">"}), 204); // any covered URL
    // Giving the lock back through the member released the whole folder, so the MKCOL refused
    // above now works.
    EXPECT_EQ(status("MKCOL", "/shows/season"), 201);
    EXPECT_EQ(status("UNLOCK", "/new.mp4", {"Lock-Token: <" + reserved + ">"}), 204);
    // 204 instead of 201, because the empty file made by the lock is already there and is merely
    // filled.
    EXPECT_EQ(status("PUT", "/new.mp4", {}, {"-T", clip}), 204);
    // Class 2 in the DAV header tells clients that the server supports locking.
    EXPECT_TRUE(exchange("OPTIONS", "/").contains("DAV: 1, 2"));
}

// One PROPFIND body and the status it must get; the label is printed when the row fails.
struct BodyCase
{
    const char *label;
    QByteArray body;
    int status;
};

TEST_F(WebDAVProtocolTest, PropertiesAreReadSafelyAndKeptWithTheFile)
{
    SKIP_WITHOUT_TOOL("curl");
    TestSupport::writeFile(docs("/a.mp4"), "a");
    // The entities nest: a is 10 characters, b is ten times a and makes 100, c is eight times b
    // and makes 800. Even this modest growth has to be refused with 400, so it is the entities
    // that count and not the size.
    const QByteArray hugeEntities = "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\">"
                                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                                    "<D:propfind xmlns:D=\"DAV:\"><D:prop><x>&c;</x></D:prop></D:propfind>";
    // Bodies that are malformed or have the wrong root get 400, and one beyond the size limit gets
    // 413. The last row is the counterpart: a plain request for all properties must still pass
    // with 207, or the refusals above would prove little.
    const BodyCase bodies[] = {
        {"cut short", "<D:propfind xmlns:D=\"DAV:\"><D:prop>", 400},
        {"undeclared prefix", "<D:propfind xmlns:D=\"DAV:\"><D:prop><z:a/></D:prop></D:propfind>", 400},
        {"empty prefixed namespace", "<D:propfind xmlns:D=\"DAV:\" xmlns:z=\"\"><D:allprop/></D:propfind>", 400},
        {"entities", hugeEntities, 400},
        {"outside entity", "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                           "<D:propfind xmlns:D=\"DAV:\"><D:prop><x>&x;</x></D:prop></D:propfind>", 400},
        {"another root", "<D:lockinfo xmlns:D=\"DAV:\"/>", 400},
        {"too large", "<D:propfind xmlns:D=\"DAV:\"><!--" + QByteArray(2 * 1024 * 1024, 'x') + "--><D:allprop/></D:propfind>", 413},
        {"allprop", "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>", 207},
    };
    for (const BodyCase &c : bodies) {
        // The body goes through a file because 2 MiB is more than Linux takes as a single
        // command-line argument.
        const QString file = TestSupport::writeFile(folders.scratch + "/body.xml", c.body);
        EXPECT_EQ(status("PROPFIND", "/a.mp4", {"Depth: 0", "Content-Type: application/xml"}, {"--data-binary", "@" + file}),
                  c.status) << c.label;
    }

    // Sent in chunks, with no length told first: cut off as it arrives.
    const QString big = TestSupport::writeFile(folders.scratch + "/big.xml", "<D:propfind xmlns:D=\"DAV:\"><!--"
                                                   + QByteArray(2 * 1024 * 1024, 'x') + "--><D:allprop/></D:propfind>");
    EXPECT_EQ(status("PROPFIND", "/a.mp4", {"Depth: 0", "Transfer-Encoding: chunked"}, {"--data-binary", "@" + big}), 413);

    // One value holds an escaped ampersand and the other a nested element with an attribute, so
    // both escaping and structure have to survive being stored.
    const QString update = "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:t=\"urn:livetv:test\"><D:set><D:prop>"
                           "<t:colour>blue &amp; green</t:colour><t:tree><t:leaf n=\"1\">x</t:leaf></t:tree>"
                           "</D:prop></D:set></D:propertyupdate>";
    // PROPPATCH reports the outcome for each property inside the XML body, so the text is searched
    // for in the whole answer and not just in its first line.
    EXPECT_TRUE(exchange("PROPPATCH", "/a.mp4", {}, update).contains("HTTP/1.1 200 OK"));
    // Asks for two stored properties, one that was never set and one that the server works out
    // itself, so a single answer has to mix found and not found.
    const QString ask = "<D:propfind xmlns:D=\"DAV:\" xmlns:t=\"urn:livetv:test\"><D:prop><t:colour/><t:tree/><t:none/>"
                        "<D:getcontentlength/></D:prop></D:propfind>";
    // The values come back as sent, also after a move and on a copy.
    EXPECT_EQ(status("MOVE", "/a.mp4", {"Destination: " + url + "/b.mp4"}), 201);
    EXPECT_EQ(status("COPY", "/b.mp4", {"Destination: " + url + "/c.mp4"}), 201);
    for (const char *name : {"/b.mp4", "/c.mp4"}) {
        const QByteArray answer = exchange("PROPFIND", name, {"Depth: 0"}, ask);
        // The element name is left out of the search because the server may choose another prefix
        // for the same namespace.
        EXPECT_TRUE(answer.contains(">blue &amp; green</")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("n=\"1\">x</")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("HTTP/1.1 404 Not Found")) << answer.toStdString(); // t:none
        // The file holds the single byte "a", so its length is 1.
        EXPECT_TRUE(answer.contains(":getcontentlength>1</")) << answer.toStdString();
    }
    // The server's own properties are not the client's to set: nothing changes.
    const QByteArray refused = exchange("PROPPATCH", "/b.mp4", {},
                                        "<D:propertyupdate xmlns:D=\"DAV:\" xmlns:t=\"urn:livetv:test\"><D:remove><D:prop>"
                                        "<t:colour/></D:prop></D:remove><D:set><D:prop><D:getetag>x</D:getetag>"
                                        "</D:prop></D:set></D:propertyupdate>");
    // An update is applied as a whole or not at all. Setting the tag is forbidden and gets 403;
    // removing the colour would have been fine alone, but gets 424 because it fails along with the
    // rest.
    EXPECT_TRUE(refused.contains("HTTP/1.1 403 Forbidden") && refused.contains("HTTP/1.1 424 Failed Dependency"))
        << refused.toStdString();
    // The removal stood first in the request, so finding the value still there shows that nothing
    // was applied before the refusal.
    EXPECT_TRUE(exchange("PROPFIND", "/b.mp4", {"Depth: 0"}, ask).contains("blue"));
    EXPECT_TRUE(exchange("PROPPATCH", "/b.mp4", {},
                         "<D:propertyupdate xmlns:D=\"DAV:\" xmlns:t=\"urn:livetv:test\"><D:remove><D:prop><t:colour/>"
                         "</D:prop></D:remove></D:propertyupdate>").contains("HTTP/1.1 200 OK"));
    EXPECT_FALSE(exchange("PROPFIND", "/b.mp4", {"Depth: 0"}, ask).contains("blue"));
    // Kept with the files themselves: the folder holds nothing else.
    EXPECT_EQ(everythingUnder(folders.documents), (QStringList {"b.mp4", "c.mp4"}));
    // Well-formed XML, but its root is not a property update.
    EXPECT_EQ(status("PROPPATCH", "/b.mp4", {}, {"--data", "<not-an-update/>"}), 400);
}

// Checks the permission bits of stored files under two umasks, then that hidden names are refused
// by every way of creating one that is tried here, and that nothing is left behind.
TEST_F(WebDAVProtocolTest, StoredFilesFollowTheUmaskAndHiddenNamesAreRefused)
{
    SKIP_WITHOUT_TOOL("curl");
    const QString clip = TestSupport::writeFile(folders.scratch + "/clip.mp4", "clip");
    // The umask belongs to the whole process, and the server runs in this one, so setting it here
    // changes how the server creates files. The old value is put back after the uploads; the
    // checks between are EXPECTs, so a failure does not skip that.
    const mode_t previous = ::umask(022);
    EXPECT_EQ(status("PUT", "/open.mp4", {}, {"-T", clip}), 201);
    ::umask(027);
    EXPECT_EQ(status("PUT", "/group.mp4", {}, {"-T", clip}), 201);
    ::umask(previous);
    // 07777 drops the file type and keeps the permission bits. A missing file gives 0, which
    // matches neither expected mode.
    const auto modeOf = [&](const QString &name) {
        struct stat info {};
        return ::stat(docs(name).toUtf8().constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    // New files start from 0666 and lose the bits of the umask: without 022 that leaves 0644,
    // without 027 it leaves 0640.
    EXPECT_EQ(modeOf("/open.mp4"), 0644u);
    EXPECT_EQ(modeOf("/group.mp4"), 0640u);

    // A name the listings hide would be stored and never seen again: refused, with the reason.
    const QByteArray hidden = curl({"-T", clip, url + "/.secret.mp4"}).out;
    EXPECT_TRUE(hidden.contains("Names starting with \".\" are not accepted")) << hidden.toStdString();
    EXPECT_EQ(status("PUT", "/.secret.mp4", {}, {"-T", clip}), 403);
    EXPECT_EQ(status("MKCOL", "/.cache"), 403);
    EXPECT_EQ(status("COPY", "/open.mp4", {"Destination: " + url + "/.copy.mp4"}), 403);
    // The folder /sub does not exist either, but the hidden name decides the answer: 403 and not
    // 409.
    EXPECT_EQ(status("MOVE", "/open.mp4", {"Destination: " + url + "/sub/.moved.mp4"}), 403);
    lock("/.locked.mp4", "exclusive", "0", 403);

    // Serves the same folder as the share, so the listing at the end covers both servers.
    UploadPageServer page(folders.documents);
    ASSERT_TRUE(page.start(loopbackOptions()));
    // The filename part makes curl send a hidden name for an ordinary local file.
    const int pageStatus = curlStatus({"-F", "file=@" + clip + ";filename=.page.mp4", baseUrl(page) + "/upload"});
    EXPECT_GE(pageStatus, 400);
    EXPECT_EQ(everythingUnder(folders.documents), (QStringList {"group.mp4", "open.mp4"}));
}

// A raw connection that sends nothing.
int idleConnection(quint16 port)
{
    // Close-on-exec keeps the curl processes started later from inheriting these connections.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connection through the listen queue, so success does not mean that
    // the server has accepted it yet. The caller owns the returned descriptor and has to close it;
    // -1 means there is none.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

TEST_F(WebDAVProtocolTest, ClientHoldingManyIdleConnectionsDoesNotLockOthersOut)
{
    SKIP_WITHOUT_TOOL("curl");
    TestSupport::writeFile(docs("/a.mp4"), "served");
    // More idle connections than the server takes in all, from one address (127.0.0.1).
    rlimit files {};
    // Both ends of each connection are in this process, so a connection the server accepts costs
    // two descriptors: 1100 of them need 2200, more than a common soft limit of 1024 allows.
    getrlimit(RLIMIT_NOFILE, &files);
    const rlimit saved = files;
    // The soft limit may be raised as far as the hard limit without special rights, so the smaller
    // of that and 4096 is taken.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);
    // Leaves 64 descriptors for everything else in the process. With a limit of 4096 this gives
    // 1100 connections; with a hard limit of 1024 it gives 960.
    const int hog = int(std::min<rlim_t>(files.rlim_cur - 64, 1100));
    std::vector<int> connections;
    for (int i = 0; i < hog; ++i) {
        const int fd = idleConnection(server->port());
        // Attempts that fail are skipped, so the list holds just open descriptors and can be
        // closed without checks.
        if (fd >= 0)
            connections.push_back(fd);
    }
    // Another client (127.0.0.2) is still served.
    const ToolResult other = curl({"--interface", "127.0.0.2", "--max-time", "20", url + "/a.mp4"});
    EXPECT_EQ(other.out, QByteArray("served")) << other.err.toStdString();
    for (int fd : connections)
        ::close(fd);
    // The limit applies to the whole process, so it is put back for the tests that run after this
    // one.
    setrlimit(RLIMIT_NOFILE, &saved);
}

} // namespace

namespace {

// A header text with the number of lists and of submitted tokens expected from it; for a refused
// text the token count is not looked at.
struct IfCase
{
    const char *header;
    int lists; // -1: refused
    int tokens;
};

TEST(IfHeaderGrammar, ReadsListsTagsAndNegations)
{
    // Negated tokens do not count as submitted: the second row has two lists but one token,
    // because no-lock stands behind Not. Entity tags are not tokens either, so the third row has
    // three lists and two tokens. The fourth row shows that Not may be in lower case and that
    // extra blanks do no harm.
    const IfCase cases[] = {
        {"(<urn:uuid:a>)", 1, 1},
        {"(<urn:uuid:a> [\"e1\"]) (Not <DAV:no-lock> [\"e2\"])", 2, 1},
        {"<http://h/a> (<urn:uuid:a>) (<urn:uuid:b>) </b> ([\"e\"])", 3, 2},
        {"  ( not  <urn:uuid:a> )", 1, 0},
        {"", -1, 0},
        {"<urn:uuid:a>", -1, 0},                 // a tag with no list
        {"(<urn:uuid:a>", -1, 0},                // unclosed list
        {"()", -1, 0},                           // empty list
        {"(<urn:uuid:a>) <http://h/a> (<b>)", -1, 0}, // untagged then tagged
        {"(urn:uuid:a)", -1, 0},                 // a bare word
        {"([\"e\")", -1, 0},
    };
    for (const IfCase &c : cases) {
        const std::optional<IfHeader> header = IfHeader::parse(c.header);
        if (c.lists < 0) {
            EXPECT_FALSE(header.has_value()) << c.header;
            continue;
        }
        // Fatal, because the lines below read the optional and must not do so when it is empty.
        ASSERT_TRUE(header.has_value()) << c.header;
        EXPECT_EQ(header->lists().size(), c.lists) << c.header;
        EXPECT_EQ(header->submittedTokens().size(), c.tokens) << c.header;
    }
}

// Uses If headers without any lock, so entity tags and negations alone decide whether a write goes
// through.
TEST_F(WebDAVProtocolTest, IfHeaderConditionsDecideWrites)
{
    SKIP_WITHOUT_TOOL("curl");
    const QString clip = TestSupport::writeFile(folders.scratch + "/clip.mp4", "clip");
    TestSupport::writeFile(docs("/a.mp4"), "first");
    const QString etag = QRegularExpression("ETag: (\"[^\"]+\")").match(QString::fromLatin1(curl({"-I", url + "/a.mp4"}).out)).captured(1);
    EXPECT_EQ(status("PUT", "/a.mp4", {"If: ([\"stale\"])"}, {"-T", clip}), 412);
    EXPECT_EQ(status("PUT", "/a.mp4", {"If: (Not [" + etag + "])"}, {"-T", clip}), 412);
    // The list is not closed, so the header cannot be read: that is a bad request with 400, not a
    // condition that failed.
    EXPECT_EQ(status("PUT", "/a.mp4", {"If: (<urn:uuid:x>"}, {"-T", clip}), 400);
    EXPECT_EQ(TestSupport::readFile(docs("/a.mp4")), QByteArray("first"));
    // Several lists are alternatives, and one true list is enough. The stale tag fails and the
    // current one matches. This write changes the file, so the tag read above is out of date from
    // here on.
    EXPECT_EQ(status("PUT", "/a.mp4", {"If: ([\"stale\"]) ([" + etag + "])"}, {"-T", clip}), 204);
    // No lock has the token DAV:no-lock, so its negation holds and the write passes.
    EXPECT_EQ(status("PUT", "/a.mp4", {"If: (Not <DAV:no-lock>)"}, {"-T", clip}), 204);
    // A list about another item of the share is checked against that item.
    TestSupport::writeFile(docs("/b.mp4"), "b");
    EXPECT_EQ(status("DELETE", "/a.mp4", {"If: <" + url + "/b.mp4> ([\"stale\"])"}), 412);
    // The tag may also be a bare path. The stale tag does not match /b.mp4, so Not makes the list
    // true and /a.mp4 is deleted.
    EXPECT_EQ(status("DELETE", "/a.mp4", {"If: </b.mp4> (Not [\"stale\"])"}), 204);
}

} // namespace

namespace {

// The head of the answer to `request`, sent on a connection of its own; empty when none came
// within `milliseconds`.
QByteArray answerHeadWithin(quint16 port, const QByteArray &request, int milliseconds)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    // The time limit starts again with every piece that arrives, so an answer that comes in parts
    // may take longer than `milliseconds` in total.
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(milliseconds))
        answer += socket.readAll();
    return answer.left(answer.indexOf("\r\n\r\n"));
}

struct FramingCase
{
    const char *what;
    QByteArray request;
    QByteArray status;
};

} // namespace

// A message whose length or host is unclear is read differently by a proxy in front and by this
// server (how requests are smuggled past a proxy): it is refused at once, before any body, and
// nothing is stored. Messages framed as HTTP/1.1 asks are served as before.
TEST_F(WebDAVProtocolTest, MessagesWithUnclearLengthOrHostAreRefusedAtOnce)
{
    UploadPageServer page(folders.documents);
    page.setAllowedFileExtensions({"mp4"});
    ASSERT_TRUE(page.start(loopbackOptions()));
    const QByteArray form = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"form.mp4\"\r\n\r\nhello\r\n--XyZ--\r\n";
    // This is the true length of the form. The request below adds a second, different
    // Content-Length, which is what makes it unclear.
    const QByteArray formLength = QByteArray::number(form.size());
    // The differing lengths come in both orders, so neither taking the first value nor taking the
    // last one passes. A coding the server does not handle, placed properly before chunked, gets
    // 501; the other rows get 400. The bodies are sent along, so a server that settled on one
    // reading would store a file and show up in the listing below.
    const FramingCase refused[] = {
        {"two lengths", "PUT /two.mp4 HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhelloxx", "400"},
        {"two lengths, the longer first", "PUT /two.mp4 HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\nContent-Length: 5\r\n\r\nhelloxx", "400"},
        {"no host", "GET / HTTP/1.1\r\n\r\n", "400"},
        {"no host, with a body", "PUT /nohost.mp4 HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "400"},
        {"two hosts", "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "400"},
        {"a coding before chunked", "PUT /gz.mp4 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "501"},
        {"identity with a length", "PUT /id.mp4 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\nContent-Length: 5\r\n\r\nhello", "400"},
        {"chunked not last", "PUT /nl.mp4 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "400"},
        {"chunked with a length", "PUT /cl.mp4 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "400"},
        {"chunked twice", "PUT /cc.mp4 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "400"},
    };
    for (const FramingCase &test : refused) {
        const QByteArray head = answerHeadWithin(server->port(), test.request, 5000);
        EXPECT_TRUE(head.startsWith("HTTP/1.1 " + test.status)) << test.what << ": " << head.toStdString();
    }
    const QByteArray formHead = answerHeadWithin(page.port(),
        "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: "
            + formLength + "\r\nContent-Length: 3\r\n\r\n" + form, 5000);
    EXPECT_TRUE(formHead.startsWith("HTTP/1.1 400")) << formHead.toStdString();
    EXPECT_EQ(everythingUnder(folders.documents), QStringList());

    // The same length said twice is not in conflict, the coding name is matched without regard to
    // case, HTTP/1.0 does not ask for a Host line, and an empty one still counts as present. The
    // last two rows fetch the file stored by the first, so the order matters.
    const FramingCase served[] = {
        {"one length said twice", "PUT /same.mp4 HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello", "201"},
        {"chunked", "PUT /chunked.mp4 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "201"},
        {"HTTP/1.0 without a host", "GET /same.mp4 HTTP/1.0\r\n\r\n", "200"},
        {"an empty host", "GET /same.mp4 HTTP/1.1\r\nHost:\r\n\r\n", "200"},
    };
    for (const FramingCase &test : served) {
        const QByteArray head = answerHeadWithin(server->port(), test.request, 5000);
        EXPECT_TRUE(head.startsWith("HTTP/1.1 " + test.status)) << test.what << ": " << head.toStdString();
    }
    EXPECT_EQ(everythingUnder(folders.documents), (QStringList {"chunked.mp4", "same.mp4"}));
    EXPECT_EQ(TestSupport::readFile(docs("/chunked.mp4")), QByteArray("hello"));
}

// A header line folded onto the one before, a blank before a colon, or a NUL or bare CR in a value
// is read one way by this server's library and another by a proxy in front: the length was lost,
// and the body ran as the next request (here a DELETE). Each is refused at once, the connection
// closes, and the body never runs. Heads framed as HTTP/1.1 asks are served as before, long ones
// and bare line ends included.
TEST_F(WebDAVProtocolTest, FoldedOrMalformedHeaderLinesAreRefusedAndTheirBodyNeverRuns)
{
    TestSupport::writeFile(docs("/keep.mp4"), "keep");
    // A complete request of its own. It is sent as the body of a PUT, so if the server lost the
    // length, these bytes would be read as the next request and /keep.mp4 would go.
    const QByteArray smuggled = "DELETE /keep.mp4 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const QByteArray length = QByteArray::number(smuggled.size());
    // The same bytes as one chunk. Chunk sizes are written in hexadecimal: the 57 bytes are
    // announced as 39.
    const QByteArray chunked = QByteArray::number(smuggled.size(), 16) + "\r\n" + smuggled + "\r\n0\r\n\r\n";
    const struct
    {
        const char *what;
        QByteArray headers;
        QByteArray body;
    } refused[] = {
        {"the length on a folded line", "Content-Length:\r\n " + length, smuggled},
        {"a line folded onto the length", "Content-Length: " + length + "\r\n X-Note: y", smuggled},
        {"a tab-folded length", "Content-Length:\r\n\t" + length, smuggled},
        {"a folded coding", "Transfer-Encoding:\r\n chunked", chunked},
        {"a blank before the colon", "Content-Length : " + length, smuggled},
        {"a tab before the colon", "Content-Length\t: " + length, smuggled},
        {"a folded line elsewhere", "Content-Length: " + length + "\r\nX-Note: a\r\n b", smuggled},
        {"a NUL in a value", "X-Note: a" + QByteArray(1, '\0') + "b\r\nContent-Length: " + length, smuggled},
        {"a NUL ending a value", "X-Note: a" + QByteArray(1, '\0') + "\r\nContent-Length: " + length, smuggled},
        {"a bare CR in a value", "X-Note: a\rb\r\nContent-Length: " + length, smuggled},
    };
    for (const auto &test : refused) {
        const QByteArray answer = rawExchange(server->port(), "PUT /new.mp4 HTTP/1.1\r\nHost: x\r\n" + test.headers + "\r\n\r\n" + test.body);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << test.what << ": " << answer.toStdString();
        // Exactly one status line may come back. A second one would mean that the body had been
        // answered as a request.
        EXPECT_EQ(answer.count("HTTP/1.1 "), 1) << test.what << ": " << answer.toStdString();
        EXPECT_TRUE(QFile::exists(docs("/keep.mp4"))) << test.what;
        // Puts the file back, so that a row that lost it does not make the following rows fail
        // too.
        TestSupport::writeFile(docs("/keep.mp4"), "keep");
    }
    EXPECT_EQ(everythingUnder(folders.documents), QStringList {"keep.mp4"});

    // 200 lines of 462 to 464 bytes each, 92690 bytes in all.
    QByteArray longHead;
    for (int line = 0; line < 200; ++line)
        longHead += "X-Line-" + QByteArray::number(line) + ": " + QByteArray(450, 'v') + "\r\n";
    const struct
    {
        const char *what;
        QByteArray request;
        QByteArray status;
    } served[] = {
        {"bare line ends", "PUT /bare.mp4 HTTP/1.1\nHost: x\nContent-Length: 5\n\nhello", "201"},
        {"empty values and blanks", "PUT /blank.mp4 HTTP/1.1\r\nHost: x\r\nX-Empty:\r\nX-Blank: \t \r\nX-Trail: v \r\nContent-Length:5\r\n\r\nhello", "201"},
        {"a head of 90 KB, past the first read buffer", "PUT /long.mp4 HTTP/1.1\r\nHost: x\r\n" + longHead + "Content-Length: 5\r\n\r\nhello", "201"},
        {"HTTP/1.0 without headers", "GET /keep.mp4 HTTP/1.0\r\n\r\n", "200"},
        {"a query", "GET /keep.mp4?a=1&b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "200"},
    };
    for (const auto &test : served) {
        const QByteArray head = answerHeadWithin(server->port(), test.request, 5000);
        EXPECT_TRUE(head.startsWith("HTTP/1.1 " + test.status)) << test.what << ": " << head.toStdString();
    }
    // A head that arrives in pieces, with pauses between them, is read as one.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The cuts fall inside the word Host and between a CR and its LF, places where a reader that
    // looks at one piece at a time would go wrong.
    for (const QByteArray piece : {QByteArray("PUT /pieces.mp4 HTTP/1.1\r\nHo"), QByteArray("st: x\r\nX-Note: a\r\n"),
                                   QByteArray("Content-Length: 5\r"), QByteArray("\n\r\nhello")}) {
        socket.write(piece);
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        // The condition is never true, so this waits the full 100 milliseconds. Without the pause
        // the pieces could be joined on the way and arrive as one.
        TestSupport::waitUntil([] { return false; }, 100);
    }
    QByteArray pieces = socket.readAll(); // what came while the last pause ran the event loop
    while (!pieces.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        pieces += socket.readAll();
    EXPECT_TRUE(pieces.startsWith("HTTP/1.1 201")) << pieces.toStdString();
    for (const char *file : {"/bare.mp4", "/blank.mp4", "/long.mp4", "/pieces.mp4"})
        EXPECT_EQ(TestSupport::readFile(docs(file)), QByteArray("hello")) << file;

    // Two requests on one connection: the second head is checked as the first.
    const QByteArray both = rawExchange(server->port(), "GET /keep.mp4 HTTP/1.1\r\nHost: x\r\n\r\n"
                                                        "PUT /second.mp4 HTTP/1.1\r\nHost: x\r\nContent-Length:\r\n 5\r\nConnection: close\r\n\r\nhello");
    // The sound first request is answered normally and the connection stays open for the second,
    // whose folded length is then refused.
    EXPECT_TRUE(both.startsWith("HTTP/1.1 200")) << both.toStdString();
    EXPECT_TRUE(both.contains("HTTP/1.1 400")) << both.toStdString();
    EXPECT_FALSE(QFile::exists(docs("/second.mp4")));
}

// A client resuming a cut upload sends the rest alone, saying where it belongs (curl -C): a
// server that stored it as the whole file would lose the beginning. The request is refused, and
// the file stays as it was, through WebDAV and through the page's form alike.
TEST_F(WebDAVProtocolTest, AResumedUploadIsRefusedAndTheFileStaysAsItWas)
{
    SKIP_WITHOUT_TOOL("curl");
    // 26 letters repeated 4000 times make 104000 bytes, cut to 100000. The share gets the first
    // 40000, as if an upload had stopped there.
    const QByteArray content = QByteArray("abcdefghijklmnopqrstuvwxyz").repeated(4000).left(100000);
    const QString source = TestSupport::writeFile(folders.scratch + "/film.mp4", content);
    TestSupport::writeFile(docs("/film.mp4"), content.left(40000));
    // With -C curl sends the remaining 60000 bytes and a Content-Range header that says they start
    // at offset 40000.
    EXPECT_EQ(curlStatus({"-C", "40000", "-T", source, url + "/film.mp4"}), 400);
    EXPECT_EQ(TestSupport::readFile(docs("/film.mp4")), content.left(40000));
    // Refused as well where no file exists yet; the listing below shows that no /fresh.mp4 was
    // made from the tail.
    EXPECT_EQ(curlStatus({"-C", "40000", "-T", source, url + "/fresh.mp4"}), 400);

    UploadPageServer page(folders.documents);
    page.setAllowedFileExtensions({"mp4"});
    ASSERT_TRUE(page.start(loopbackOptions()));
    const QByteArray form = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"film.mp4\"\r\n\r\n"
        + content.mid(40000) + "\r\n--XyZ--\r\n";
    // The same remainder sent to the page as a form. The range 40000-99999 includes both ends and
    // covers 60000 bytes.
    const QByteArray answer = rawExchange(page.port(), "POST /upload HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                                       "Content-Type: multipart/form-data; boundary=XyZ\r\n"
                                                       "Content-Range: bytes 40000-99999/100000\r\nContent-Length: "
                                                           + QByteArray::number(form.size()) + "\r\n\r\n" + form);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << answer.left(300).toStdString();
    EXPECT_EQ(everythingUnder(folders.documents), QStringList {"film.mp4"});
    EXPECT_EQ(TestSupport::readFile(docs("/film.mp4")), content.left(40000));

    // Whole files are stored as before.
    EXPECT_EQ(curlStatus({"-T", source, url + "/film.mp4"}), 204);
    EXPECT_EQ(TestSupport::readFile(docs("/film.mp4")), content);
}

// A name longer than the file system holds (255 bytes) is refused before any body, saying why,
// whichever way it comes: a target, a destination, the name of a file in the page's form, or a
// path the page's new folder, move or delete names.
TEST_F(WebDAVProtocolTest, NamesLongerThanTheFileSystemHoldsAreRefusedSayingWhy)
{
    TestSupport::writeFile(docs("/short.mp4"), "short");
    UploadPageServer page(folders.documents);
    page.setAllowedFileExtensions({"mp4"});
    ASSERT_TRUE(page.start(loopbackOptions()));
    // 304 bytes with the extension, so clearly over the limit; the page's rows below use 256, the
    // first length that is too long.
    const QByteArray longName = QByteArray(300, 'n') + ".mp4";
    const QByteArray host = "127.0.0.1:" + QByteArray::number(server->port());
    // The copy and move rows send the same host and port in their Host header, so the destination
    // points to this share and the name is what is left to refuse.
    const QByteArray destination = "Destination: http://" + host + "/" + longName;
    // Builds a form post with the right length. The fields go in as they are, without
    // percent-encoding, which the plain letters, slashes and dots used here do not need.
    const auto pageForm = [](const QByteArray &target, const QByteArray &fields) -> QByteArray {
        return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
            + QByteArray::number(fields.size()) + "\r\n\r\n" + fields;
    };
    const struct
    {
        const char *what;
        quint16 port;
        QByteArray request;
    } cases[] = {
        {"PUT", server->port(), "PUT /" + longName + " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"},
        {"MKCOL", server->port(), "MKCOL /" + QByteArray(300, 'd') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"COPY", server->port(), "COPY /short.mp4 HTTP/1.1\r\nHost: " + host + "\r\n" + destination + "\r\n\r\n"},
        {"MOVE", server->port(), "MOVE /short.mp4 HTTP/1.1\r\nHost: " + host + "\r\n" + destination + "\r\n\r\n"},
        {"the page's new folder", page.port(), pageForm("/create", "path=/" + QByteArray(256, 'd'))},
        {"the page's move", page.port(), pageForm("/move", "oldPath=/short.mp4&newPath=/" + QByteArray(256, 'n') + ".mp4")},
        {"the page's delete", page.port(), pageForm("/delete", "path=/" + QByteArray(256, 'n') + ".mp4")},
        {"the page's form", page.port(),
         "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: 5000000\r\n\r\n"
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + longName + "\"\r\n\r\nhello"},
    };
    for (const auto &test : cases) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), test.port);
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(test.request);
        QByteArray answer;
        // Stops at the word from the message instead of waiting for the connection to close, as
        // these requests do not ask for that. The long names are runs of one letter and cannot
        // match by accident.
        while (!answer.contains("long") && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << test.what << "\n" << answer.toStdString();
        EXPECT_TRUE(answer.contains("too long")) << test.what << "\n" << answer.toStdString();
    }
    // The file is still there under its own name, so the move did not take it away and the refused
    // requests created nothing.
    EXPECT_EQ(everythingUnder(folders.documents), QStringList {"short.mp4"});
}
