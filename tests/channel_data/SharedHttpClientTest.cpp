/*
 * Checks the shared HTTP client against a loopback server in the same process, so that both what
 * was sent and what was reported can be compared. The usual course is to register routes, pass the
 * two callbacks of an Outcome to getPath(), wait in settle(), and then read the Outcome together
 * with the server's recorded requests. Errors are told apart by kind: Status for an unwanted
 * status code, Network for a transfer that broke off or was cut short, Refused for an address or
 * method that must not be used. The client is one shared instance, so what a test sets on it lasts
 * until it is set again.
 */
#include "HeaderString.h"
#include "Log.h"
#include "LoopbackHttpServer.h"
#include "MainQueue.h"
#include "Settings.h"
#include "SharedHttpClient.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSslServer>
#include <QSslKey>
#include <QSslCertificate>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace {

// What came back for one request; counts every callback so a second one shows.
struct Outcome
{
    int successes = 0;
    int failures = 0;
    // Starts true and is and-ed with the thread check of each callback, so a single callback on
    // another thread leaves it false for good.
    bool onMainThread = true;
    QByteArray body;
    // Filled by success and failure alike, so the status code and addresses can also be checked
    // for a request that failed.
    HttpRequestOperation operation;
    HttpError error;

    // The callback keeps a pointer to this Outcome. The Outcome must therefore stay alive and in
    // place until the answer has come; a copy would not receive anything.
    SharedHttpClient::Success success()
    {
        return [this](const HttpRequestOperation &op, const QByteArray &bytes) {
            ++successes;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            operation = op;
            body = bytes;
        };
    }
    // Leaves body untouched, so after a failure alone it is still empty.
    SharedHttpClient::Failure failure()
    {
        return [this](const HttpRequestOperation &op, const HttpError &e) {
            ++failures;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            operation = op;
            error = e;
        };
    }
    bool done() const { return successes + failures > 0; }
    // Waits for the callback, then a little longer so that a second callback would show.
    bool settle()
    {
        const bool arrived = TestSupport::waitUntil([this] { return done(); });
        // The condition never holds, so this wait lasts for its whole limit of 100.
        TestSupport::waitUntil([] { return false; }, 100);
        // False when nothing arrived and also when more than one callback came. True says only
        // that there was exactly one answer, so tests still check whether it was a success or a
        // failure.
        return arrived && successes + failures == 1;
    }
};

SharedHttpClient &client()
{
    return SharedHttpClient::sharedClient();
}

} // namespace

// An absent and an empty User-Agent must both give the fixed one, and a pair with an empty name
// must not disturb the others. In the last case the value "Mine==x" has to arrive as "Mine", and
// the piece without "==" must do no harm to the pairs before it.
TEST(SharedHttpClient, SendsTheHeaderDictionaryAndTheFixedUserAgentOtherwise)
{
    LoopbackHttpServer server;
    server.route("GET", "/h", {});
    struct Case
    {
        QVariantMap header;
        QByteArray userAgent;
    };
    const Case cases[] = {
        {{{"User-Agent", "Box/1"}, {"X-Token", "t1"}}, "Box/1"},
        {{{"User-Agent", ""}}, SharedHttpClient::fixedUserAgent().toUtf8()},
        {{}, SharedHttpClient::fixedUserAgent().toUtf8()},
        {{{"", "skipped"}, {"X-Token", "t2"}}, SharedHttpClient::fixedUserAgent().toUtf8()},
        {HeaderString::dictionary("X-Token==t3||User-Agent==Mine==x||broken"), "Mine"},
    };
    for (const Case &c : cases) {
        Outcome outcome;
        client().getPath(server.url("/h"), {}, c.header, outcome.success(), outcome.failure());
        ASSERT_TRUE(outcome.settle());
        ASSERT_EQ(outcome.successes, 1);
        // One server serves all the cases, so its request list grows; the newest entry belongs to
        // this case because settle() has already seen the answer.
        const LoopbackHttpServer::Request &sent = server.requests().last();
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.header("User-Agent"), c.userAgent);
        // Where a case has no X-Token, the map yields an invalid QVariant whose text is empty, so
        // the comparison then expects an empty header value.
        EXPECT_EQ(sent.header("X-Token"), c.header.value("X-Token").toString().toUtf8());
        EXPECT_FALSE(sent.hasHeader("Referer"));
        EXPECT_TRUE(outcome.onMainThread);
    }
}

