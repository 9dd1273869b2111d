/*
 * Checks a walk over the channel-list mirrors, from building the list to storing the document.
 * ConfigFileHelper::create() fixes the mirror order from the ConfigAgent fields, Settings and a
 * draw; getInfoWithBlock() then asks one mirror after another and reports document, stored flag
 * and error once, on the main thread. The tests run this against a loopback server and read the
 * result from the block, the requests, the log, the cache file and UserDefaults. ConfigAgent is
 * shared state: its fields have to be set before create(), and a stored version affects later
 * walks in the same test.
 */
#include "ChannelListFixtures.h"
#include "ConfigAgent.h"
#include "ConfigFileHelper.h"
#include "GetCacheIP.h"
#include "LoopbackHttpServer.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "RateString.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextRules.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <QFile>
#include <gtest/gtest.h>

using namespace ChannelListFixtures;

namespace {

const char *const kBuiltIn[] = {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"};

// What one walk reported; counts calls so that a second one shows.
struct WalkOutcome
{
    int calls = 0;
    bool onMainThread = true;
    std::optional<QVariantMap> document;
    bool stored = false;
    std::optional<HttpError> error;

    // The block keeps a pointer to this object, so the outcome has to stay in place until the walk
    // has reported.
    ConfigFileHelper::Callback block()
    {
        return [this](const std::optional<QVariantMap> &d, bool s, const std::optional<HttpError> &e) {
            ++calls;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            document = d;
            stored = s;
            error = e;
        };
    }
    // Waits for the first call and then a while longer, because a second report would go unseen if
    // the wait stopped at the first.
    bool settle()
    {
        const bool arrived = TestSupport::waitUntil([this] { return calls > 0; });
        TestSupport::waitUntil([] { return false; }, 150);
        return arrived && calls == 1;
    }
};

class FixedDraw
{
public:
    // Install it before create(): the draw is used while the list is built, not when the walk
    // starts.
    explicit FixedDraw(int draw) { RateStringDraw::setDrawSource([draw] { return draw; }); }
    ~FixedDraw() { RateStringDraw::setDrawSource({}); }
};

class ConfigFileHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The built-in mirrors live on the test server, each on a path of its own name.
        for (const char *name : kBuiltIn)
            Settings::set(name, server.url(QString("/") + name));
    }

    QString at(const char *path) const { return server.url(path); }
    QStringList builtIn(std::initializer_list<const char *> names) const
    {
        QStringList list;
        for (const char *n : names)
            list << at((QString("/") + n).toUtf8().constData());
        return list;
    }
    // Runs one walk from a new helper.
    WalkOutcome walk()
    {
        WalkOutcome outcome;
        // The caller does not keep the helper, so the walk has to last without that reference. The
        // outcome is returned after settle(), when the block should no longer need the local
        // object.
        ConfigFileHelper::create()->getInfoWithBlock(outcome.block());
        EXPECT_TRUE(outcome.settle());
        EXPECT_TRUE(outcome.onMainThread);
        return outcome;
    }
    QList<QByteArray> requestedPaths() const
    {
        QList<QByteArray> paths;
        for (const auto &r : server.requests())
            paths << r.path;
        return paths;
    }

    LoopbackHttpServer server;
    ConfigAgent &config = ConfigAgent::getInstance();
};

} // namespace

