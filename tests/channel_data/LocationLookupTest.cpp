/*
 * Follows a location lookup from configured addresses to a blocking decision. A helper shuffles
 * the addresses, asks them in turn until two have answered or the list ends, stores each readable
 * reply and reports the final outcome to a block. The geo check then searches the stored replies
 * for region words that ConfigAgent derives from numeric codes. Configuration, reply store and
 * shuffle hook are shared, so the tests set them before the lookup that depends on them. Replies
 * come from a loopback server, whose request list shows which addresses were asked.
 */
#include "ConfigAgent.h"
#include "FilePathHelper.h"
#include "GetCacheIP.h"
#include "IPAddressInfoHelper.h"
#include "Log.h"
#include "LoopbackHttpServer.h"
#include "PropertyList.h"
#include "StringUnicode.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// What one lookup reported; counts calls so that a second one shows.
struct LookupOutcome
{
    int calls = 0;
    // Can only turn from true to false, so one call on a wrong thread shows even if a later call
    // is right.
    bool onMainThread = true;
    std::optional<QString> reply;
    std::optional<HttpError> error;

    // The returned callback keeps a pointer to this object, so the outcome must outlive the
    // lookup. After several calls, reply and error are those of the last one.
    IPAddressInfoHelper::Callback block()
    {
        return [this](const std::optional<QString> &r, const std::optional<HttpError> &e) {
            ++calls;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            reply = r;
            error = e;
        };
    }
    // Waits for the first call, then waits again on a condition that never holds, which keeps the
    // event loop running for the full time. A second call would arrive in that span and make the
    // result false.
    bool settle()
    {
        const bool arrived = TestSupport::waitUntil([this] { return calls > 0; });
        TestSupport::waitUntil([] { return false; }, 100);
        return arrived && calls == 1;
    }
};

// Draws the shuffle's positions from a script, then 0 (swapping a position with itself changes
// nothing), so a test decides the order.
class ScriptedShuffle
{
public:
    explicit ScriptedShuffle(std::vector<int> draws = {})
    {
        // Shared ownership lets the script outlive this constructor and lets copies of the
        // callback take from the same queue.
        auto queue = std::make_shared<std::vector<int>>(std::move(draws));
        IPAddressInfoHelper::setShuffleDraw([queue](int) {
            if (queue->empty())
                return 0;
            const int next = queue->front();
            queue->erase(queue->begin());
            return next;
        });
    }
    // The hook is static, so it is cleared here to keep the script out of later lookups.
    ~ScriptedShuffle() { IPAddressInfoHelper::setShuffleDraw({}); }
};

// Writes the two configuration texts the lookup reads: addresses separated by commas, and header
// strings separated by "##" that belong to the addresses by position. Leaving out the headers also
// clears those of an earlier call.
void configureLookup(const QStringList &addresses, const QString &headers = QString())
{
    ConfigAgent &config = ConfigAgent::getInstance();
    config.IPAddressInfoURL = addresses.join(",");
    config.IPAddressInfoURL_header = headers;
}

// GB18030 is not among the encodings QStringConverter has built in, so it is requested by name and
// depends on the Qt build offering it.
QByteArray gb18030(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

} // namespace

