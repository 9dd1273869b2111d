/*
 * Follows a channel's guide from the settings text to a list of times and titles. GuideSources
 * pairs the comma-separated address templates with the channel's parameters and shuffles the
 * result; the loader then asks the sources one after another, and GuideReplyReader turns a reply
 * into programmes. Some tests call the building, shuffling and page rules directly. The others set
 * the guide settings, route replies on a loopback server and then call download(). The base
 * fixture's clock stands on Friday 15 January 2027, which is where 20270115, 5 and fri in the
 * addresses come from.
 */
#include "GuideFixture.h"
#include "GuideReplyReader.h"
#include "PlayListDataHelp.h"
#include "Settings.h"

#include <QProcess>
#include <QStringEncoder>

namespace {

// An empty list without an error is a valid end of a download, so done is what tells it from a
// completion that never ran.
struct Outcome
{
    bool done = false;
    QVariantList items;
    std::optional<HttpError> error;
};

QVariantMap programme(const QString &time, const QString &title)
{
    return {{"time", time}, {"title", title}};
}

class GuideDownloadTest : public GuideTestBase
{
protected:
    // Runs one download of the channel's guide to its end.
    Outcome download(const QString &channelParameters)
    {
        Outcome outcome;
        PlayListDataHelp::Ptr loader = PlayListDataHelp::create();
        loader->initPlayListURL(channelParameters);
        // The completion writes into a local by reference, so the function waits for it before
        // returning.
        loader->getPlayListData([&outcome](const QVariantList &items, const std::optional<HttpError> &error) {
            EXPECT_FALSE(outcome.done) << "the completion ran twice";
            outcome = {true, items, error};
        });
        loader.reset(); // the walk keeps its loader
        EXPECT_TRUE(TestSupport::waitUntil([&] { return outcome.done; }));
        return outcome;
    }
};

// The text as the channel list carries it while its encryption is on: base64 of AES-256-CBC
// under the channel-list key, made by the openssl command-line tool, padding left off.
QString encrypted(const QString &plain)
{
    // AES-256 takes a key of 32 bytes: a longer setting is cut and a shorter one filled up with
    // zero bytes, so 20 bytes would get 12 more. The command line wants the key as hex digits, and
    // the 32 zeros after -iv are the 16 bytes of the block.
    QByteArray key = Settings::value("ChannelListKey").toUtf8().left(32);
    key.append(QByteArray(32 - key.size(), '\0'));
    QProcess openssl;
    openssl.start("openssl", {"enc", "-aes-256-cbc", "-K", key.toHex(), "-iv", QString(32, '0'), "-base64", "-A"});
    openssl.write(plain.toUtf8());
    // The tool reads to the end of its input, so the channel has to be closed before waiting for
    // it to finish.
    openssl.closeWriteChannel();
    EXPECT_TRUE(openssl.waitForFinished());
    return QString::fromLatin1(openssl.readAllStandardOutput().trimmed()).remove('=');
}

// Holds a second channel too, whose programme must not turn up in the guide of cctv1.
const QByteArray kTypeC = R"({"cctv1":{"program":[{"t":"晚间新闻","showTime":"23:30"},{"t":"午夜剧场","showTime":"1:15"}]},
                             "other":{"program":[{"t":"x","showTime":"2:00"}]}})";

} // namespace