TEST(SharedHttpClient, PlainGetSendsTheGuideSiteRefererOnlyToTheGuideSite)
{
    // The text "guide-site" occurs in the path of the first route and not in the loopback host, so
    // the match has to look at more than the host part of the address. The Referer sent is the
    // GuideSiteHome value unchanged.
    Settings::set("GuideSiteHost", "guide-site");
    Settings::set("GuideSiteHome", "http://guide.example/");
    LoopbackHttpServer server;
    server.route("GET", "/guide-site/list", {});
    server.route("GET", "/other", {});

    Outcome toGuide, toOther, withHeader;
    client().getPath(server.url("/guide-site/list"), {}, toGuide.success(), toGuide.failure());
    ASSERT_TRUE(toGuide.settle());
    EXPECT_EQ(server.requests().last().header("Referer"), "http://guide.example/");
    EXPECT_EQ(server.requests().last().header("User-Agent"), SharedHttpClient::fixedUserAgent().toUtf8());

    client().getPath(server.url("/other"), {}, toOther.success(), toOther.failure());
    ASSERT_TRUE(toOther.settle());
    EXPECT_FALSE(server.requests().last().hasHeader("Referer"));

    // The rule belongs to the plain GET; header requests send what their dictionary says.
    client().getPath(server.url("/guide-site/list"), {}, QVariantMap{}, withHeader.success(), withHeader.failure());
    ASSERT_TRUE(withHeader.settle());
    EXPECT_FALSE(server.requests().last().hasHeader("Referer"));
}

// A 304 counts as a failure like 404 and 500, since it brings no content of its own. The status
// code must reach the caller in both outcomes, through the operation.
TEST(SharedHttpClient, Only2xxRepliesSucceed)
{
    LoopbackHttpServer server;
    server.route("GET", "/ok", {.status = 200, .body = "hello"});
    server.route("GET", "/created", {.status = 201, .body = "made"});
    server.route("GET", "/missing", {.status = 404, .body = "no"});
    server.route("GET", "/broken", {.status = 500});
    server.route("GET", "/unmodified", {.status = 304});

    struct Case
    {
        const char *path;
        bool succeeds;
        int status;
    };
    for (const Case &c : {Case{"/ok", true, 200}, Case{"/created", true, 201}, Case{"/missing", false, 404},
                          Case{"/broken", false, 500}, Case{"/unmodified", false, 304}}) {
        Outcome outcome;
        client().getPath(server.url(c.path), {}, QVariantMap{}, outcome.success(), outcome.failure());
        ASSERT_TRUE(outcome.settle()) << c.path;
        EXPECT_EQ(outcome.successes, c.succeeds ? 1 : 0) << c.path;
        EXPECT_EQ(outcome.operation.statusCode, c.status) << c.path;
        if (!c.succeeds)
            EXPECT_EQ(outcome.error.kind, HttpError::Kind::Status) << c.path;
    }

    // Nobody listens on a closed port: a network failure, once.
    quint16 closedPort;
    {
        // The inner scope destroys the server as soon as its port is known. That gives a port
        // number that was free a moment ago and that no longer has a listener.
        LoopbackHttpServer gone;
        closedPort = gone.port();
    }
    Outcome refused;
    client().getPath(QString("http://127.0.0.1:%1/x").arg(closedPort), {}, refused.success(), refused.failure());
    ASSERT_TRUE(refused.settle());
    EXPECT_EQ(refused.failures, 1);
    EXPECT_EQ(refused.error.kind, HttpError::Kind::Network);
}

TEST(SharedHttpClient, PostsWithTheCallersMethodAndHeaders)
{
    LoopbackHttpServer server;
    // The route is registered without a query, yet it has to answer "/api?id=7". The query must
    // still appear in the recorded target.
    server.route("POST", "/api", {.body = "{\"url\":\"x\"}"});
    Outcome outcome;
    client().getPath(server.url("/api?id=7"), {}, HeaderString::dictionary("X-Device==abc"), "POST",
                     outcome.success(), outcome.failure());
    ASSERT_TRUE(outcome.settle());
    EXPECT_EQ(outcome.body, "{\"url\":\"x\"}");
    const LoopbackHttpServer::Request &sent = server.requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api?id=7");
    EXPECT_EQ(sent.header("X-Device"), "abc");
    EXPECT_EQ(sent.header("User-Agent"), SharedHttpClient::fixedUserAgent().toUtf8());

    // Parameters (none in the application's own calls) form a POST's body.
    Outcome withParameters;
    client().getPath(server.url("/api"), {{"a", "1 2"}}, {}, "POST", withParameters.success(), withParameters.failure());
    ASSERT_TRUE(withParameters.settle());
    // The space in "1 2" has to be sent as %20 and not as a plus sign.
    EXPECT_EQ(server.requests().last().body, "a=1%202");

    // An empty method falls back to GET. Routes are kept per method, so the GET route has to be
    // added beside the POST one.
    Outcome emptyMethod;
    server.route("GET", "/api", {});
    client().getPath(server.url("/api"), {}, {}, "", emptyMethod.success(), emptyMethod.failure());
    ASSERT_TRUE(emptyMethod.settle());
    EXPECT_EQ(server.requests().last().method, "GET");
}

