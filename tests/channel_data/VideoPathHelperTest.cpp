/*
 * Checks how a page address is turned into a stream address by configured rules. A rule that fits
 * the source gives the address to request, its handlers read the reply, and a result marked as not
 * final starts another pass with that result as its source. The fixture points the test rules at a
 * loopback server, installs them in the shared engine configuration and gathers completions and
 * notifications in one list, which only() waits on. The two steps getinitUrl() and getFinalURL()
 * are also called directly, without any request.
 */
#include "ConfigAgent.h"
#include "ConfigAgent_Engine.h"
#include "LoopbackHttpServer.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextRules.h"
#include "NSDictionaryXPathHelper.h"
#include "SharedHttpClient.h"
#include "VideoPathHelper.h"
#include "XML2Plist.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Text that cannot be read gives an empty map and no failure, so callers have to notice missing
// content themselves.
QVariantMap parse(const QByteArray &xml)
{
    XML2Plist reader;
    reader.loadData(xml);
    return reader.getPlist().value_or(QVariantMap());
}

// The rules of the test document, with SERVER replaced by the given host and port.
QVariantMap engineFixture(const QString &server)
{
    QByteArray xml = TestSupport::readFile(LIVETV_TEST_DATA_DIR "/channel_data/resolver-engine.xml");
    EXPECT_FALSE(xml.isEmpty());
    // The replacement is done on the raw text before parsing, so it reaches addresses, markers and
    // templates alike.
    xml.replace("SERVER", server.toUtf8());
    return parse(xml);
}

// XML attributes are found in the "Attribute" map of an element, so the name is looked up there
// and not among the child nodes.
QVariantMap ruleNamed(const QVariantMap &root, const QString &name)
{
    const QVariantList rules =
        NSDictionaryXPathHelper::selectDictionary(root, "VideoUrlConverts//VideoUrlConvert").value_or(QVariantList());
    for (const QVariant &rule : rules)
        if (rule.toMap().value("Attribute").toMap().value("Name") == name)
            return rule.toMap();
    // ASSERT cannot be used in a function that returns a value. This marks the test as failed and
    // goes on with an empty rule.
    ADD_FAILURE() << "no rule " << name.toStdString();
    return {};
}

// One answer of a resolution, by completion or by notification.
struct Answer
{
    QString kind; // "completion", "OnPlayerVideo", "OnLoadWebPage", "onLoadNextStream"
    // The address of a completion or the object of a notification. It is invalid when a
    // notification carries no object.
    QVariant value;
    // Taken from the completion's error. Notifications have no code, so it stays 0 for them.
    int code = 0;
    // Measured for completions alone; the notification observers record a plain true.
    bool onMainThread = true;
    QString requested; // a notification's source the resolution was asked for
};

class VideoPathHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rules contain this host and port, so it has to be known before engineFixture() is
        // called.
        host = QString("127.0.0.1:%1").arg(server.port());
        root = engineFixture(host);
        ConfigAgent::getInstance();
        ConfigAgent_Engine::getInstance().setData(root);
        Log::setSink([this](const QString &line) { logged << line; });
        // The three observers are registered under the fixture's address, so a single removal in
        // TearDown() covers them.
        for (const char *name : {"OnPlayerVideo", "OnLoadWebPage", "onLoadNextStream"})
            NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification &n) {
                answers.append({n.name, n.object, 0, true, n.userInfo.value(VideoPathHelper::kRequestedSourceKey).toString()});
            });
    }
    void TearDown() override
    {
        // The notification center and the log outlive the fixture, and both hold callbacks that
        // point into it. They must be released before it is destroyed.
        NotificationCenter::defaultCenter().removeObserver(this);
        Log::setSink({});
    }

    QString url(const QString &path) const { return "http://" + host + path; }

    // The callback writes into the fixture, so a test has to wait for its answers before it ends.
    VideoPathHelper::Completion completion()
    {
        return [this](const QString &address, const std::optional<VideoPathError> &error) {
            Answer a{"completion", address, 0, QThread::currentThread() == qApp->thread()};
            if (error) {
                EXPECT_EQ(error->domain, "videoPathHelper");
                a.code = error->code;
            }
            answers.append(a);
        };
    }
    void resolve(const QString &source, const QString &header = {}, const QString &method = {})
    {
        VideoPathHelper::getInstance().processVideoStreamURLWithWebURL(source, header, method, completion());
    }
    // Leaving out the completion makes the resolution answer by notification.
    void resolveByNotification(const QString &source, const QString &header = {})
    {
        VideoPathHelper::getInstance().processVideoStreamURLWithWebURL(source, header, QString());
    }
    // Waits for the answer, then a little longer so that a second answer would show.
    Answer only()
    {
        EXPECT_TRUE(TestSupport::waitUntil([this] { return !answers.isEmpty(); }));
        TestSupport::waitUntil([] { return false; }, 50);
        EXPECT_EQ(answers.size(), 1);
        // value(0) gives a default Answer when the list is empty, so a missing answer shows as
        // failed expectations and not as an access out of range.
        return answers.value(0);
    }

    LoopbackHttpServer server;
    QString host;
    QVariantMap root;
    QList<Answer> answers;
    QStringList logged;
};

// The second address is the one the rule picks, and the spaces around it have to be trimmed; the
// first is there to show a wrong index.
const QByteArray kJsonReply = R"({"data":{"streams":[{"url":"http://h/first.m3u8"},{"url":" http://h/live.m3u8 "}]}})";

} // namespace

// The whole way in one pass: "abc" is cut from the page address and put into the request as
// id=abc, and the second address of the reply becomes the answer.
TEST_F(VideoPathHelperTest, ReadsAJsonReplyByKeyPathAndIndex)
{
    server.route("GET", "/api/json", {.body = kJsonReply});
    resolve(url("/json/abc.html"));
    const Answer a = only();
    EXPECT_EQ(a.kind, "completion");
    EXPECT_EQ(a.value.toString(), "http://h/live.m3u8");
    EXPECT_EQ(a.code, 0);
    EXPECT_TRUE(a.onMainThread);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/api/json?id=abc");
}

