// A real browser (headless Chromium, driven through chromedriver's WebDriver HTTP interface)
// uploads files through the upload page, in each language of the application.
#include "ServerTestSupport.h"
#include "UploadPageServer.h"

#include "Bundle.h"
#include "TestSupport.h"
#include "TextRules.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

const char *elementKey = "element-6066-11e4-a52e-4f735466cecf";

// Starts chromedriver on a port it picks itself (a port found free here could be taken by
// another test before the driver binds it) and returns that port, read from its first lines;
// 0 if it did not start.
quint16 startDriver(QProcess &driver)
{
    driver.setProcessChannelMode(QProcess::MergedChannels);
    driver.start("chromedriver", {"--port=0", "--allowed-ips=127.0.0.1"});
    if (!driver.waitForStarted())
        return 0;
    static const QRegularExpression started(QStringLiteral("started successfully on port (\\d+)"));
    QByteArray output;
    quint16 port = 0;
    TestSupport::waitUntil([&] {
        output += driver.readAll();
        port = started.match(QString::fromUtf8(output)).captured(1).toUShort();
        return port != 0 || driver.state() != QProcess::Running;
    }, 60000);
    return port;
}

// The few WebDriver calls the test needs, answered synchronously.
class WebDriver
{
public:
    explicit WebDriver(quint16 port)
        : m_base(QStringLiteral("http://127.0.0.1:%1").arg(port))
    {
        m_network.setProxy(QNetworkProxy::NoProxy);
    }

    QJsonValue call(const QByteArray &verb, const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_network.sendCustomRequest(request, verb,
                                                           verb == "GET" ? QByteArray() : QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonValue value = QJsonDocument::fromJson(reply->readAll()).object().value("value");
        reply->deleteLater();
        return value;
    }

    bool waitReady()
    {
        return TestSupport::waitUntil([&] { return call("GET", "/status").toObject().value("ready").toBool(); }, 60000);
    }

private:
    QString m_base;
    QNetworkAccessManager m_network;
};

// What a row of the page shows, read in the browser.
const char *pageStateScript = R"(
    const rows = Array.from(document.querySelectorAll("#listing tbody tr"));
    return {
        names: rows.map((row) => row.querySelector("td.name") ? row.querySelector("td.name").textContent : ""),
        modified: rows.map((row) => row.querySelector("td.modified") ? row.querySelector("td.modified").textContent : ""),
        failed: Array.from(document.querySelectorAll("#transfers li.failed")).map((row) => row.textContent),
        failedBars: document.querySelectorAll("#transfers li.failed progress").length,
        uploadButton: document.querySelector("label.button").textContent,
        modifiedHeading: document.querySelectorAll("#listing th")[2].textContent,
    };
)";

// Turns down one file name in the per-upload check, after the file arrived whole.
class CheckingServer : public UploadPageServer
{
public:
    using UploadPageServer::UploadPageServer;
    ~CheckingServer() override { stop(); }

protected:
    bool shouldUploadFile(const QString &path, const QString &) override { return QFileInfo(path).fileName() != "kept out.mp4"; }
};

class BrowserUpload : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        language = Bundle::language();
        Bundle::setLanguage(GetParam());
    }
    void TearDown() override { Bundle::setLanguage(language); }

    QString language;
};