TEST(SharedHttpClient, RefusesUnsafeAddressesHeadersAndMethodsWithoutSending)
{
    LoopbackHttpServer server;
    server.route("GET", "/x", {});
    const QString base = server.url("");
    struct Case
    {
        QString address;
        QVariantMap header;
        // The default lets the address cases leave the method out; the last three cases set it to
        // something that is not a plain method name.
        QString method = "GET";
    };
    // The first six addresses have a wrong scheme, no scheme, no content or no host. The next four
    // carry a space, a tab, a line break and the control character U+0085, which lies outside
    // ASCII and so escapes a check of ASCII controls alone. The last three have a good address, so
    // there the method alone must cause the refusal.
    const Case cases[] = {
        {"ftp://127.0.0.1/x", {}},
        {"file:///etc/passwd", {}},
        {QString("127.0.0.1:%1/x").arg(server.port()), {}},
        {"//127.0.0.1/x", {}},
        {"", {}},
        {"http:///x", {}},
        {base + "/x y", {}},
        {base + "/x\ty", {}},
        {base + "/x\r\nX-Injected: 1", {}},
        {base + "/x" + QChar(0x85), {}},
        {base + "/x", {}, "GET /y HTTP/1.1\r\n"},
        {base + "/x", {}, "GE T"},
        {base + "/x", {}, "GET\n"},
    };
    for (const Case &c : cases) {
        Outcome outcome;
        client().getPath(c.address, {}, c.header, c.method, outcome.success(), outcome.failure());
        // Checked before the event loop has had a chance to run. A refusal could be known at once,
        // but callers may rely on getPath() returning before either callback is called.
        EXPECT_FALSE(outcome.done()) << "callbacks always come later";
        ASSERT_TRUE(outcome.settle()) << qPrintable(c.address);
        EXPECT_EQ(outcome.failures, 1) << qPrintable(c.address);
        EXPECT_EQ(outcome.error.kind, HttpError::Kind::Refused) << qPrintable(c.address);
        EXPECT_TRUE(outcome.onMainThread);
    }
    // Looking once after the loop is enough, because the list keeps the requests of all cases.
    // Several cases point at this very server, so a request that slipped through would be recorded
    // here.
    EXPECT_TRUE(server.requests().isEmpty());

    Outcome plain;
    // The overload without a header map must apply the same address rule.
    client().getPath("ftp://127.0.0.1/x", {}, plain.success(), plain.failure());
    ASSERT_TRUE(plain.settle());
    EXPECT_EQ(plain.error.kind, HttpError::Kind::Refused);
}