TEST_F(VideoPathHelperTest, ReplyHandlersTable)
{
    const QVariantMap json = ruleNamed(root, "JsonRule");
    const QVariantMap text = ruleNamed(root, "StringRule");
    const QVariantMap chain = ruleNamed(root, "ChainRule");
    struct Case
    {
        const char *name;
        QVariantMap rule;
        QByteArray reply;
        QString expected; // null: no address
        bool final = true;
    };
    const Case cases[] = {
        {"index picks from the array of the dictionaries' values", json, kJsonReply, "http://h/live.m3u8"},
        {"an index past the array gives nothing",
         json, R"({"data":{"streams":[{"url":"http://h/a"}]}})", QString()},
        {"a missing entry is a null, not a text",
         json, R"({"data":{"streams":[{"url":"http://h/a"},{"other":1}]}})", QString()},
        {"a number is not a text", json, R"({"data":{"streams":[{"url":1},{"url":2}]}})", QString()},
        {"a path ending at a text gives no candidate",
         json, R"({"data":{"streams":{"url":"http://h/a"}}})", QString()},
        {"a path through an array of dictionaries",
         json, R"({"data":[{"streams":{"url":"http://h/x"}},{"streams":{"url":"http://h/y"}}]})", "http://h/y"},
        {"JSON that cannot be read falls to the STRING handler", json, "url=http://h/s.m3u8;rest", "http://h/s.m3u8"},
        {"a JSON handler without a candidate falls to the STRING handler",
         json, R"({"data":{},"x":"url=http://h/t.m3u8;"})", "http://h/t.m3u8"},
        {"escaped slashes become plain", text, R"(player({file: "http:\/\/h\/e.m3u8"}))", "http://h/e.m3u8"},
        {"a Tyies without a prefix node is passed over", text, R"(x "y" file: "http://h/p")", "http://h/p"},
        {"the cut runs to the end without the suffix", text, "file: \"http://h/open", "http://h/open"},
        {"a Tyies without a suffix node gives nothing", text, "bare:http://h/b", QString()},
        {"NotFinalUrl \"0\" still marks a further page", chain, R"({"hops":[{"href":"string/next"}]})",
         QString("http://SERVER/string/next").replace("SERVER", host), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true, so the chain case proves that the call clears it.
        bool final = true;
        const QString address = VideoPathHelper::getFinalURL(c.rule, c.reply, final);
        // QString treats a null and an empty text as equal, so whether there is an address at all
        // needs its own check.
        EXPECT_EQ(address.isNull(), c.expected.isNull()) << address.toStdString();
        EXPECT_EQ(address, c.expected);
        EXPECT_EQ(final, c.final);
    }

    // A reply that is not UTF-8 is read as GB18030.
    QStringEncoder toGb("GB18030");
    const QByteArray gb = toGb.encode(QString::fromUtf8("频道=cctv1;"));
    // Makes sure the sample really is invalid UTF-8; otherwise the GB18030 branch would not be
    // reached.
    ASSERT_FALSE(Text::decodeUtf8Strict(gb));
    bool final = true;
    // The cut yields "cctv1", and the rule completes it to a full address.
    EXPECT_EQ(VideoPathHelper::getFinalURL(text, gb, final), "http://h/cctv1.m3u8");
}

// There are three outcomes to tell apart: an address, no address when the rule does not fit or
// lacks a node, and a VideoPathRuleError when the rule or its cut is invalid.
TEST_F(VideoPathHelperTest, RequestAddressOfARule)
{
    const QVariantMap json = ruleNamed(root, "JsonRule");
    EXPECT_EQ(VideoPathHelper::getinitUrl(json, url("/json/abc.html")), url("/api/json?id=abc"));
    // Without the ".html" that ends the cut, the id runs to the end of the address, so both forms
    // ask for the same thing.
    EXPECT_EQ(VideoPathHelper::getinitUrl(json, url("/json/abc")), url("/api/json?id=abc"));
    EXPECT_FALSE(VideoPathHelper::getinitUrl(json, url("/other/abc.html")));
    // Without a prefix marker node the address itself is asked.
    EXPECT_EQ(VideoPathHelper::getinitUrl(ruleNamed(root, "StringRule"), url("/string/s?a=1")), url("/string/s?a=1"));
    // An empty checker text is never found.
    EXPECT_FALSE(VideoPathHelper::getinitUrl(ruleNamed(root, "EmptyChecker"), url("/x")));
    // Invalid cuts: the suffix before the prefix, or no prefix.
    const QVariantMap cut = ruleNamed(root, "CutRule");
    // The cut takes what stands between "[" and "]", here "s1". In the next line the closing mark
    // comes first, and in the one after it the opening mark is missing.
    EXPECT_EQ(VideoPathHelper::getinitUrl(cut, url("/cut/[s1]")), url("/string/s1"));
    EXPECT_THROW(VideoPathHelper::getinitUrl(cut, url("/cut/]s1[")), VideoPathRuleError);
    EXPECT_THROW(VideoPathHelper::getinitUrl(cut, url("/cut/s1]")), VideoPathRuleError);
    // A checker node without its attribute is a broken rule; a rule without its suffix or
    // template node makes no address.
    const QVariantMap noValue = parse("<VideoUrlConvert><OriURL><IDCheckerStr/></OriURL></VideoUrlConvert>");
    EXPECT_THROW(VideoPathHelper::getinitUrl(noValue, "http://h/"), VideoPathRuleError);
    // The checker text "h/" does occur in the address, so the missing suffix node alone is the
    // reason for the empty result.
    const QVariantMap noSuffix = parse("<VideoUrlConvert><OriURL><IDCheckerStr value=\"h/\"/>"
                                       "<PrefixChekerStr><Value>h/</Value></PrefixChekerStr>"
                                       "<TargetURLTemplate><Value>%@</Value></TargetURLTemplate>"
                                       "</OriURL></VideoUrlConvert>");
    EXPECT_FALSE(VideoPathHelper::getinitUrl(noSuffix, "http://h/x"));
}

// A source may read as address, "@@", header string, "##", template. The header string and the
// template must not show up in the request address.
TEST_F(VideoPathHelperTest, TemplatesAndHeaderStringsOfTheSource)
{
    server.route("GET", "/api/json", {.body = kJsonReply});
    struct Case
    {
        const char *name;
        QString source, callerHeader;
        QByteArray sentToken; // empty: none sent
        QString answer;
    };
    const QString src = url("/json/abc.html");
    // In the first case only the first %@ takes the address and the second becomes empty. The %d,
    // %s and %n stay as they are, so the template must not be handed to a printf-like function.
    const Case cases[] = {
        {"the source's header string when the caller gives none",
         src + "@@X-Token==from-source##http://proxy/%d%s%n/play?u=%@&again=%@", "", "from-source",
         "http://proxy/%d%s%n/play?u=http://h/live.m3u8&again="},
        {"the caller's header string wins", src + "@@X-Token==from-source##%@", "X-Token==from-caller",
         "from-caller", "http://h/live.m3u8"},
        {"a template without a header string", src + "##[%@]", "", "", "[http://h/live.m3u8]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        // The server keeps the requests of earlier cases, so this one is counted from here.
        const int before = server.requests().size();
        resolve(c.source, c.callerHeader);
        EXPECT_EQ(only().value.toString(), c.answer);
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().last().header("X-Token"), c.sentToken);
    }
}

// "@@" marks a header string only when a "##" template follows. Here it belongs to the address, so
// the server is asked for the full path and only the caller's token is sent.
TEST_F(VideoPathHelperTest, AnAtAtWithoutTemplateStaysInTheAddress)
{
    const QString source = url("/string/s@@X-Token==in-address");
    server.route("GET", "/string/s@@X-Token==in-address", {.body = "file: \"http://h/at.m3u8\""});
    resolve(source, "X-Token==caller");
    EXPECT_EQ(only().value.toString(), "http://h/at.m3u8");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("X-Token"), "caller");
}

TEST_F(VideoPathHelperTest, ChainedPassesKeepHeaderAndMethodAndAnswerByNotification)
{
    // Both routes exist for POST alone, so the second pass would find no route if it fell back to
    // GET. The relative "string/b" is completed by the rule to an address on this server.
    server.route("POST", "/chain/a", {.body = R"({"hops":[{"href":"string/b"}]})"});
    server.route("POST", "/string/b", {.body = "file: \"http://h/chained.m3u8\""});
    VideoPathHelper::getInstance().processVideoStreamURLWithWebURL(url("/chain/a") + "##tpl:%@", "X-Token==t",
                                                                   "POST");
    const Answer a = only();
    EXPECT_EQ(a.kind, "OnPlayerVideo");
    // The further pass reads its own source: the earlier template no longer applies.
    EXPECT_EQ(a.value.toString(), "http://h/chained.m3u8");
    // The notification names the source the caller passed in, template included, and not the
    // address of the further pass.
    EXPECT_EQ(a.requested, url("/chain/a") + "##tpl:%@");
    ASSERT_EQ(server.requests().size(), 2);
    for (const auto &request : server.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("X-Token"), "t");
    }
}

TEST_F(VideoPathHelperTest, ANotFinalChainStopsAfterEightPasses)
{
    // The reply leads back to the same address and is marked as not final, so without a limit the
    // passes would go on for ever.
    server.route("GET", "/loop/x", {.body = "go:x;"});
    resolve(url("/loop/x"));
    const Answer a = only();
    EXPECT_EQ(a.code, VideoPathHelper::kWebPageError);
    EXPECT_EQ(a.value.toString(), url("/loop/x"));
    // The number of requests has to match the limit exactly, so the pass beyond it is stopped
    // before it sends anything.
    EXPECT_EQ(server.requests().size(), VideoPathHelper::kMaxPasses);
}

// The form depends on the source. Without a template the answer is code 1 with the page address,
// or OnLoadWebPage; with a template it is code 2 without an address, or onLoadNextStream.
TEST_F(VideoPathHelperTest, FailuresAnswerOnceWithTheRightForm)
{
    server.route("GET", "/string/fail", {.status = 500});
    server.route("GET", "/string/empty", {.body = "file: \"\""});
    server.route("GET", "/string/none", {.body = "nothing to read"});
    server.route("GET", "/chain/broken", {.body = R"({"hops":[{"href":"string/fail"}]})"});
    struct Case
    {
        const char *name;
        QString source;
        bool synchronous; // answered before the call returns
        int code;
        QString address;  // passed along with code 1
    };
    // Failures found before a request is made are answered inside the call, the others after the
    // reply. In the chain case the first source has a template, but the second pass fails on its
    // own source without one, so the result is code 1 with the address of that second pass.
    const Case cases[] = {
        {"no rule, no template", url("/norule/p"), true, 1, url("/norule/p")},
        {"no rule, a template", url("/norule/p") + "##%@", true, 2, QString()},
        {"a request that fails", url("/string/fail"), false, 1, url("/string/fail")},
        {"a request that fails, with a template", url("/string/fail") + "##%@", false, 2, QString()},
        {"an empty address", url("/string/empty"), false, 1, url("/string/empty")},
        {"a reply without an address", url("/string/none") + "##%@", false, 2, QString()},
        {"a further pass is judged by its own source", url("/chain/broken") + "##%@", false, 1,
         url("/string/fail")},
        {"an invalid cut", url("/cut/]x[") + "##%@", true, 2, QString()},
    };
    for (bool byNotification : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byNotification ? " (notification)" : " (completion)"));
            answers.clear();
            if (byNotification)
                resolveByNotification(c.source);
            else
                resolve(c.source);
            // Looked at before any waiting, so it separates answers given during the call from
            // later ones.
            EXPECT_EQ(answers.size(), c.synchronous ? 1 : 0);
            const Answer a = only();
            if (!byNotification) {
                EXPECT_EQ(a.kind, "completion");
                EXPECT_EQ(a.code, c.code);
                EXPECT_EQ(a.value.toString(), c.address);
                // With code 2 the address has to be null, not merely empty.
                EXPECT_EQ(a.value.toString().isNull(), c.code == 2);
            } else if (c.code == 1) {
                EXPECT_EQ(a.requested, c.source);
                EXPECT_EQ(a.kind, "OnLoadWebPage");
                EXPECT_EQ(a.value.toString(), c.address);
            } else {
                EXPECT_EQ(a.requested, c.source);
                EXPECT_EQ(a.kind, "onLoadNextStream");
                EXPECT_FALSE(a.value.isValid());
            }
        }
    }
    // The invalid cut is the one case that logs this line, and it runs once by completion and once
    // by notification. Failed requests and missing rules must not add to the count.
    EXPECT_TRUE(logged.filter("parse link video failed network :exception:").size() == 2);
}

TEST_F(VideoPathHelperTest, NoEngineConfigurationMeansNoRule)
{
    ConfigAgent_Engine::getInstance().setData(std::nullopt);
    resolve(url("/json/abc.html"));
    // No wait is needed, because without a rule the answer is given before the call returns.
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].code, 1);
    EXPECT_TRUE(server.requests().isEmpty());
}