TEST_F(GuideDownloadTest, SourcesAreBuiltFromTheEntriesThatHaveAParameter)
{
    struct Case
    {
        const char *what;
        QString entries, headers, parameters;
        QStringList addresses; // "type address" in order
        // An absent value and an empty dictionary differ: the first means that no header string
        // stood at the source's position, the second that one did but held no pair. In the header
        // case "##" parts the sources, "||" the pairs and "==" name from value, so "A" gives an
        // empty dictionary and the third source gets none.
        QList<std::optional<QVariantMap>> headerDictionaries;
    };
    // Entries and parameters are matched by position, and skipped entries still use up theirs:
    // after an unknown type and an entry without a colon, the third entry gets the third
    // parameter, "c". The first placeholder takes the parameter and the second depends on the
    // type: the date for c, the weekday number for m, its short name for s and nothing for y.
    const QList<Case> cases = {
        {"an empty parameter leaves its entry out", "c:http://h/c/%@/%@,n:http://h/n/%@/%@,o:http://h/o/%@/%@", "",
         "p0,,p2", {"c http://h/c/p0/20270115", "o http://h/o/p2/20270115"}, {std::nullopt, std::nullopt}},
        {"more entries than parameters", "y:http://h/y/%@,m:http://h/m/%@", "", "p0",
         {"y http://h/y/p0"}, {std::nullopt}},
        {"each type fills its own placeholders", "m:http://h/m/%@-%@,s:http://h/s/%@-%@,y:http://h/y/%@-%@", "",
         "a,b,c", {"m http://h/m/a-5", "s http://h/s/b-fri", "y http://h/y/c-"}, {std::nullopt, std::nullopt, std::nullopt}},
        {"unknown types and entries without a colon are skipped", "x:http://h/x,nocolon,c:http://h/%@", "",
         "a,b,c", {"c http://h/c"}, {std::nullopt}},
        {"templates are filled literally, never as formats", "c:http://h/%s%d%n%@/%%/%@%x", "", "p",
         {"c http://h/%s%d%np/%%/20270115%x"}, {std::nullopt}},
        {"header strings by position, none past the end",
         "c:http://h/1/%@,c:http://h/2/%@,c:http://h/3/%@", "Referer==r||X==1##A", "a,b,c",
         {"c http://h/1/a", "c http://h/2/b", "c http://h/3/c"},
         {QVariantMap{{"Referer", "r"}, {"X", "1"}}, QVariantMap{}, std::nullopt}},
        {"no channel parameters, no sources", "c:http://h/%@", "", "", {}, {}},
        {"no guide setting, no sources", "", "", "a", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The third argument says whether the two texts are encrypted; here they are plain.
        const QList<GuideSource> sources = GuideSources::build(c.entries, c.headers, false, c.parameters);
        QStringList addresses;
        QList<std::optional<QVariantMap>> headers;
        for (const GuideSource &s : sources) {
            addresses << s.type + " " + s.address;
            headers << s.header;
        }
        EXPECT_EQ(addresses, c.addresses);
        EXPECT_EQ(headers, c.headerDictionaries);
    }
}

TEST_F(GuideDownloadTest, EncryptedGuideSettingsAreReadAfterDecryption)
{
    const QList<GuideSource> sources = GuideSources::build(encrypted("c:http://h/c?id=%@&amp;day=%@,y:http://h/y/%@"),
                                                           encrypted("Referer==http://r/&amp;x"), true, "a,b");
    ASSERT_EQ(sources.size(), 2);
    // The escaped ampersand is turned back after decryption, in the address as well as in the
    // header value.
    EXPECT_EQ(sources[0].address, "http://h/c?id=a&day=20270115");
    EXPECT_EQ(sources[0].header, (QVariantMap{{"Referer", "http://r/&x"}}));
    EXPECT_EQ(sources[1].address, "http://h/y/b");

    // An entry text that cannot be decrypted leaves nothing to ask, so there are no sources and
    // one line is logged. For the header text, below, the same failure costs only the headers.
    EXPECT_TRUE(GuideSources::build("bm90IGEgY2lwaGVydGV4dA", "", true, "a").isEmpty());
    EXPECT_EQ(logged.filter("parse tvmao showitem failed").size(), 1);
    EXPECT_EQ(GuideSources::build("c:http://h/%@", "bm90IGEgY2lwaGVydGV4dA", true, "a").size(), 1)
        << "an unreadable header text leaves the sources without headers";
    // The filter text has to occur in the logged line letter for letter, so the two must be
    // changed together.
    EXPECT_EQ(logged.filter("get a excetipn").size(), 1);
}

// For N sources there are 2 × N exchanges, each of two drawn positions. With two sources the draws
// 0,1 1,1 0,0 1,1 swap once and put b first; 0,1 1,0 0,0 1,1 swap twice and restore the order.
TEST_F(GuideDownloadTest, ShuffleExchangesDrawnPositions)
{
    const QList<GuideSource> built =
        GuideSources::build("c:http://h/a/%@,c:http://h/b/%@", "", false, "1,2");
    struct Case { const char *what; int count; QList<int> draws; QStringList order; };
    const QList<Case> cases = {
        {"equal draws change nothing", 2, {1, 1, 0, 0, 1, 1, 0, 0}, {"http://h/a/1", "http://h/b/2"}},
        {"one exchange", 2, {0, 1, 1, 1, 0, 0, 1, 1}, {"http://h/b/2", "http://h/a/1"}},
        {"two exchanges", 2, {0, 1, 1, 0, 0, 0, 1, 1}, {"http://h/a/1", "http://h/b/2"}},
        {"one source stays", 1, {0, 0}, {"http://h/a/1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<GuideSource> sources = built.mid(0, c.count);
        int next = 0;
        GuideSources::setDraw([&](int count) {
            EXPECT_EQ(count, c.count);
            // value() gives 0 past the end of the list, which is how the single source gets its
            // four draws from a list of two.
            return c.draws.value(next++);
        });
        GuideSources::shuffle(sources);
        EXPECT_EQ(next, 4 * c.count) << "2 × N exchanges of two draws";
        QStringList order;
        for (const GuideSource &s : sources)
            order << s.address;
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(GuideDownloadTest, TheSystemDrawGivesBothOrdersOfTwoSources)
{
    // Takes the test's draw away, so that the system's own is used.
    GuideSources::setDraw({});
    const QList<GuideSource> built = GuideSources::build("c:http://h/a/%@,c:http://h/b/%@", "", false, "1,2");
    QSet<QString> firsts;
    // Stops as soon as both sources have come first once. With even draws, 200 rounds that all
    // begin with the same source are practically impossible.
    for (int round = 0; round < 200 && firsts.size() < 2; ++round) {
        QList<GuideSource> sources = built;
        GuideSources::shuffle(sources);
        ASSERT_EQ(sources.size(), 2);
        firsts << sources.first().address;
        MainQueue::advance(1); // the generator is reseeded from the clock as well
    }
    EXPECT_EQ(firsts.size(), 2);
}

TEST_F(GuideDownloadTest, EveryExtractionTypeReadsItsLoopbackDocument)
{
    // The page for type n is sent as GB18030 bytes and names no encoding itself, so readable
    // titles show that the reader decodes them.
    QStringEncoder toGB18030("GB18030");
    const QByteArray cntvPage = toGB18030(QStringLiteral(
        "<html><body><div class=\"content_list\"><dl>"
        "<dd><span class=\"time\">07:30</span>新闻早班车</dd><dd><span class=\"time\">19:00</span>新闻联播</dd>"
        "</dl></div></body></html>"));
    struct Case
    {
        const char *type;
        QByteArray path; // where the filled template points
        QByteArray reply;
        QVariantList items;
    };
    // The replies mix good entries with ones to be dropped. For y, numbers become text, while a
    // null title, a true/false time, a loose string and a list as title are left out. An s row
    // without its attribute is skipped, but an o entry without a title stays, with an empty one.
    // Leading zeros go from the hour, so 08:00 becomes 8:00.
    const QList<Case> cases = {
        {"c", "/c/cctv1/20270115", kTypeC, {programme("23:30", "晚间新闻"), programme("1:15", "午夜剧场")}},
        {"y", "/y/cctv1/", R"([{"epg_title":"天气预报","start_time":"2027-01-15 19:30"},
                              {"epg_title":2046,"start_time":1830},{"epg_title":null,"start_time":"x"},
                              {"epg_title":"t","start_time":true},"loose",{"epg_title":["a"],"start_time":"1"}])",
         {programme("2027-01-15 19:30", "天气预报"), programme("1830", "2046")}},
        {"m", "/m/cctv1/5",
         "<html><body><div class=\"epg\"><ul id=\"pgrow\">"
         "<li><span class=\"am\">08:00</span><a href=\"#\">朝闻天下</a><i>(直播)</i></li>"
         "<li><span class=\"pm\">19:00</span><a>新闻联播</a></li>"
         "<li><a>no time</a></li></ul></div></body></html>",
         {programme("8:00", "朝闻天下(直播)"), programme("19:00", "新闻联播")}},
        {"n", "/n/cctv1/20270115", cntvPage, {programme("7:30", "新闻早班车"), programme("19:00", "新闻联播")}},
        {"s", "/s/cctv1/fri",
         "<html><body><table id=\"epgTable\">"
         "<tr><td class=\"time\" data-time=\"21:05\">21:05</td><td class=\"name\">晚间新闻</td></tr>"
         "<tr><td class=\"time\">22:00</td><td class=\"name\">no attribute</td></tr>"
         "</table></body></html>",
         {programme("21:05", "晚间新闻")}},
        {"o", "/o/cctv1/20270115",
         "<html><body><ul class=\"programs\">"
         "<li><time datetime=\"12:00\">noon</time><p class=\"title\">午间新闻</p></li>"
         "<li><time datetime=\"13:00\">one</time></li>"
         "</ul></body></html>",
         {programme("12:00", "午间新闻"), programme("13:00", "")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        LoopbackHttpServer site;
        // A new server for each type, so the request count below belongs to this case alone.
        site.route("GET", c.path, {.body = c.reply});
        const QString templ = QString(c.type) + ":" + site.url("/" + QString(c.type) + "/%@/%@");
        setGuideSettings(templ, {});
        const Outcome outcome = download("cctv1");
        EXPECT_EQ(outcome.items, c.items);
        EXPECT_FALSE(outcome.error.has_value());
        // The single source answers with programmes, so it is asked exactly once.
        EXPECT_EQ(site.requestCount(c.path), 1);
    }
}

TEST_F(GuideDownloadTest, SiteTimesMoveIntoTheDeviceZone)
{
    server.route("GET", "/c/cctv1/20270115", {.body = kTypeC});
    setGuideSettings("c:" + url("/c/%@/%@"), {});
    // Sites give times in UTC+8, so the shift is the device's whole hours minus 8, with the half
    // hour cut off toward zero. At GMT+5:30 that is 5 - 8 = -3: 23:30 becomes 20:30, and 1:15
    // falls before midnight and is dropped. At GMT-3:30 it is -3 - 8 = -11, which turns 23:30 into
    // 12:30.
    struct Case { const char *what; int offset; QVariantList items; };
    const QList<Case> cases = {
        // A site's 23:30 in UTC+8 is 0:30 of the next day at GMT+9, so it leaves the day.
        {"GMT+9: 23:30 becomes 24:30 and is dropped", 9 * 3600, {programme("2:15", "午夜剧场")}},
        {"GMT: 1:15 becomes -7:15 and is dropped", 0, {programme("15:30", "晚间新闻")}},
        {"GMT+5:30 counts as 5 hours", 5 * 3600 + 1800, {programme("20:30", "晚间新闻")}},
        {"GMT-3:30 counts as -3 hours", -(3 * 3600 + 1800), {programme("12:30", "晚间新闻")}},
        {"UTC+8, the sites' own zone", 8 * 3600, {programme("23:30", "晚间新闻"), programme("1:15", "午夜剧场")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GuideCalendar::setTimeZone(QTimeZone(c.offset));
        EXPECT_EQ(download("cctv1").items, c.items);
    }
}

TEST_F(GuideDownloadTest, TheWalkTriesSourcesInTurnUntilOneHasProgrammes)
{
    server.route("GET", "/good/cctv1", {.body = kTypeC});
    server.route("GET", "/empty/cctv1", {.body = R"({"cctv1":{"program":[]}})"});
    // The time "2" has no colon, and that makes the whole reply count as having no programmes, the
    // good 1:00 entry included.
    server.route("GET", "/nocolon/cctv1",
                 {.body = R"({"cctv1":{"program":[{"t":"a","showTime":"1:00"},{"t":"b","showTime":"2"}]}})"});
    // The error handed over is that of the last request: /missing at the end gives Status, while a
    // failure followed by a good source gives none. /missing has no route, which is what makes it
    // fail. The request counts hold only while the shuffle leaves the sources in the order written
    // here.
    struct Case
    {
        const char *what;
        QStringList paths; // one source per path, type c, parameter "cctv1"
        int expectedItems;
        std::optional<HttpError::Kind> error;
        int requests;
    };
    const QList<Case> cases = {
        {"failures, then a source with programmes", {"/missing", "/empty", "/good"}, 2, std::nullopt, 3},
        {"the first good source ends the walk", {"/good", "/missing"}, 2, std::nullopt, 1},
        {"a time without a colon spoils its reply", {"/nocolon", "/good"}, 2, std::nullopt, 2},
        {"only replies without programmes", {"/empty", "/nocolon"}, 0, std::nullopt, 2},
        {"the last request failed", {"/empty", "/missing"}, 0, HttpError::Kind::Status, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The server is shared by the cases and keeps its requests, so each case counts from where
        // it began.
        const int before = int(server.requests().size());
        QStringList entries, parameters;
        for (const QString &path : c.paths) {
            entries << "c:" + url(path + "/%@");
            parameters << "cctv1";
        }
        setGuideSettings(entries.join(","), {});
        const Outcome outcome = download(parameters.join(","));
        EXPECT_EQ(outcome.items.size(), c.expectedItems);
        EXPECT_EQ(outcome.error.has_value(), c.error.has_value());
        if (outcome.error && c.error)
            EXPECT_EQ(outcome.error->kind, *c.error);
        EXPECT_EQ(server.requests().size() - before, c.requests);
    }
}

TEST_F(GuideDownloadTest, WalkEndsWithoutRequestsWhenThereIsNothingToAsk)
{
    // In the second case the first entry has a type but no address. The walk ends there with an
    // empty result and no error, and the good source behind it is not asked.
    struct Case { const char *what; QString entries; QString parameters; };
    const QList<Case> cases = {
        {"no sources", "c:" + url("/good/%@"), ""},
        {"an empty address stops the walk", "c:," + QString("c:") + url("/good/%@"), "a,b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setGuideSettings(c.entries, {});
        const Outcome outcome = download(c.parameters);
        EXPECT_TRUE(outcome.items.isEmpty());
        EXPECT_FALSE(outcome.error.has_value());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(GuideDownloadTest, TheGuideSiteGetsItsHomeAsRefererWhenTheHeaderHasNone)
{
    // Puts the loopback host in the place of the guide site for one test. The destructor brings
    // the old settings back even when an ASSERT leaves the test early.
    struct SiteSettings
    {
        SiteSettings() { set("127.0.0.1", "http://guide.home/"); }
        ~SiteSettings() { set(host, home); }
        static void set(const QString &h, const QString &page)
        {
            Settings::set("GuideSiteHost", h);
            Settings::set("GuideSiteHome", page);
        }
        // These two are initialized before the constructor's body runs, so they hold the old
        // settings and not the ones it sets.
        const QString host = Settings::value("GuideSiteHost");
        const QString home = Settings::value("GuideSiteHome");
    };
    const SiteSettings site;
    // A reply without programmes keeps the walk going, so that all three sources are asked.
    server.route("GET", "/e/c", {.body = R"({"c":{"program":[]}})"});
    setGuideSettings(QStringList{"c:" + url("/e/%@"), "c:" + url("/e/%@"), "c:" + url("/e/%@")}.join(","),
                     "X-Site==1##Referer==http://own/");
    // The header strings go by position: the first source has X-Site but no Referer and gets the
    // home page, the second keeps its own Referer, and the third has no header string and is sent
    // none.
    download("c,c,c");
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].header("Referer"), "http://guide.home/");
    EXPECT_EQ(server.requests()[0].header("X-Site"), "1");
    EXPECT_EQ(server.requests()[1].header("Referer"), "http://own/");
    EXPECT_FALSE(server.requests()[2].hasHeader("Referer")) << "a source without header strings gets none";
}

TEST_F(GuideDownloadTest, PageRulesReadTimesAndTitlesByChildrenAttributesAndPositions)
{
    // The rules are parsed from XML text, so they reach the reader as the node lists that the
    // parser produces and not as maps built by hand.
    const auto rules = [](const QByteArray &xml) {
        return GuideFixture::parseXml("<Xpaths>" + xml + "</Xpaths>").value("Children").toList();
    };
    const auto text = [](const QString &value) { return QVariantMap{{"Name", "Content"}, {"Value", value}}; };
    const auto element = [](const QString &name, const QVariantList &children, const QVariantMap &attributes = {}) {
        return QVariantMap{{"Name", name}, {"Attribute", attributes}, {"Children", children}};
    };
    // A time node whose two children are text pieces, then a title element.
    const QVariantMap entry = element("li", {element("span", {text("08:00"), text("08:30")}, {{"data-time", "20:30"}}),
                                             element("b", {text("标题")}), text("尾")});
    struct Case { const char *what; QByteArray time; QByteArray title; QVariantList items; };
    // The entry's children are the span at 0, the b element at 1 and the loose text at 2, and
    // EndIndex is included: 1 to 2 joins the title and the loose text. -5 to 99 is clamped to 0 to
    // 2, where the span adds only its first text, 08:00.
    const QList<Case> cases = {
        {"ChildrenIndex 1 takes the second text piece", R"(<GetTime by="Children" ChildrenIndex="1">span</GetTime>)",
         R"(<GetTitle BeginIndex="1" EndIndex="2"/>)", {programme("8:30", "标题尾")}},
        {"ChildrenIndex past the children skips the entry", R"(<GetTime by="Children" ChildrenIndex="2">span</GetTime>)",
         R"(<GetTitle BeginIndex="1" EndIndex="1"/>)", {}},
        {"a negative ChildrenIndex skips the entry", R"(<GetTime by="Children" ChildrenIndex="-1">span</GetTime>)",
         R"(<GetTitle BeginIndex="1" EndIndex="1"/>)", {}},
        {"Begin and End clamp into the children", R"(<GetTime by="Attribute" value="data-time">span</GetTime>)",
         R"(<GetTitle BeginIndex="-5" EndIndex="99"/>)", {programme("20:30", "08:00标题尾")}},
        {"a missing attribute skips the entry", R"(<GetTime by="Attribute" value="none">span</GetTime>)",
         R"(<GetTitle BeginIndex="1" EndIndex="1"/>)", {}},
        {"an unknown by gives an empty time, which has no colon", R"(<GetTime by="Other">span</GetTime>)",
         R"(<GetTitle BeginIndex="1" EndIndex="1"/>)", {}},
        {"no node for the time query", R"(<GetTime by="Children">em</GetTime>)", R"(<GetTitle/>)", {}},
        {"a malformed query skips the entry only", R"(<GetTime by="Children">span|bad</GetTime>)", R"(<GetTitle/>)", {}},
        {"positions from the entry when by is absent", R"(<GetTime BeginIndex="0" EndIndex="0">span</GetTime>)",
         R"(<GetTitle by="Children" ChildrenIndex="0">b</GetTitle>)", {programme("8:00", "标题")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QVariantList items;
        // The same entry is passed twice, so a rule that skips an entry is seen to go on to the
        // next, and a rule that fits has to give its programme two times.
        GuideReplyReader::convertToArrayData(items, {entry, entry}, rules(c.time), rules(c.title));
        QVariantList expected = c.items;
        expected.append(c.items); // both entries read alike
        EXPECT_EQ(items, expected);
    }
}