TEST_F(ConfigFileHelperTest, BuiltInMirrorOrderFollowsTheDraw)
{
    // 69 and 70 lie on either side of the edge of the first mirror's share: 69 still picks M1, 70
    // picks M2. The picked mirror moves to the front and the others keep their order, so 85 gives
    // M3, M1, M2, M4.
    const struct { int draw; QStringList order; } cases[] = {
        {0, builtIn({"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})},
        {69, builtIn({"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})},
        {70, builtIn({"M2", "M1", "M3", "M4", "P1", "P2", "P3", "P4"})},
        {85, builtIn({"M3", "M1", "M2", "M4", "P1", "P2", "P3", "P4"})},
        {99, builtIn({"M4", "M1", "M2", "M3", "P1", "P2", "P3", "P4"})},
    };
    for (const auto &c : cases) {
        FixedDraw draw(c.draw);
        auto helper = ConfigFileHelper::create();
        EXPECT_EQ(helper->apiURLArray(), c.order) << c.draw;
        EXPECT_EQ(helper->indexapi(), 0);
    }
    // A rate string whose draw lands beyond the list leaves the order alone.
    config.useConfigRate = "0,0,0,0,0,0,0,0,0,0,0,0";
    FixedDraw draw(50);
    EXPECT_EQ(ConfigFileHelper::create()->apiURLArray(), cases[0].order);
}

// The listed mirrors come first, then the built-in M1, M3, M2, P3 that are not listed already.
// The drawn mirror goes to the front with its own headers: here M3, which has none.
TEST_F(ConfigFileHelperTest, ListedMirrorsKeepTheirHeadersWhenTheDrawnOneMovesToTheFront)
{
    // Addresses are separated by a comma, header strings by ##, and they pair up by position.
    config.ConfigURL = at("/own1") + "," + at("/own2");
    config.ConfigURL_header = "X-Mirror==one##X-Mirror==two";
    // Before the draw the list is own1, own2, M1, M3, M2, P3; 95 picks index 3, which is M3.
    FixedDraw fourth(95);
    auto helper = ConfigFileHelper::create();
    EXPECT_EQ(helper->apiURLArray(),
              QStringList({at("/M3"), at("/own1"), at("/own2"), at("/M1"), at("/M2"), at("/P3")}));
    EXPECT_EQ(helper->apiURLArray_header().value(1).toMap(), QVariantMap({{"X-Mirror", "one"}}));

    WalkOutcome outcome;
    helper->getInfoWithBlock(outcome.block());
    ASSERT_TRUE(outcome.settle());
    ASSERT_EQ(server.requests().size(), 6);
    for (const auto &r : server.requests()) {
        // An absent header reads as empty, so the built-in mirrors must be asked without a value
        // for X-Mirror.
        const QByteArray expected = r.path == "/own1" ? "one" : r.path == "/own2" ? "two" : "";
        EXPECT_EQ(r.header("X-Mirror"), expected) << r.path.constData();
    }

    // An address already listed is not added again.
    config.ConfigURL = at("/M3") + "," + at("/own1");
    FixedDraw first(0);
    EXPECT_EQ(ConfigFileHelper::create()->apiURLArray(),
              QStringList({at("/M3"), at("/own1"), at("/M1"), at("/M2"), at("/P3")}));
}

TEST_F(ConfigFileHelperTest, EncryptedMirrorTexts)
{
    FixedDraw first(0);
    config.isEncrypt = true;
    // Text that cannot be decrypted adds no mirror, but it still counts as a set ConfigURL: the
    // list is the short M1, M3, M2, P3, not the eight used for an empty field.
    config.ConfigURL = "not base64 ciphertext";
    config.ConfigURL_header = "still not";
    auto helper = ConfigFileHelper::create();
    EXPECT_EQ(helper->apiURLArray(), builtIn({"M1", "M3", "M2", "P3"}));
    EXPECT_EQ(helper->apiURLArray_header(), QVariantList(4, QVariantMap()));

    // The encrypted form the script makes is read back.
    const QByteArray xml = "<tv><Version>1</Version><ConfigURL>" + at("/own").toUtf8()
        + "</ConfigURL><ConfigURL_header>X-Mirror==own</ConfigURL_header><Channel type=\"0\" name=\"g\"/></tv>";
    const auto document = parse(encrypted(xml));
    ASSERT_TRUE(document);
    for (const QVariant &child : document->value("Children").toList()) {
        const QVariantMap node = child.toMap();
        if (node.value("Name") == "ConfigURL")
            config.ConfigURL = node.value("Content").toString();
        if (node.value("Name") == "ConfigURL_header")
            config.ConfigURL_header = node.value("Content").toString();
    }
    // Makes sure that both texts really are encrypted; plain ones could pass the checks below
    // without any decryption.
    ASSERT_FALSE(config.ConfigURL.contains("://"));
    ASSERT_FALSE(config.ConfigURL_header.contains("=="));
    helper = ConfigFileHelper::create();
    EXPECT_EQ(helper->apiURLArray().first(), at("/own"));
    EXPECT_EQ(helper->apiURLArray_header().first().toMap(), QVariantMap({{"X-Mirror", "own"}}));
}

TEST_F(ConfigFileHelperTest, UnusableDocumentsAndFailuresMoveOnUntilOneIsAccepted)
{
    FixedDraw first(0);
    server.route("GET", "/M1", {.status = 404});
    server.route("GET", "/M2", {.body = "not xml at all"});
    server.route("GET", "/M3", {.body = "<tv><Version>5</Version></tv>"}); // no Channel
    server.route("GET", "/M4", {.body = smallDocument("5")});
    CapturedLog log;

    const WalkOutcome outcome = walk();
    ASSERT_TRUE(outcome.document);
    EXPECT_TRUE(outcome.stored);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(requestedPaths(), QList<QByteArray>({"/M1", "/M2", "/M3", "/M4"}));
    // One line for each mirror passed over, with the reason.
    EXPECT_EQ(log.containing("channel list mirror").size(), 3) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.containing("channel list mirror 1 of 8 failed: HTTP status 404").size(), 1);
    EXPECT_EQ(log.containing("channel list mirror 2 of 8 refused: the reply is not a whole XML document").size(), 1);
    EXPECT_EQ(log.containing("channel list mirror 3 of 8 refused: the document has no Version or no Channel").size(), 1);
    EXPECT_EQ(config.channelVersion, "5");
    EXPECT_TRUE(QFile::exists(cachePath()));
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(UserDefaults::standard().stringForKey("lastopentime"))
                    .hasMatch());

    // The same version again is accepted but not stored; "lastopentime" is written again.
    UserDefaults::standard().setString("before", "lastopentime");
    // M1 now offers the stored version 5, so the walk ends at the first mirror with a document but
    // without writing the list.
    server.route("GET", "/M1", {.body = smallDocument("5")});
    const WalkOutcome again = walk();
    ASSERT_TRUE(again.document);
    EXPECT_FALSE(again.stored);
    EXPECT_FALSE(again.error);
    EXPECT_NE(UserDefaults::standard().stringForKey("lastopentime"), "before");
}

TEST_F(ConfigFileHelperTest, AMirrorThatTricklesOrAnnouncesTooMuchIsLeftForTheNext)
{
    VirtualTimeScope virtualTime;
    FixedDraw first(0);
    server.route("GET", "/M1", {.body = smallDocument("5"), .trickleMs = 500});
    // Refused for the announced length; the body itself is small.
    server.route("GET", "/M2", {.body = smallDocument("5"), .announcedLength = 2'000'000'000});
    server.route("GET", "/M3", {.body = smallDocument("5")});
    CapturedLog log;

    WalkOutcome outcome;
    ConfigFileHelper::create()->getInfoWithBlock(outcome.block());
    // Time moves on once M1 has begun to answer, so the deadline strikes a reply under way and not
    // a connection still being made.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.answeredCount() == 1; }));
    MainQueue::advance(Text::floatValue(Settings::value("HttpDeadlineSeconds")));
    ASSERT_TRUE(outcome.settle());
    ASSERT_TRUE(outcome.document);
    EXPECT_TRUE(outcome.stored);
    EXPECT_EQ(requestedPaths(), QList<QByteArray>({"/M1", "/M2", "/M3"}));
    EXPECT_EQ(log.containing("channel list mirror").size(), 2) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.containing("channel list mirror 1 of 8 failed: no complete reply within").size(), 1);
    EXPECT_EQ(log.containing("channel list mirror 2 of 8 failed: the reply is larger than").size(), 1);
}

TEST_F(ConfigFileHelperTest, AWalkThatFindsNothingReportsTheLastError)
{
    FixedDraw first(0);
    for (const char *name : kBuiltIn)
        server.route("GET", (QByteArray("/") + name), {.body = "<tv/>"});
    // Replaces the route set in the loop, so just the last mirror yields an HTTP error while the
    // seven before it send an unusable document.
    server.route("GET", "/P4", {.status = 503});

    const WalkOutcome failed = walk();
    EXPECT_FALSE(failed.document);
    EXPECT_FALSE(failed.stored);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->statusCode, 503);
    EXPECT_EQ(server.requests().size(), 8);

    // An unusable document at the last mirror ends without an error.
    server.route("GET", "/P4", {.body = "<tv><Channel type=\"1\" name=\"x\"/></tv>"});
    const WalkOutcome unusable = walk();
    EXPECT_FALSE(unusable.document);
    EXPECT_FALSE(unusable.error);
    EXPECT_TRUE(UserDefaults::standard().stringForKey("lastopentime").isNull());
    EXPECT_FALSE(QFile::exists(cachePath()));
}

TEST_F(ConfigFileHelperTest, AnEmptyAddressEndsTheWalk)
{
    FixedDraw first(0);
    server.route("GET", "/a", {.status = 500});
    server.route("GET", "/b", {.body = smallDocument("1")});
    // In the first list the walk asks /a, gets 500 and stops at the empty entry; in the second it
    // stops before any request. Neither /b nor a built-in mirror behind it is reached.
    for (const QString &list : {at("/a") + ",," + at("/b"), "," + at("/b")}) {
        config.ConfigURL = list;
        const int before = server.requests().size();
        const WalkOutcome outcome = walk();
        EXPECT_FALSE(outcome.document);
        // The 500 from /a is not passed on: a walk that stops at an empty address reports no
        // error.
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(server.requestCount("/b"), 0);
        EXPECT_LE(server.requests().size() - before, 1);
    }
}

TEST_F(ConfigFileHelperTest, ANewVersionThatCannotBeStoredIsNotReportedAsStored)
{
    FixedDraw first(0);
    // Has Version and Channel, so the walk accepts and returns it, but saving fails. The version
    // must stay unset then, or a later good list with version 3 could count as already stored.
    const QByteArray noFormat = "<tv><Version>3</Version><convertURLEngineConfigV>1</convertURLEngineConfigV>"
                                "<Channel type=\"0\" name=\"g\"/></tv>";
    server.route("GET", "/M1", {.body = noFormat});
    const WalkOutcome outcome = walk();
    ASSERT_TRUE(outcome.document);
    EXPECT_FALSE(outcome.stored);
    EXPECT_FALSE(QFile::exists(cachePath()));
    EXPECT_TRUE(config.channelVersion.isNull());
}

TEST_F(ConfigFileHelperTest, OnlyTheFirstErrorFreeLookupFiltersAgainAndPostsReloadTable)
{
    FixedDraw first(0);
    int reloads = 0;
    NotificationCenter::defaultCenter().addObserver(this, "reloadTable", [&reloads](const Notification &) { ++reloads; });
    server.route("GET", "/geo-broken", {.status = 500});
    server.route("GET", "/geo", {.body = QString::fromUtf8("上海市 电信").toUtf8()});
    // The version has to change for the list to be stored; lookupPath picks the lookup that fails
    // or the one that answers. Of the two channels, geo 31 matches the located city and geo 11
    // does not.
    auto listWithLookup = [this](const char *version, const char *lookupPath) {
        const QByteArray lookup = "<IPAddressInfoURL>" + at(lookupPath).toUtf8() + "</IPAddressInfoURL>";
        return smallDocument(version, lookup + "<Channel type=\"9\" name=\"geo\"><SubChannel name=\"sh\" geo=\"31\"/>"
                                               "<SubChannel name=\"bj\" geo=\"11\"/></Channel>");
    };
    // Counts requests to both paths since the test began, so a count of 3 means 1 broken lookup
    // and 2 good ones.
    auto lookupsDone = [this](int count) {
        return TestSupport::waitUntil([this, count] {
            return server.requestCount("/geo") + server.requestCount("/geo-broken") >= count;
        });
    };

    // A failed lookup changes nothing.
    server.route("GET", "/M1", {.body = listWithLookup("1", "/geo-broken")});
    ASSERT_TRUE(walk().stored);
    ASSERT_TRUE(lookupsDone(1));
    // The request count rises before the reply has been handled; the extra wait lets a wrong
    // notification show.
    TestSupport::waitUntil([] { return false; }, 150);
    EXPECT_EQ(reloads, 0);
    EXPECT_FALSE(UserDefaults::standard().objectForKey("IPforFirst").isValid());
    EXPECT_TRUE(config.dataSource[0].toList().isEmpty()); // no location known: every geo channel hidden

    // The first error-free one filters the groups with the new location and posts once.
    server.route("GET", "/M1", {.body = listWithLookup("2", "/geo")});
    ASSERT_TRUE(walk().stored);
    ASSERT_TRUE(TestSupport::waitUntil([&reloads] { return reloads == 1; }));
    EXPECT_EQ(UserDefaults::standard().stringForKey("IPforFirst"), "1");
    // Shown: "bj"; blocked in Shanghai: "sh".
    ASSERT_EQ(config.dataSource[0].toList().size(), 1);
    EXPECT_EQ(config.dataSource[0].toList()[0].toMap().value("Attribute").toMap().value("name"), "bj");
    EXPECT_EQ(GetCacheIP::sharedClient().IPinfo(), QStringList{QString::fromUtf8("上海市 电信")});

    // Later lookups still store their replies but post nothing.
    ASSERT_FALSE(walk().stored);
    ASSERT_TRUE(lookupsDone(3));
    TestSupport::waitUntil([] { return false; }, 150);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(GetCacheIP::sharedClient().IPinfo().size(), 2);
    // The observer counts into a local variable, so it has to go before the test returns.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Whatever a mirror sends, a document that is not a usable channel list is refused without a
// crash and without touching the stored list.
TEST_F(ConfigFileHelperTest, BadDocumentsAreRefusedWithoutTouchingTheCache)
{
    FixedDraw first(0);
    // A stored version 1 gives the cache something to lose; the replies that carry a Version say
    // 9, so storing one would change both the file and channelVersion.
    ASSERT_TRUE(config.SaveConfigData(parse(smallDocument("1"))));
    const QByteArray cacheBefore = TestSupport::readFile(cachePath());

    const QByteArray good = testDocument("9");
    QByteArray deep = "<tv><Version>9</Version>";
    // Nests 100000 levels deep and closes none of them: a parser that recurses per level could
    // exhaust the stack.
    for (int i = 0; i < 100000; ++i)
        deep += "<Channel type=\"1\" name=\"n\">";
    QByteArray binary(4096, '\0');
    // Repeatable noise: the unsigned product wraps at 32 bits and the low byte after the shift is
    // kept. For i = 1 that is 2654435761 >> 13 = 324027, low byte 0xBB.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 2654435761u) >> 13);
    // Whole and well formed, with 16 MiB of text and 20000 further elements, but without a
    // Channel.
    QByteArray huge = "<tv><Version>9</Version><Junk>" + QByteArray(16 * 1024 * 1024, 'x') + "</Junk>";
    for (int i = 0; i < 20000; ++i)
        huge += "<Other a=\"" + QByteArray::number(i) + "\"/>";
    huge += "</tv>";
    // Each of the first three entities builds on the one before: a has 10 characters, b 100, c
    // 1000. The Channel exists only through ch, so a parser that expands entities would see both a
    // Version and a Channel.
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE tv [<!ENTITY a \"aaaaaaaaaa\">"
                              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                              "<!ENTITY ch \"<Channel type='1' name='&c;'/>\">]><tv><Version>9</Version>&ch;</tv>";
    // The entity points at a local file; expanding it would let a mirror's reply pull that file
    // into the document.
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE tv [<!ENTITY ch SYSTEM \"file://" LIVETV_TEST_DATA_DIR
                                "/channel-list.xml\">]><tv><Version>9</Version>&ch;</tv>";

    // Eight bad replies on the eight built-in mirrors: one walk meets each of them, and eight
    // requests show that none ended it early.
    const struct { const char *path; QByteArray body; } replies[] = {
        {"/M1", good.left(good.size() / 2)}, // truncated
        {"/M2", binary},
        {"/M3", deep},
        {"/M4", huge},
        {"/P1", laughs},
        {"/P2", external},
        {"/P3", QByteArray()},
        {"/P4", "<tv><Version>9</Version><Channel type=\"1\" name=\"n\"><SubChannel"},
    };
    for (const auto &r : replies)
        server.route("GET", r.path, {.body = r.body});

    const WalkOutcome outcome = walk();
    EXPECT_FALSE(outcome.document);
    EXPECT_FALSE(outcome.stored);
    EXPECT_EQ(server.requests().size(), 8);
    EXPECT_EQ(TestSupport::readFile(cachePath()), cacheBefore);
    EXPECT_EQ(config.channelVersion, "1");
}

// A list whose encrypted texts were made with another key would replace the last good list with
// channels whose streams and logos all fail to decrypt: it is refused as a malformed one is, and
// the next mirror is asked. The line says why, and never the key or what it decrypted.
TEST_F(ConfigFileHelperTest, AListEncryptedWithAnotherKeyIsRefusedAndTheLastGoodOneKept)
{
    FixedDraw first(0);
    // The stored list is encrypted and sets isEncrypt, the convention by which the unmarked reply
    // of M2 is judged.
    ASSERT_TRUE(config.SaveConfigData(parse(encrypted(smallDocument("1")))));
    ASSERT_TRUE(config.isEncrypt);
    const QByteArray cacheBefore = TestSupport::readFile(cachePath());
    const QString otherKey = "another-key";
    const QByteArray plainButMarked = smallDocument("4", "<isEncrypt>1</isEncrypt>");

    server.route("GET", "/M1", {.body = encryptedWithKey(smallDocument("2"), otherKey)});
    // Its own "isEncrypt" left out: the stored list's convention holds.
    QByteArray unmarked = encryptedWithKey(smallDocument("3"), otherKey);
    unmarked.replace("<isEncrypt>1</isEncrypt>", "");
    server.route("GET", "/M2", {.body = unmarked});
    for (const char *rest : {"/M3", "/M4", "/P1", "/P2", "/P3", "/P4"})
        server.route("GET", rest, {.status = 404});
    CapturedLog log;
    const WalkOutcome refused = walk();
    EXPECT_FALSE(refused.document);
    EXPECT_FALSE(refused.stored);
    // Compared as a bool, a mismatch prints the message and not the two files.
    EXPECT_TRUE(TestSupport::readFile(cachePath()) == cacheBefore) << "the last good list was replaced";
    EXPECT_EQ(config.channelVersion, "1");
    for (const char *mirror : {"1", "2"})
        EXPECT_EQ(log.containing(QString("channel list mirror %1 of 8 refused: no encrypted address decrypts "
                                         "with the channel-list key (1 tried)").arg(mirror)).size(), 1)
            << log.lines().join('\n').toStdString();
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(otherKey)) << line.toStdString();
        EXPECT_FALSE(line.contains(Settings::value("ChannelListKey"))) << line.toStdString();
        EXPECT_FALSE(line.contains("/live/a.m3u8")) << line.toStdString();
    }

    // A list the key reads is taken; so is one that encrypts nothing, whatever it says.
    const struct { const char *name; QByteArray body; } usable[] = {
        {"the right key", encrypted(smallDocument("3"))},
        {"nothing encrypted", plainButMarked},
    };
    // Versions 3 and 4 both differ from the version stored before them, so each is written; an
    // equal one would be accepted without a write.
    for (const auto &u : usable) {
        server.route("GET", "/M1", {.body = u.body});
        const WalkOutcome taken = walk();
        EXPECT_TRUE(taken.stored) << u.name;
        EXPECT_TRUE(TestSupport::readFile(cachePath()) != cacheBefore) << u.name;
    }
    EXPECT_EQ(config.channelVersion, "4");
}

// Only replies are worth a line: offline, every start would otherwise list every mirror.
TEST_F(ConfigFileHelperTest, AMirrorThatCannotBeReachedIsPassedOverSilently)
{
    FixedDraw first(0);
    QTcpServer probe;
    // Listening hands out a free port and close() gives it up again, which leaves an address where
    // nothing answers.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // Overrides the address from SetUp and has to come before walk(), where the helper builds its
    // list.
    Settings::set("M1", QString("http://127.0.0.1:%1/list.xml").arg(closedPort));
    server.route("GET", "/M2", {.body = smallDocument("5")});
    CapturedLog log;
    const WalkOutcome outcome = walk();
    EXPECT_TRUE(outcome.stored);
    EXPECT_EQ(requestedPaths(), QList<QByteArray>({"/M2"}));
    // A 404 from M1 would have left a line here; a failed connection leaves none, and the walk
    // still goes on to M2.
    EXPECT_TRUE(log.containing("channel list mirror").isEmpty()) << log.lines().join('\n').toStdString();
}