TEST(StringUnicode, ResolvesEscapesAndRefusesWhatIsNoQuotedString)
{
    const struct { const char *reply; std::optional<QString> text; } cases[] = {
        {R"({"city":"\u5317\u4eac"})", QString::fromUtf8(R"({"city":"北京"})")},
        {R"(\U5E7F\u4e1c and \\u0041)", QString::fromUtf8(R"(广东 and \U0041)")},
        {R"(line\r\nnext)", QString("line\r\nnext")},  // resolved escapes, not the literal text
        {R"(line\\r\\nnext)", QString("line\nnext")},   // the literal text becomes a line feed
        {R"(tab\there "quoted")", QString("tab\there \"quoted\"")},
        {R"(\u12 short)", QString(R"(\U12 short)")},
        {"", QString("")},
        {R"(escaped \" quote)", std::nullopt},
        {R"(ends in a backslash\)", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringUnicode::replaceUnicode(QString::fromUtf8(c.reply)), c.text) << c.reply;
}

TEST(GetCacheIP, KeepsTheLastTenRepliesInItsFile)
{
    GetCacheIP &store = GetCacheIP::sharedClient();
    EXPECT_TRUE(store.IPinfo().isEmpty());
    EXPECT_EQ(store.filePath(), FilePathHelper::getInstance().getAPPCachePath() + "/georecor");

    // One more than the store holds: the eleventh reply pushes out "reply 1", leaving 2 to 11 with
    // the oldest first.
    for (int i = 1; i <= 11; ++i)
        store.addReply(QString("reply %1").arg(i));
    QStringList expected;
    for (int i = 2; i <= 11; ++i)
        expected << QString("reply %1").arg(i);
    EXPECT_EQ(store.IPinfo(), expected);
    // The file has to match the list in memory after the additions, since the next first use
    // starts from it.
    EXPECT_EQ(PropertyList::readList(store.filePath()), QVariantList(expected.cbegin(), expected.cend()));

    // An empty update is ignored and does not clear the store.
    store.UpdateIPinfo({});
    EXPECT_EQ(store.IPinfo(), expected);
}

TEST(GetCacheIP, ReadsItsFileOnFirstUseAndTrimsAnOverlongOne)
{
    QVariantList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QString("old %1").arg(i);
    ASSERT_TRUE(PropertyList::write(FilePathHelper::getInstance().getAPPCachePath() + "/georecor", twelve));

    // The store is first asked for after the file is written, because it reads the file on first
    // use; the other order would miss these entries.
    GetCacheIP &store = GetCacheIP::sharedClient();
    // Reading does not trim: twelve entries stay until the next addition. Then 12 + 1 = 13 is cut
    // to ten by dropping "old 0" to "old 2".
    EXPECT_EQ(store.IPinfo().size(), 12);
    store.addReply("new");
    EXPECT_EQ(store.IPinfo().size(), 10);
    EXPECT_EQ(store.IPinfo().first(), "old 3");
    EXPECT_EQ(store.IPinfo().last(), "new");
}

TEST(GeoBlock, RegionWordsTable)
{
    // A known code becomes two words, the Chinese name and its pinyin, so "11,44" gives four.
    // Pieces are handled one by one, and a piece without a table entry is passed through
    // unchanged.
    const struct { const char *geo; const char *words; } cases[] = {
        {"11,44", "北京,beijing,广东,guangdong"},
        {"1,2,23,61,82", "广州,guangzhou,长沙,changsha,黑龙江,heilongjiang,陕西,shannxi,澳门,aomen"},
        {"15,50,54,65,71,81", "内蒙古,neimenggu,重庆,chongqing,西藏,xizang,新疆,xinjiang,台湾,taiwan,香港,xianggang"},
        {"99", "99"},               // no entry: stays as written
        {"44x, 31", "广东,guangdong,上海,shanghai"}, // the leading number counts
        {"北京,beijing", "北京,beijing"}, // words stay words
        {"0,,-11", "0,,-11"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConfigAgent::shiftgeo(QString::fromUtf8(c.geo)), QString::fromUtf8(c.words)) << c.geo;
    EXPECT_EQ(ConfigAgent::cityforcode("33"), QString::fromUtf8("浙江,zhejiang"));
}

TEST(GeoBlock, MatchesStoredRepliesExactly)
{
    IPAddressInfoHelper &helper = IPAddressInfoHelper::sharedClient();
    const QString guangdong = ConfigAgent::shiftgeo("44");
    // With no known location the check errs towards blocking, so a lookup that never answered does
    // not open a restricted channel.
    EXPECT_TRUE(helper.checkGeoBlock(guangdong)) << "nothing stored yet: blocked";

    // A geo blocks when one of its comma-separated words occurs in the joined replies. Joining
    // "…北" and "京…" puts 北京 together across the border of two replies, so that row is blocked
    // although neither reply holds the word. Case matters: "Guangdong" does not contain
    // "guangdong".
    const struct { QStringList replies; QString geo; bool blocked; const char *why; } cases[] = {
        {{""}, guangdong, true, "only empty replies count as none"},
        {{QString::fromUtf8("广东省广州市 电信")}, guangdong, true, "Chinese name"},
        {{"Guangdong Province"}, guangdong, false, "case-sensitive pinyin"},
        {{"guangdong"}, guangdong, true, "lower-case pinyin"},
        {{QString::fromUtf8("…北"), QString::fromUtf8("京…")}, ConfigAgent::shiftgeo("11"), true,
         "replies are joined without separator"},
        {{"area code 99"}, ConfigAgent::shiftgeo("99"), true, "an unknown code matches as text"},
        {{"beijing"}, ConfigAgent::shiftgeo("99"), false, "an unknown code matches only as text"},
        {{"shanghai"}, QString::fromUtf8("北京,beijing,"), false, "an empty piece never matches"},
        {{"shanghai"}, "", false, "an empty geo never matches"},
    };
    for (const auto &c : cases) {
        // Replaces the whole stored list, so no reply of the previous row can influence this one.
        GetCacheIP::sharedClient().UpdateIPinfo(c.replies);
        // This row would report blocked even if the store had ignored the list, as it does an
        // empty one. The check proves that the empty reply is really stored.
        if (c.replies == QStringList{""})
            ASSERT_EQ(GetCacheIP::sharedClient().IPinfo(), c.replies);
        EXPECT_EQ(helper.checkGeoBlock(c.geo), c.blocked) << c.why;
    }
}

// Thousands of geo channels are tested in one reload, each test logging the stored replies: a
// line quotes only their start, while the test itself still reads them whole.
TEST(GeoBlock, LogLinesQuoteOnlyTheStartOfLongReplies)
{
    // The region word sits behind 20480 other characters. A blocked answer therefore proves that
    // the comparison reads the full text, even though the log line is cut.
    const QString reply = QString(20 * 1024, 'x') + QString::fromUtf8("广东");
    GetCacheIP::sharedClient().UpdateIPinfo(QStringList(10, reply));
    QStringList lines;
    Log::setSink([&](const QString &line) { lines << line; });
    const bool blocked = IPAddressInfoHelper::sharedClient().checkGeoBlock(ConfigAgent::shiftgeo("44"));
    GetCacheIP::sharedClient().addReply(reply);
    // The sink refers to the local list, so it is removed before the assertions, one of which may
    // leave the test early.
    Log::setSink({});

    EXPECT_TRUE(blocked);
    // One line comes from the check and two from addReply, which logs the list before and after
    // the change.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("比较时候的：xxx")));
    EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("获取之前的：(xxx")));
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("更新成功：(xxx")));
    for (const QString &line : lines)
        EXPECT_LE(line.size(), 400) << line.left(20).toStdString();
}

