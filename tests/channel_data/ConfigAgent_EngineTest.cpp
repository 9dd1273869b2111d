/*
 * Checks how ConfigAgent_Engine builds its mirror list and how it fetches, caches and holds the
 * engine document. The list tests call mirrorsFrom() or read the singleton after filling the
 * ConfigAgent fields; the download tests run the singleton against a loopback server and look at
 * the requests, the held data, the mirror index and the cache file. The singleton builds its
 * mirror list once, from Settings, the ConfigAgent fields and a draw, so a test must set these
 * before the first getInstance() call and needs a singleton that no earlier test has built.
 */
#include "ConfigAgent.h"
#include "ConfigAgent_Engine.h"
#include "FilePathHelper.h"
#include "LoopbackHttpServer.h"
#include "Log.h"
#include "RateString.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

QString cachePath(const QString &name)
{
    return FilePathHelper::getInstance().getAPPCachePath() + "/" + name;
}

// The version goes into the attribute as given, so an empty argument yields an empty attribute,
// not a missing one: the download tests accept the first and refuse the second.
QByteArray engineDocument(const QByteArray &version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DiruEngineConfig version=\"" + version
        + "\"><VideoUrlConverts/></DiruEngineConfig>\n";
}

QString versionOf(const QVariantMap &root)
{
    return root.value("Attribute").toMap().value("version").toString();
}

// Draws are fixed per test; the default one keeps the list as built.
struct FixedDraw
{
    // The source stays installed until the destructor puts an empty one back. Create the object
    // before the list is built, since the draw is used there.
    explicit FixedDraw(int draw) { RateStringDraw::setDrawSource([draw] { return draw; }); }
    ~FixedDraw() { RateStringDraw::setDrawSource({}); }
};

// Points the eight built-in mirrors at the loopback server ("/e1" .. "/e8") and makes the
// singleton with them. ConfigAgent comes first: its first use drops a cached channel list.
class EngineDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int n = 1; n <= 8; ++n)
            Settings::set(QString("E%1").arg(n), server.url(QString("/e%1").arg(n)));
        ConfigAgent::getInstance();
        // The sink writes into this fixture, so TearDown removes it before the fixture goes away.
        Log::setSink([this](const QString &line) { logged << line; });
    }
    void TearDown() override { Log::setSink({}); }

    // The list is built on the first call, under a draw of 0 that leaves /e1 in front; on later
    // calls the draw has no effect. Tests that check the index or the request order rely on this.
    ConfigAgent_Engine &engine()
    {
        FixedDraw first(0);
        return ConfigAgent_Engine::getInstance();
    }
    void storeChannelList() { TestSupport::writeFile(cachePath("channelslist.xml"), "<list/>"); }
    bool walkEnded()
    {
        return TestSupport::waitUntil([this] { return !engine().isDownloading(); });
    }

    LoopbackHttpServer server;
    QStringList logged;
};

} // namespace