// One broken pair of a mirror's header string must not cost the mirror: the pair is left out
// (and logged), the rest is sent, and nothing can be smuggled into the request.
TEST(SharedHttpClient, LeavesOutOnlyTheHeadersThatCannotBeSent)
{
    LoopbackHttpServer server;
    server.route("GET", "/x", {});
    // The pairs break in different places: a line break in the value, a line break in the name, a
    // NUL in the value, a space in the name and a colon in the name. The explicit length 3 keeps
    // the NUL and the "w" after it; without it the text would end at "v".
    const QVariantMap broken[] = {
        {{"X-A", "v\r\nX-Injected: 1"}},
        {{"X-A\n", "v"}},
        {{"X-A", QString::fromUtf8("v\0w", 3)}},
        {{"X A", "v"}},
        {{"X-A:", "v"}},
    };
    for (const QVariantMap &bad : broken) {
        QVariantMap header = bad;
        // A good pair beside the broken one shows that the remaining headers are still sent.
        header.insert("X-Token", "t");
        QStringList lines;
        Log::setSink([&](const QString &line) { lines << line; });
        Outcome outcome;
        client().getPath(server.url("/x"), {}, header, outcome.success(), outcome.failure());
        const bool settled = outcome.settle();
        // The sink refers to the local list of lines, so it is removed before the first ASSERT can
        // leave the function and before the list goes out of scope.
        Log::setSink({});
        const QString name = bad.firstKey();
        ASSERT_TRUE(settled) << name.toStdString();
        EXPECT_EQ(outcome.successes, 1) << name.toStdString();
        const LoopbackHttpServer::Request &sent = server.requests().last();
        EXPECT_EQ(sent.header("X-Token"), "t");
        // If the line break in the first value were written out as it is, the text after it would
        // arrive as a header named X-Injected.
        EXPECT_FALSE(sent.hasHeader("X-Injected"));
        EXPECT_FALSE(sent.hasHeader("X-A"));
        // One line for each dropped pair, which also means that an ordinary request writes nothing
        // to the log.
        EXPECT_EQ(lines.size(), 1) << name.toStdString();
    }

    // A hand-formatted header string keeps every pair.
    Outcome formatted;
    // White space around names and values has to go: "\n  User-Agent" becomes "User-Agent" and
    // "Box/1 " becomes "Box/1". The piece after the last "||" is only a line break and must not
    // count as a pair.
    client().getPath(server.url("/x"), {}, HeaderString::dictionary("X-Token==t||\n  User-Agent==Box/1 ||\r\n"),
                     formatted.success(), formatted.failure());
    ASSERT_TRUE(formatted.settle());
    EXPECT_EQ(server.requests().last().header("X-Token"), "t");
    EXPECT_EQ(server.requests().last().header("User-Agent"), "Box/1");
}

// The target of a redirect has to pass the same scheme rule as an address given by the caller, so
// file and ftp targets end as Refused and not as a network error.
TEST(SharedHttpClient, FollowsWebRedirectsAndRefusesOthers)
{
    LoopbackHttpServer server;
    server.route("GET", "/new", {.body = "moved here"});
    server.redirect("GET", "/old", server.url("/new"), 301);
    // A target without scheme and host is resolved against the address that was asked, so it ends
    // at the same page as "/old".
    server.redirect("GET", "/relative", "/new");
    server.redirect("GET", "/to-file", "file:///etc/passwd");
    server.redirect("GET", "/to-ftp", "ftp://127.0.0.1/x");

    for (const char *path : {"/old", "/relative"}) {
        Outcome outcome;
        client().getPath(server.url(path), {}, outcome.success(), outcome.failure());
        ASSERT_TRUE(outcome.settle()) << path;
        EXPECT_EQ(outcome.body, "moved here") << path;
        // finalUrl is where the reply came from, while url stays the address of the original
        // request.
        EXPECT_EQ(outcome.operation.finalUrl, QUrl(server.url("/new"))) << path;
        EXPECT_EQ(outcome.operation.url, QUrl(server.url(path))) << path;
    }
    for (const char *path : {"/to-file", "/to-ftp"}) {
        Outcome outcome;
        client().getPath(server.url(path), {}, outcome.success(), outcome.failure());
        ASSERT_TRUE(outcome.settle()) << path;
        EXPECT_EQ(outcome.failures, 1) << path;
        EXPECT_EQ(outcome.error.kind, HttpError::Kind::Refused) << path;
    }
}

TEST(SharedHttpClient, DecodesCompressedRepliesAlsoWhenTheCallerAsksForAnEncoding)
{
    LoopbackHttpServer server;
    const QByteArray text = QByteArray("<channels>").repeated(200);
    server.route("GET", "/list.xml", {.body = text, .gzip = true});
    // Qt unpacks a reply by itself only while it chooses Accept-Encoding on its own; a caller's
    // value turns that off. The two passes therefore cover Qt's decoding and the client's own, and
    // both must give the same 2000 bytes.
    for (const QVariantMap &header : {QVariantMap{}, QVariantMap{{"Accept-Encoding", "gzip, deflate"}}}) {
        Outcome outcome;
        client().getPath(server.url("/list.xml"), {}, header, outcome.success(), outcome.failure());
        ASSERT_TRUE(outcome.settle());
        EXPECT_EQ(outcome.body, text);
    }
}