// getinitUrl() throws for a checker without its value. The resolution has to turn that into an
// ordinary answer, here code 1 because the source has no template, and log it once.
TEST_F(VideoPathHelperTest, ABrokenRuleFailsThePassAsAnError)
{
    ConfigAgent_Engine::getInstance().setData(parse(
        "<DiruEngineConfig version=\"1\"><VideoUrlConverts><VideoUrlConvert Name=\"Broken\">"
        "<OriURL><IDCheckerStr/></OriURL></VideoUrlConvert></VideoUrlConverts></DiruEngineConfig>"));
    resolve("http://127.0.0.1:1/page");
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].code, 1);
    EXPECT_EQ(answers[0].value.toString(), "http://127.0.0.1:1/page");
    EXPECT_EQ(logged.filter("parse link video failed network :exception:").size(), 1);
}

TEST_F(VideoPathHelperTest, TheRegionalHeaderStringOnlyWhenNoneIsGiven)
{
    Settings::set("RegionalStationServer", host + "/station");
    Settings::set("RegionalDeviceHash", "0123456789abcdef0123456789abcdef01234567");
    Settings::set("RegionalUserNumber", "654321");
    // The device hash from the settings follows "_t" and the user number follows "_u".
    const QByteArray regionalAgent =
        "srx0.6.0_x542#1.6.6_l996_n567_t0123456789abcdef0123456789abcdef01234567_piPad 2 (WiFi)_u654321";
    for (const char *path : {"/yn/1", "/station/1", "/string/1"})
        server.route("GET", path, {.body = "file: \"http://h/r.m3u8\""});
    struct Case
    {
        QString source, header;
        QByteArray userAgent, fee;
    };
    const QByteArray fixedAgent = SharedHttpClient::fixedUserAgent().toUtf8();
    // A header string that is given switches the regional one off as a whole, even if it names no
    // User-Agent. With "X-A==1" the request therefore carries the fixed agent and no fee.
    const Case cases[] = {
        {url("/yn/1"), "", regionalAgent, "0"},                      // by the rule's name
        {url("/station/1"), "", regionalAgent, "0"},                 // by the station's server
        {url("/yn/1"), "User-Agent==Mine", "Mine", ""},             // the caller's header string
        {url("/yn/1") + "@@X-A==1##%@", "", fixedAgent, ""},         // the source's header string
        {url("/string/1"), "", fixedAgent, ""},                      // another station
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        answers.clear();
        resolve(c.source, c.header);
        EXPECT_EQ(only().value.toString(), "http://h/r.m3u8");
        EXPECT_EQ(server.requests().last().header("User-Agent"), c.userAgent);
        EXPECT_EQ(server.requests().last().header("fee"), c.fee);
    }
}

