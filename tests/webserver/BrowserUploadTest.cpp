// A real browser (headless Chromium, driven through chromedriver's WebDriver HTTP interface)
// uploads a file through the upload page.
#include "ServerTestSupport.h"
#include "UploadPageServer.h"

#include "TestSupport.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

const char *elementKey = "element-6066-11e4-a52e-4f735466cecf";

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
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
        return TestSupport::waitUntil([&] { return call("GET", "/status").toObject().value("ready").toBool(); }, 20000);
    }

private:
    QString m_base;
    QNetworkAccessManager m_network;
};

TEST(BrowserUpload, HeadlessChromiumUploadsAFileThroughThePage)
{
    SKIP_WITHOUT_TOOL("chromedriver");
    SKIP_WITHOUT_TOOL("chromium");
    Folders folders;
    UploadPageServer server(folders.documents);
    server.setAllowedFileExtensions({"mp4"});
    server.setTitle("Wi-Fi Transfer");
    ASSERT_TRUE(server.start(loopbackOptions()));
    QByteArray content;
    for (int i = 0; i < 3 * 1024 * 1024; ++i)
        content.append(char(i * 7 % 251));
    const QString clip = TestSupport::writeFile(folders.scratch + "/from browser.mp4", content);

    const quint16 driverPort = freePort();
    QProcess driver;
    driver.start("chromedriver", {QStringLiteral("--port=%1").arg(driverPort), "--allowed-ips=127.0.0.1"});
    ASSERT_TRUE(driver.waitForStarted());
    WebDriver webDriver(driverPort);
    ASSERT_TRUE(webDriver.waitReady());

    const QString profile = TestSupport::freshDirectory("chromium-profile");
    const QJsonArray arguments = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                  "--no-proxy-server", "--user-data-dir=" + profile};
    const QJsonObject capabilities {
        {"capabilities", QJsonObject {{"alwaysMatch", QJsonObject {
            {"browserName", "chrome"},
            {"goog:chromeOptions", QJsonObject {{"binary", QStandardPaths::findExecutable("chromium")}, {"args", arguments}}},
        }}}}};
    const QString session = webDriver.call("POST", "/session", capabilities).toObject().value("sessionId").toString();
    ASSERT_FALSE(session.isEmpty()) << "chromedriver made no session";
    const QString prefix = "/session/" + session;

    webDriver.call("POST", prefix + "/url", {{"url", baseUrl(server) + "/"}});
    EXPECT_EQ(webDriver.call("GET", prefix + "/title").toString(), QString("Wi-Fi Transfer"));
    const QString input = webDriver.call("POST", prefix + "/element", {{"using", "css selector"}, {"value", "#files"}})
                              .toObject().value(elementKey).toString();
    ASSERT_FALSE(input.isEmpty());
    webDriver.call("POST", prefix + "/element/" + input + "/value", {{"text", clip}});

    // The page lists the file once the upload ended and it reloaded the folder.
    const bool listed = TestSupport::waitUntil([&] {
        const QJsonArray links = webDriver.call("POST", prefix + "/elements",
                                                {{"using", "css selector"}, {"value", "#listing tbody a"}}).toArray();
        for (const QJsonValue &link : links) {
            const QString id = link.toObject().value(elementKey).toString();
            if (webDriver.call("GET", prefix + "/element/" + id + "/text").toString() == "from browser.mp4")
                return true;
        }
        return false;
    }, 30000);
    webDriver.call("DELETE", prefix);
    driver.kill();
    driver.waitForFinished();

    EXPECT_TRUE(listed);
    EXPECT_EQ(TestSupport::readFile(folders.documents + "/from browser.mp4"), content);
    EXPECT_EQ(everythingUnder(folders.documents), QStringList {"from browser.mp4"});
}

} // namespace