// A small reply that inflates a thousandfold is refused whoever decodes it; a header string
// asking for an encoding must not lift the guard the library keeps on its own decoding.
TEST(SharedHttpClient, ADecompressionBombFailsAlsoWhenTheCallerAsksForAnEncoding)
{
    LoopbackHttpServer server;
    // 64 MiB of zeros shrink to a tiny transfer, so the size on the wire gives no warning and the
    // guard has to act while decoding.
    server.route("GET", "/bomb", {.body = QByteArray(64 * 1024 * 1024, '\0'), .gzip = true});
    for (const QVariantMap &header : {QVariantMap{}, QVariantMap{{"Accept-Encoding", "gzip"}}}) {
        Outcome outcome;
        client().getPath(server.url("/bomb"), {}, header, outcome.success(), outcome.failure());
        ASSERT_TRUE(outcome.settle());
        EXPECT_EQ(outcome.failures, 1) << header.value("Accept-Encoding").toString().toStdString();
        EXPECT_EQ(outcome.error.kind, HttpError::Kind::Network);
    }
}

TEST(SharedHttpClient, KeepsCookiesAndIgnoresCaches)
{
    LoopbackHttpServer server;
    // The max-age would allow a cache to answer the second request for an hour. Two requests seen
    // by the server show that no cache was asked.
    server.route("GET", "/login", {.headers = {{"Set-Cookie", "session=abc; Path=/"}, {"Cache-Control", "max-age=3600"}}});
    for (int i = 0; i < 2; ++i) {
        Outcome outcome;
        client().getPath(server.url("/login"), {}, outcome.success(), outcome.failure());
        ASSERT_TRUE(outcome.settle());
    }
    ASSERT_EQ(server.requestCount("/login"), 2);
    // Cookies are not bound to a port and the client is shared, so this holds as long as no
    // earlier request has left a cookie for the loopback host.
    EXPECT_FALSE(server.requests()[0].hasHeader("Cookie"));
    // Only the name and value go back to the server; the Path attribute is not sent.
    EXPECT_EQ(server.requests()[1].header("Cookie"), "session=abc");
}

TEST(SharedHttpClient, ATransferThatStallsFailsOnce)
{
    LoopbackHttpServer server;
    server.route("GET", "/stall", {.body = "late", .delayMs = 2000});
    client().setTransferTimeout(200);
    Outcome outcome;
    client().getPath(server.url("/stall"), {}, outcome.success(), outcome.failure());
    // The limit of 1500 ends before the server answers at 2000 ms, so a callback seen here can
    // only come from the 200 ms transfer timeout.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return outcome.done(); }, 1500));
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.error.kind, HttpError::Kind::Network);
    // Waits until the late answer has gone out, since that is the moment when a second callback
    // could wrongly arrive.
    TestSupport::waitUntil([&] { return server.answeredCount() == 1; }, 3000);
    TestSupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(outcome.successes + outcome.failures, 1);
    // The client is shared with the other tests, which would otherwise fail on replies slower than
    // 200 ms.
    client().setTransferTimeout(60000);
}