TEST(LocationLookup, ReadsUtf8Gb18030AndEscapedRepliesInTurn)
{
    ScriptedShuffle inOrder;
    LoopbackHttpServer server;
    server.route("GET", "/utf8", {.body = QString::fromUtf8("北京市 联通").toUtf8()});
    server.route("GET", "/gb", {.body = gb18030(QString::fromUtf8("广东省广州市 电信"))});
    server.route("GET", "/escaped", {.body = R"({"city":"\u4e0a\u6d77"})"});

    // The first walk ends by reaching two answers, the second by running out of addresses after
    // one. The GB18030 bytes are not valid UTF-8, so that reply needs the other decoding.
    const struct { QStringList paths; QStringList stored; } walks[] = {
        {{"/utf8", "/gb"}, {QString::fromUtf8("北京市 联通"), QString::fromUtf8("广东省广州市 电信")}},
        {{"/escaped"}, {QString::fromUtf8(R"({"city":"上海"})")}},
    };
    QStringList stored;
    for (const auto &walk : walks) {
        QStringList addresses;
        for (const QString &p : walk.paths)
            addresses << server.url(p);
        configureLookup(addresses);
        LookupOutcome outcome;
        IPAddressInfoHelper::create()->getIpAddressWithBlock(outcome.block());
        ASSERT_TRUE(outcome.settle());
        EXPECT_TRUE(outcome.onMainThread);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.reply, walk.stored.last());
        // Each walk uses a new helper but the same store, so the expected list grows from two
        // entries to three.
        stored += walk.stored;
        EXPECT_EQ(GetCacheIP::sharedClient().IPinfo(), stored);
    }
}