// The draw is compared with the running sums of the rate string: with 70,10,10,10 a draw of 75 is
// past 70 but below 80, so entry 1 is chosen and moved to the front while the others keep their
// order.
TEST(EngineMirrors, ListOrderFromTheChannelListAndTheDraw)
{
    // With no address in the channel list the eight built-in mirrors are used; otherwise E1, E3
    // and E2 follow the listed ones, in that order.
    for (int n = 1; n <= 8; ++n)
        Settings::set(QString("E%1").arg(n), QString("http://127.0.0.1:1/E%1").arg(n));
    const QString e1 = "http://127.0.0.1:1/E1", e2 = "http://127.0.0.1:1/E2", e3 = "http://127.0.0.1:1/E3";
    const QString a = "http://127.0.0.1:1/a", b = "http://127.0.0.1:1/b";
    struct Case
    {
        const char *name;
        QString urls, headers, rate;
        int draw;
        QStringList expected;
        QVariantList expectedHeaders; // checked when not empty
    };
    QStringList builtIn;
    for (int n = 1; n <= 8; ++n)
        builtIn << QString("http://127.0.0.1:1/E%1").arg(n);
    QStringList secondFirst = builtIn;
    secondFirst.move(1, 0);
    const QVariantMap none;
    // In the fifth case the twelfth share takes the draw, index 11 in a list of four, so nothing
    // moves. In the header cases 60 falls in the second half of 50,50 and brings b forward
    // together with its header dictionary.
    const Case cases[] = {
        {"built-in list", "", "", "70,10,10,10", 0, builtIn, {}},
        {"built-in list, mirror 1 drawn", "", "", "70,10,10,10", 75, secondFirst, {}},
        {"two addresses, then E1 E3 E2", a + "##" + b, "", "100", 0, {a, b, e1, e3, e2}, {}},
        {"an address already in the list is not added again", a + "##" + e3, "", "100", 0, {a, e3, e1, e2}, {}},
        {"a draw beyond the list changes nothing", a, "", "0,0,0,0,0,0,0,0,0,0,0,100", 50, {a, e1, e3, e2}, {}},
        {"mirror and header move together", a + "##" + b, "X-Key==one##X-Key==two", "50,50", 60,
         {b, a, e1, e3, e2},
         {QVariantMap{{"X-Key", "two"}}, QVariantMap{{"X-Key", "one"}}, none, none, none}},
        {"a missing header string pairs an empty dictionary with its mirror", a + "##" + b, "X-Key==one",
         "50,50", 60, {b, a, e1, e3, e2}, {none, QVariantMap{{"X-Key", "one"}}, none, none, none}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixedDraw draw(c.draw);
        const MirrorList mirrors = ConfigAgent_Engine::mirrorsFrom(c.urls, c.headers, false, c.rate);
        EXPECT_EQ(mirrors.addresses(), c.expected);
        // Addresses and headers are parallel lists matched by index; different sizes would pair a
        // mirror with another one's headers.
        ASSERT_EQ(mirrors.headers().size(), mirrors.addresses().size());
        if (!c.expectedHeaders.isEmpty())
            EXPECT_EQ(mirrors.headers(), c.expectedHeaders);
    }
}

TEST(EngineMirrors, EncryptedTextsAreDecryptedUnderTheConvention)
{
    Settings::set("E1", "http://127.0.0.1:1/E1");
    Settings::set("E2", "http://127.0.0.1:1/E2");
    Settings::set("E3", "http://127.0.0.1:1/E3");
    FixedDraw draw(0);
    // The separator and the escaped ampersand are inside the encrypted text, so splitting and
    // unescaping have to follow decryption.
    const QString plain = "http://127.0.0.1:1/a?x=1&amp;y=2##http://127.0.0.1:1/b";
    const MirrorList mirrors = ConfigAgent_Engine::mirrorsFrom(
        TestSupport::encryptedChannelText(plain.toUtf8()), TestSupport::encryptedChannelText("X-Key==a-secret-token-of-some-length"), true, "100");
    EXPECT_EQ(mirrors.addresses(), (QStringList{"http://127.0.0.1:1/a?x=1&y=2", "http://127.0.0.1:1/b",
                                              "http://127.0.0.1:1/E1", "http://127.0.0.1:1/E3",
                                              "http://127.0.0.1:1/E2"}));
    EXPECT_EQ(mirrors.headers().value(0).toMap(), (QVariantMap{{"X-Key", "a-secret-token-of-some-length"}}));

    // With the convention off the same text is an address as it stands.
    const MirrorList plainMirrors =
        ConfigAgent_Engine::mirrorsFrom("http://127.0.0.1:1/a", "", true, "100");
    // The encryption flag is true in this call as well: a text that already is a plain address
    // comes through unchanged.
    EXPECT_EQ(plainMirrors.addresses().value(0), "http://127.0.0.1:1/a");
}

TEST(EngineMirrors, GetInstanceReadsTheChannelListFields)
{
    ConfigAgent &config = ConfigAgent::getInstance();
    config.configEngineURL = "http://127.0.0.1:1/only";
    config.configEngineURL_header = "X-Key==only";
    config.useConfigRate = "100";
    Settings::set("E1", "http://127.0.0.1:1/E1");
    Settings::set("E2", "http://127.0.0.1:1/E2");
    Settings::set("E3", "http://127.0.0.1:1/E3");
    ConfigAgent_Engine &engine = ConfigAgent_Engine::getInstance();
    EXPECT_EQ(engine.apiURLArray(), (QStringList{"http://127.0.0.1:1/only", "http://127.0.0.1:1/E1",
                                                 "http://127.0.0.1:1/E3", "http://127.0.0.1:1/E2"}));
    EXPECT_EQ(engine.apiURLArray_header().value(0).toMap(), (QVariantMap{{"X-Key", "only"}}));
    EXPECT_EQ(engine.indexapi(), 0);
    // Built once per run.
    config.configEngineURL = "http://127.0.0.1:1/later";
    EXPECT_EQ(ConfigAgent_Engine::getInstance().apiURLArray().value(0), "http://127.0.0.1:1/only");
}

TEST_F(EngineDownload, TheCacheFileIsUsedBeforeTheNetwork)
{
    TestSupport::writeFile(cachePath("DiruEngineConfig.xml"), engineDocument("7"));
    storeChannelList();
    const std::optional<QVariantMap> root = engine().getCacheConfigurationData();
    ASSERT_TRUE(root);
    EXPECT_EQ(versionOf(*root), "7");
    EXPECT_FALSE(engine().isDownloading());
    // The condition never holds, so the wait runs its full time and gives a stray request the
    // chance to reach the server.
    TestSupport::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(EngineDownload, WithoutCacheFileOrChannelListNothingIsFetched)
{
    EXPECT_FALSE(engine().getCacheConfigurationData());
    EXPECT_FALSE(engine().isDownloading());
    TestSupport::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(EngineDownload, AnUnreadableCacheFileGivesNothingAndIsReadAgainLater)
{
    // The element is never closed, so the parse fails. The failure is not remembered: the next
    // call reads the file again and finds version 2.
    TestSupport::writeFile(cachePath("DiruEngineConfig.xml"), "<DiruEngineConfig version=\"1\">");
    EXPECT_FALSE(engine().getCacheConfigurationData());
    TestSupport::writeFile(cachePath("DiruEngineConfig.xml"), engineDocument("2"));
    ASSERT_TRUE(engine().getCacheConfigurationData());
    EXPECT_EQ(versionOf(engine().data()), "2");
}

TEST_F(EngineDownload, WithoutCacheFileAStoredChannelListStartsADownload)
{
    const QByteArray reply = engineDocument("5");
    server.route("GET", "/e1", {.body = reply});
    storeChannelList();
    EXPECT_FALSE(engine().getCacheConfigurationData());
    ASSERT_TRUE(walkEnded());
    ASSERT_TRUE(engine().hasData());
    EXPECT_EQ(versionOf(*engine().getCacheConfigurationData()), "5");
    EXPECT_EQ(TestSupport::readFile(cachePath("DiruEngineConfig.xml")), reply);
    // Still one request: once data is held, getCacheConfigurationData() does not start another
    // download.
    EXPECT_EQ(server.requestCount("/e1"), 1);
}

TEST_F(EngineDownload, OnlyAnotherVersionReplacesTheHeldDocumentAndTheCacheFile)
{
    const QByteArray cached = engineDocument("3");
    struct Case
    {
        QByteArray replyVersion;
        bool replaced;
    };
    // The comparison is for difference, not for order: against a held 3, both 4 and the lower 2
    // replace the document, and so does an empty version.
    for (const Case &c : {Case{"3", false}, Case{"4", true}, Case{"", true}, Case{"2", true}}) {
        SCOPED_TRACE(c.replyVersion.toStdString());
        TestSupport::writeFile(cachePath("DiruEngineConfig.xml"), cached);
        // Dropping the held document makes the next call read the freshly written cache file, and
        // index 0 makes the walk start at /e1 again; without both, a case would see the state left
        // by the one before.
        engine().setData(std::nullopt);
        engine().setIndexapi(0);
        ASSERT_EQ(versionOf(*engine().getCacheConfigurationData()), "3");
        // Extra bytes outside the element show that the file is the reply itself, not a rewrite.
        const QByteArray reply = engineDocument(c.replyVersion) + "<!-- mirror one -->\n";
        server.route("GET", "/e1", {.body = reply});
        engine().pushConfigfile();
        ASSERT_TRUE(walkEnded());
        EXPECT_EQ(versionOf(engine().data()), c.replaced ? QString(c.replyVersion) : "3");
        EXPECT_EQ(TestSupport::readFile(cachePath("DiruEngineConfig.xml")), c.replaced ? reply : cached);
        // A reply with the held version also ends the walk: the index stays on /e1 instead of
        // moving to the next mirror.
        EXPECT_EQ(engine().indexapi(), 0);
    }
    // The write leaves no temporary file behind.
    EXPECT_EQ(QDir(FilePathHelper::getInstance().getAPPCachePath()).entryList(QDir::Files),
              QStringList{"DiruEngineConfig.xml"});
}

TEST_F(EngineDownload, TheCacheHoldsTheDecodedReplyBytes)
{
    const QByteArray reply = engineDocument("9");
    server.route("GET", "/e1", {.body = reply, .gzip = true});
    engine().pushConfigfile();
    ASSERT_TRUE(walkEnded());
    EXPECT_EQ(TestSupport::readFile(cachePath("DiruEngineConfig.xml")), reply);
}

TEST_F(EngineDownload, FailuresAndForeignRepliesWalkOnToTheNextMirror)
{
    server.route("GET", "/e1", {.status = 500});
    server.route("GET", "/e2", {.body = "<html><body>not here</body></html>"});
    server.route("GET", "/e3", {.body = "<DiruEngineConfig/>"}); // no version: not ours
    server.route("GET", "/e4", {.body = engineDocument("12")});
    engine().pushConfigfile();
    ASSERT_TRUE(walkEnded());
    // The index counts from 0, so 3 is /e4, the mirror that answered; it advanced once for each of
    // the three refusals.
    EXPECT_EQ(engine().indexapi(), 3);
    EXPECT_EQ(versionOf(engine().data()), "12");
    EXPECT_EQ(server.requestCount("/e5"), 0);
}

TEST_F(EngineDownload, AUsedUpListEndsSilentlyAndStaysUsedUp)
{
    engine().pushConfigfile(); // every mirror answers 404
    ASSERT_TRUE(walkEnded());
    // Index 8 is one past the last mirror. It is not reset, so the second pushConfigfile() finds
    // no mirror to ask and ends without a request.
    EXPECT_EQ(engine().indexapi(), 8);
    EXPECT_FALSE(engine().hasData());
    EXPECT_EQ(server.requests().size(), 8);
    engine().pushConfigfile();
    EXPECT_FALSE(engine().isDownloading());
    TestSupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(server.requests().size(), 8);
    EXPECT_FALSE(QFile::exists(cachePath("DiruEngineConfig.xml")));
}

TEST_F(EngineDownload, AtMostOneDownloadIsInFlight)
{
    // The delay keeps the first request open while two more triggers arrive: a second
    // pushConfigfile() and a cache read that, with a channel list stored and no cache file, would
    // start a download itself.
    server.route("GET", "/e1", {.body = engineDocument("1"), .delayMs = 200});
    storeChannelList();
    engine().pushConfigfile();
    engine().pushConfigfile();
    EXPECT_FALSE(engine().getCacheConfigurationData());
    ASSERT_TRUE(walkEnded());
    // A second download might begin after the first has ended, so the count is taken after a
    // further wait.
    TestSupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(versionOf(engine().data()), "1");
}

TEST_F(EngineDownload, AFailedCacheWriteIsLoggedAndTheDocumentStillHeld)
{
    // A folder in the file's place makes the write fail.
    QDir().mkpath(cachePath("DiruEngineConfig.xml"));
    server.route("GET", "/e1", {.body = engineDocument("6")});
    engine().pushConfigfile();
    ASSERT_TRUE(walkEnded());
    // The failed write costs just the file: the walk ends and version 6 is held in memory.
    EXPECT_TRUE(logged.contains("save config error"));
    EXPECT_EQ(versionOf(engine().data()), "6");
}

TEST(EngineHeaders, EachMirrorGetsOnlyItsOwnHeaderString)
{
    LoopbackHttpServer server;
    for (int n = 1; n <= 3; ++n)
        Settings::set(QString("E%1").arg(n), server.url(QString("/e%1").arg(n)));
    server.route("GET", "/a", {.status = 404});
    server.route("GET", "/b", {.status = 404});
    ConfigAgent &config = ConfigAgent::getInstance();
    config.configEngineURL = server.url("/a") + "##" + server.url("/b");
    config.configEngineURL_header = "X-Key==for-a##X-Key==for-b";
    config.useConfigRate = "50,50";
    // 70 falls in the second share of 50,50, so /b moves to the front and the order becomes /b,
    // /a, /e1, /e3, /e2.
    FixedDraw second(70);
    ConfigAgent_Engine &engine = ConfigAgent_Engine::getInstance();
    ASSERT_EQ(engine.apiURLArray().value(0), server.url("/b"));
    engine.pushConfigfile();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !engine.isDownloading(); }));
    ASSERT_EQ(server.requests().size(), 5);
    ASSERT_EQ(server.requests()[0].path, "/b");
    EXPECT_EQ(server.requests()[0].header("X-Key"), "for-b");
    ASSERT_EQ(server.requests()[1].path, "/a");
    EXPECT_EQ(server.requests()[1].header("X-Key"), "for-a");
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(server.requests()[i].hasHeader("X-Key"));
}