// The source, its template and its callback must belong to one resolution. If they were shared,
// the slow answer would lose "first:" or report the address of the fast one.
TEST_F(VideoPathHelperTest, OverlappingResolutionsKeepTheirOwnSources)
{
    // The first waits for its reply while the second starts, answers and fails.
    server.route("GET", "/string/slow", {.body = "file: \"http://h/slow.m3u8\"", .delayMs = 200});
    server.route("GET", "/string/fast", {.status = 404});
    resolve(url("/string/slow") + "##first:%@");
    resolve(url("/string/fast"));
    ASSERT_TRUE(TestSupport::waitUntil([this] { return answers.size() == 2; }));
    // The resolution started second answers first, since the reply to the other is held back for
    // 200 ms.
    EXPECT_EQ(answers[0].code, 1);
    EXPECT_EQ(answers[0].value.toString(), url("/string/fast"));
    EXPECT_EQ(answers[1].code, 0);
    EXPECT_EQ(answers[1].value.toString(), "first:http://h/slow.m3u8");
}

TEST_F(VideoPathHelperTest, AResolutionStartedOnAWorkerThreadIsAnsweredOnTheMainThread)
{
    server.route("GET", "/api/json", {.body = kJsonReply});
    std::thread worker([this] { resolve(url("/json/abc.html")); });
    // The main thread is blocked here, so the answer cannot be delivered before only() waits for
    // it, and the list is not touched from two threads.
    worker.join();
    const Answer a = only();
    EXPECT_EQ(a.value.toString(), "http://h/live.m3u8");
    EXPECT_TRUE(a.onMainThread);
}