TEST(LocationLookup, StopsAfterTwoAnswers)
{
    ScriptedShuffle inOrder;
    LoopbackHttpServer server;
    QStringList addresses;
    for (const char *p : {"/a", "/b", "/c", "/d"}) {
        server.route("GET", p, {.body = QByteArray("at ") + p});
        addresses << server.url(p);
    }
    configureLookup(addresses);
    auto helper = IPAddressInfoHelper::create();
    LookupOutcome outcome;
    helper->getIpAddressWithBlock(outcome.block());
    ASSERT_TRUE(outcome.settle());
    // The block gets the second answer, not the first; /c and /d are never asked, as the request
    // count shows.
    EXPECT_EQ(outcome.reply, "at /b");
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(helper->successtimes, 2);
    EXPECT_EQ(GetCacheIP::sharedClient().IPinfo(), QStringList({"at /a", "at /b"}));
}

TEST(LocationLookup, TheLastAddressFailingGivesItsErrorButTheAnswerIsKept)
{
    ScriptedShuffle inOrder;
    LoopbackHttpServer server;
    server.route("GET", "/answers", {.body = "Beijing"});
    server.route("GET", "/broken", {.status = 500});
    // The length is given because the body contains a zero byte, where a plain C string would end:
    // 2 + 1 + 4 = 7 bytes.
    server.route("GET", "/unreadable", {.body = QByteArray("\xff\xfe\x00 bad", 7)});
    // The order matters. Had the unreadable body counted as an answer, it would have been the
    // second and the walk would have stopped before /broken; three requests show that it does not
    // count.
    configureLookup({server.url("/answers"), server.url("/unreadable"), server.url("/broken")});

    LookupOutcome outcome;
    IPAddressInfoHelper::create()->getIpAddressWithBlock(outcome.block());
    ASSERT_TRUE(outcome.settle());
    // The last address decides what the block hears, so the earlier "Beijing" is not reported,
    // though it remains stored for the geo check.
    EXPECT_FALSE(outcome.reply);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->statusCode, 500);
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(GetCacheIP::sharedClient().IPinfo(), QStringList{"Beijing"});
}

TEST(LocationLookup, NothingToAskNeverCallsTheBlock)
{
    ScriptedShuffle inOrder;
    LoopbackHttpServer server;
    server.route("GET", "/a", {.body = "x"});
    // In the third list a good address follows an empty one. The walk ends at the empty entry and
    // does not skip it, so even that server address gets no request.
    for (const QString &list : {QString(), QString(","), "," + server.url("/a")}) {
        ConfigAgent::getInstance().IPAddressInfoURL = list;
        LookupOutcome outcome;
        IPAddressInfoHelper::create()->getIpAddressWithBlock(outcome.block());
        // No event marks a block that is never called, so the full time has to pass before the
        // count means anything.
        TestSupport::waitUntil([] { return false; }, 100);
        EXPECT_EQ(outcome.calls, 0) << list.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// The shuffle moves an address together with its own header string: here the first and last of
// three trade places, and only the first had headers.
TEST(LocationLookup, ShuffledAddressesKeepTheirOwnHeaders)
{
    // The first two draws name the positions that trade places; later draws are 0 and change
    // nothing more.
    ScriptedShuffle swapFirstAndLast({0, 2});
    LoopbackHttpServer server;
    // Failing addresses keep the walk going to the end; with two answers the third address would
    // never be asked and its header never seen.
    for (const char *p : {"/a0", "/a1", "/a2"})
        server.route("GET", p, {.status = 503});
    // Two header strings for three addresses: /a2 has none and must send no X-Lookup, even after
    // moving to the front.
    configureLookup({server.url("/a0"), server.url("/a1"), server.url("/a2")}, "X-Lookup==zero##X-Lookup==one");

    auto helper = IPAddressInfoHelper::create();
    EXPECT_EQ(helper->apiURLArray(), QStringList({server.url("/a2"), server.url("/a1"), server.url("/a0")}));
    LookupOutcome outcome;
    helper->getIpAddressWithBlock(outcome.block());
    ASSERT_TRUE(outcome.settle());
    ASSERT_EQ(server.requests().size(), 3);
    for (const auto &request : server.requests()) {
        // Expectations go by path and not by order of arrival, since a header left at its old
        // position would show up on the wrong path.
        const QByteArray expected = request.path == "/a0" ? "zero" : request.path == "/a1" ? "one" : "";
        EXPECT_EQ(request.header("X-Lookup"), expected) << request.path.constData();
    }
}