// A mirror that announces or sends more than the limit fails at once instead of being held in
// memory; a reply of exactly the limit still arrives.
TEST(SharedHttpClient, RepliesLargerThanTheLimitFail)
{
    Settings::set("HttpReplyLimitBytes", "100000");
    // Runs on every way out of the test, also when an ASSERT returns early, so the small limit
    // does not reach other tests.
    const auto restore = qScopeGuard([] { Settings::set("HttpReplyLimitBytes", ""); });
    LoopbackHttpServer server;
    // Only four bytes are sent, so this must fail by the announced length before much of the body
    // has arrived.
    server.route("GET", "/announced", {.body = "<tv>", .announcedLength = 2'000'000'000});
    server.route("GET", "/sent", {.body = QByteArray(100001, 'x')});
    // The compressed transfer is far below the limit, so the limit has to count decoded bytes. It
    // is asked with and without the caller's Accept-Encoding to cover both ways of decoding.
    server.route("GET", "/inflated", {.body = QByteArray(100001, 'x'), .gzip = true});
    server.route("GET", "/fits", {.body = QByteArray(100000, 'x')});
    struct Case
    {
        const char *path;
        QVariantMap header;
        bool succeeds;
    };
    const Case cases[] = {
        {"/announced", {}, false},
        {"/sent", {}, false},
        {"/inflated", {}, false},
        {"/inflated", {{"Accept-Encoding", "gzip"}}, false},
        {"/fits", {}, true},
    };
    for (const Case &c : cases) {
        Outcome outcome;
        client().getPath(server.url(c.path), {}, c.header, outcome.success(), outcome.failure());
        ASSERT_TRUE(outcome.settle()) << c.path;
        EXPECT_EQ(outcome.successes, c.succeeds ? 1 : 0) << c.path;
        if (!c.succeeds) {
            EXPECT_EQ(outcome.error.kind, HttpError::Kind::Network) << c.path;
            // The text has to name the limit, which tells this failure from others of kind
            // Network.
            EXPECT_TRUE(outcome.error.description.contains("100000")) << outcome.error.description.toStdString();
        }
    }
}

// A mirror trickling one byte at a time never stalls long enough for the transfer timeout, so
// only an overall deadline lets the caller move on.
TEST(SharedHttpClient, ARequestNotDoneByTheDeadlineFailsOnce)
{
    VirtualTimeScope virtualTime;
    Settings::set("HttpDeadlineSeconds", "120");
    LoopbackHttpServer server;
    // 1000 bytes at 20 ms each take about 20 s of real time, so the body cannot complete while the
    // test runs.
    server.route("GET", "/trickle", {.body = QByteArray(1000, 'x'), .trickleMs = 20});
    Outcome outcome;
    client().getPath(server.url("/trickle"), {}, outcome.success(), outcome.failure());
    // The reply must be under way before the virtual clock moves; otherwise the deadline could
    // strike a request that has not reached the server.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.answeredCount() == 1; }));
    // 119 s pass without an answer and one more reaches the deadline of 120 s, which pins the
    // limit to the second.
    MainQueue::advance(119);
    EXPECT_FALSE(outcome.done());
    MainQueue::advance(1);
    ASSERT_TRUE(outcome.settle());
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.error.kind, HttpError::Kind::Network);
    EXPECT_TRUE(outcome.error.description.contains("120 s")) << outcome.error.description.toStdString();

    // A request that finished in time leaves nothing behind to fire later.
    server.route("GET", "/quick", {.body = "q"});
    Outcome quick;
    client().getPath(server.url("/quick"), {}, quick.success(), quick.failure());
    ASSERT_TRUE(quick.settle());
    // A finished request must take its deadline off the queue. An entry left behind would fire
    // when the clock moves on.
    EXPECT_EQ(MainQueue::pendingCount(), 0);
}

TEST(SharedHttpClient, CallbacksRunOnTheMainThreadForRequestsMadeElsewhere)
{
    LoopbackHttpServer server;
    server.route("GET", "/w", {.body = "w"});
    Outcome outcome;
    std::thread worker([&] { client().getPath(server.url("/w"), {}, QVariantMap{}, outcome.success(), outcome.failure()); });
    // The main thread stands still in join(), so getPath() must return without waiting for it, and
    // no callback can run before settle(). That also keeps the Outcome from being touched by two
    // threads at once.
    worker.join();
    ASSERT_TRUE(outcome.settle());
    EXPECT_EQ(outcome.body, "w");
    EXPECT_TRUE(outcome.onMainThread);
}

TEST(SharedHttpClient, RefusesAnUntrustedCertificate)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    // A self-signed certificate made once per build; the client must not trust it.
    const QString dir = QString(LIVETV_TEST_BUILD_DIR) + "/tls";
    // One openssl call writes the key and the certificate, so they match. Later runs reuse the
    // pair for as long as the certificate exists.
    if (!QFile::exists(dir + "/cert.pem")) {
        QDir().mkpath(dir);
        ASSERT_EQ(QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                                                "-subj", "/CN=127.0.0.1", "-keyout", dir + "/key.pem",
                                                "-out", dir + "/cert.pem"}), 0);
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(TestSupport::readFile(dir + "/cert.pem")));
    tls.setPrivateKey(QSslKey(TestSupport::readFile(dir + "/key.pem"), QSsl::Rsa));
    QSslServer server;
    server.setSslConfiguration(tls);
    bool handshakeStarted = false;
    // Shows that the connection got as far as TLS. Without it, a failure to connect at all would
    // look like a rejected certificate.
    QObject::connect(&server, &QSslServer::startedEncryptionHandshake, [&] { handshakeStarted = true; });
    // Port 0 lets the system choose a free port, which is read back for the address below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    Outcome outcome;
    client().getPath(QString("https://127.0.0.1:%1/x").arg(server.serverPort()), {}, outcome.success(), outcome.failure());
    ASSERT_TRUE(outcome.settle());
    EXPECT_TRUE(handshakeStarted);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.error.kind, HttpError::Kind::Network);
}