TEST_P(BrowserUpload, HeadlessChromiumUploadsThroughThePageAndSeesRefusalsFailed)
{
    SKIP_WITHOUT_TOOL("chromedriver");
    SKIP_WITHOUT_TOOL("chromium");
    Folders folders;
    CheckingServer server(folders.documents);
    server.setAllowedFileExtensions({"mp4"});
    // The texts the service gives the page, so that the screenshots show the page as users see it.
    const QString title = Bundle::localizedString("SERVER_TITLE");
    server.setTitle(title);
    server.setPrologue(Text::fillTemplate(Bundle::localizedString("SERVER_CONTENT"), {"mp4"}));
    server.setFooter(Text::fillTemplate(Bundle::localizedString("SERVER_FOOTER_FORMAT"), {"test-host", "1.0"}));
    ASSERT_TRUE(server.start(loopbackOptions()));
    QByteArray content;
    for (int i = 0; i < 3 * 1024 * 1024; ++i)
        content.append(char(i * 7 % 251));
    const QString clip = TestSupport::writeFile(folders.scratch + "/from browser.mp4", content);
    const QString refused = TestSupport::writeFile(folders.scratch + "/notes.txt", "not a video");
    const QString keptOut = TestSupport::writeFile(folders.scratch + "/kept out.mp4", content);
    QDir().mkpath(folders.documents + "/shows");
    {
        QFile old(TestSupport::writeFile(folders.documents + "/old.mp4", "old"));
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        old.setFileTime(QDateTime(QDate(2021, 3, 4), QTime(12, 0), QTimeZone::utc()), QFileDevice::FileModificationTime);
    }

    QProcess driver;
    // The page shows dates in the browser's time zone; a fixed one makes them known here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TZ", "UTC");
    driver.setProcessEnvironment(environment);
    const quint16 driverPort = startDriver(driver);
    ASSERT_NE(driverPort, 0) << "chromedriver did not start";
    WebDriver webDriver(driverPort);
    ASSERT_TRUE(webDriver.waitReady());

    const QString profile = TestSupport::freshDirectory("chromium-profile");
    const QJsonArray arguments = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                  "--no-proxy-server", "--window-size=900,640", "--user-data-dir=" + profile};
    const QJsonObject capabilities {
        {"capabilities", QJsonObject {{"alwaysMatch", QJsonObject {
            {"browserName", "chrome"},
            {"goog:chromeOptions", QJsonObject {{"binary", QStandardPaths::findExecutable("chromium")}, {"args", arguments}}},
        }}}}};
    const QString session = webDriver.call("POST", "/session", capabilities).toObject().value("sessionId").toString();
    ASSERT_FALSE(session.isEmpty()) << "chromedriver made no session";
    const QString prefix = "/session/" + session;
    auto pageState = [&] {
        return webDriver.call("POST", prefix + "/execute/sync", {{"script", pageStateScript}, {"args", QJsonArray()}}).toObject();
    };

    webDriver.call("POST", prefix + "/url", {{"url", baseUrl(server) + "/"}});
    EXPECT_EQ(webDriver.call("GET", prefix + "/title").toString(), title);
    const QString input = webDriver.call("POST", prefix + "/element", {{"using", "css selector"}, {"value", "#files"}})
                              .toObject().value(elementKey).toString();
    ASSERT_FALSE(input.isEmpty());
    webDriver.call("POST", prefix + "/element/" + input + "/value", {{"text", clip + "\n" + refused + "\n" + keptOut}});

    // The page lists the file once the upload ended and it reloaded the folder.
    const bool listed = TestSupport::waitUntil([&] {
        return pageState().value("names").toArray().contains(QJsonValue("from browser.mp4"));
    }, 30000);
    const QJsonObject state = pageState();
    const QByteArray shot = QByteArray::fromBase64(webDriver.call("GET", prefix + "/screenshot").toString().toLatin1());
    webDriver.call("DELETE", prefix);
    driver.kill();
    driver.waitForFinished();

    const QString shotPath = QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/upload-page-%1.png").arg(GetParam());
    QDir().mkpath(QFileInfo(shotPath).path());
    EXPECT_FALSE(shot.isEmpty());
    TestSupport::writeFile(shotPath, shot);

    EXPECT_TRUE(listed);
    EXPECT_EQ(TestSupport::readFile(folders.documents + "/from browser.mp4"), content);
    EXPECT_EQ(everythingUnder(folders.documents), (QStringList {"from browser.mp4", "old.mp4", "shows"}));
    // Folders first; the page's texts and dates in the page's language.
    EXPECT_EQ(state.value("names").toArray(), (QJsonArray {"shows/", "from browser.mp4", "old.mp4"}));
    EXPECT_EQ(state.value("uploadButton").toString(), Bundle::localizedString("UPLOAD_PAGE_UPLOAD"));
    EXPECT_EQ(state.value("modifiedHeading").toString(), Bundle::localizedString("UPLOAD_PAGE_MODIFIED"));
    const QString oldDate = state.value("modified").toArray().at(2).toString();
    EXPECT_TRUE(oldDate.contains(QString(GetParam()) == "en" ? "Mar 4, 2021" : "2021年3月4日")) << oldDate.toStdString();
    // Refused files show failed and without a bar: the text file turned down by the page itself,
    // before sending, the other by the server once it had all of it.
    const auto failure = [](const char *reason) {
        return Text::fillTemplate(Bundle::localizedString("UPLOAD_PAGE_FAILED"), {Bundle::localizedString(reason)});
    };
    EXPECT_EQ(state.value("failed").toArray(), (QJsonArray {"notes.txt" + failure("UPLOAD_PAGE_TYPE_REFUSED"),
                                                            "kept out.mp4" + failure("UPLOAD_PAGE_FILE_REFUSED")}));
    EXPECT_EQ(state.value("failedBars").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, BrowserUpload, ::testing::Values("en", "zh-Hans"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return QString(info.param).remove('-').toStdString();
                         });

} // namespace
