/*
 * Drives the transfer service through real HTTP requests made with the curl program and checks its
 * answers, its saved mode, its address label and the events it reports. The fixture chooses an
 * address and a port, `setType` then starts the upload page (1) or the WebDAV share (2) or turns
 * the service off (0), and `url()` gives the address to send requests to. Settings, user defaults
 * and the `ConfigAgent` are shared by the whole process, so a test sets the values it depends on
 * before it starts the service.
 */
#include "ConfigAgent.h"
#include "WebServer.h"

#include "Bundle.h"
#include "Log.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextRules.h"
#include "UserDefaults.h"
#include "Directories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Waiting for the process does not run the caller's event loop, so the server has to answer from
// another thread. curl gives up after 30 seconds, before the 60 seconds allowed to the process.
// "--noproxy *" keeps a proxy set in the environment out of the way. Errors go to the error
// channel and are not in the result, so a failed request gives missing text.
QByteArray curl(const QStringList &arguments)
{
    QProcess process;
    process.start("curl", QStringList {"-sS", "--noproxy", "*", "--max-time", "30"} + arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// The body is thrown away and only the status code is printed. Without any answer curl prints 000,
// which becomes 0 and matches no expected status.
int status(const QStringList &arguments)
{
    return curl(QStringList {"-o", "/dev/null", "-w", "%{http_code}"} + arguments).toInt();
}

// Port 0 lets the system pick one. The probe closes on return, which frees the port for the
// service but does not reserve it.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString localized(const char *key, const QStringList &values = {})
{
    return Text::fillTemplate(Bundle::localizedString(key), values);
}

class RecordingWebServerDelegate : public WebServerDelegate
{
public:
    QStringList events;
    // Once an event arrives on another thread this stays false, however many correct ones follow.
    bool allOnMainThread = true;
    void webServerDidConnect(WebServer *) override { note("connect"); }
    void webServerDidDisconnect(WebServer *) override { note("disconnect"); }
    void webServerDidDownloadComic(WebServer *) override { note("download"); }
    void webServerDidUploadComic(WebServer *) override { note("upload"); }
    void webServerDidUpdate(WebServer *) override { note("update"); }

private:
    void note(const QString &event)
    {
        allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        events.append(event);
    }
};

// Every test serves on loopback and a free port, never on the default 80.
class WebServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("curl").isEmpty())
            GTEST_SKIP() << "curl is not installed here (scripts/deps installs it)";
        // Address and port have to be set before `setType` starts a server. The null
        // `supportFormat` selects the built-in list of extensions, whatever an earlier test left
        // there.
        Settings::set("WifiTransferBindAddress", "127.0.0.1");
        Settings::set("WifiTransferPort", QString::number(freePort()));
        ConfigAgent::getInstance().supportFormat = QString();
    }
    // Only to be called while a mode is running: with the service off, `webServer()` is null.
    QString url() const { return service.webServer()->serverURL(); }
    WebServer service;
};

TEST_F(WebServerTest, SwitchesModesOnOnePortAndSavesThem)
{
    UserDefaults &defaults = UserDefaults::standard();
    service.setType(1);
    ASSERT_EQ(service.type(), 1);
    EXPECT_EQ(defaults.integerForKey("serverType"), 1);
    EXPECT_EQ(url(), QString("http://127.0.0.1:%1/").arg(Settings::value("WifiTransferPort")));
    EXPECT_EQ(service.addressLabel(), localized("ADDRESS_WEBSITE_IP", {url()}));
    EXPECT_TRUE(curl({url()}).contains("<title>" + localized("SERVER_TITLE").toUtf8() + "</title>"));
    EXPECT_TRUE(curl({"-I", url()}).contains("Server: " + localized("SERVER_NAME_FORMAT", {"1.0", "1.0.0"}).toUtf8()));

    // The running mode again: nothing restarts and nothing is written.
    defaults.setInteger(7, "serverType");
    FileServer *running = service.webServer();
    service.setType(1);
    EXPECT_EQ(service.webServer(), running);
    EXPECT_EQ(defaults.integerForKey("serverType"), 7);

    // The upload page stops before the share starts on the same port.
    service.setType(2);
    ASSERT_EQ(service.type(), 2);
    EXPECT_EQ(defaults.integerForKey("serverType"), 2);
    EXPECT_EQ(service.addressLabel(), localized("ADDRESS_WEBDAV_IP", {url()}));
    EXPECT_TRUE(curl({"-i", "-X", "OPTIONS", url()}).contains("DAV: 1, 2"));

    // An unknown mode turns the service off, and 0 is saved rather than the 3 that was asked for.
    service.setType(3);
    EXPECT_EQ(service.type(), 0);
    EXPECT_EQ(service.webServer(), nullptr);
    EXPECT_EQ(defaults.integerForKey("serverType"), 0);
    EXPECT_EQ(service.addressLabel(), localized("ADDRESS_UNAVAILABLE"));
}

TEST_F(WebServerTest, AFailedStartLeavesTheServiceOffAndSaysWhy)
{
    // This socket holds the port for the whole test, so the service cannot listen on it.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    Settings::set("WifiTransferPort", QString::number(squatter.serverPort()));
    // A saved 2 beforehand makes the 0 expected below meaningful: the failed start must have
    // overwritten it.
    UserDefaults::standard().setInteger(2, "serverType");
    QStringList lines;
    Log::setSink([&](const QString &line) { lines.append(line); });
    service.setType(2);
    Log::setSink({});
    EXPECT_EQ(service.type(), 0);
    EXPECT_EQ(UserDefaults::standard().integerForKey("serverType"), 0);
    EXPECT_EQ(service.addressLabel(), localized("ADDRESS_UNAVAILABLE"));
    // Exactly one line is expected, and the check must stop the test here, since the next one
    // reads `lines[0]`.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("did not start") && lines[0].contains("in use")) << lines[0].toStdString();
}

// Ports below 1024 need root on Linux: with one of those shipped, the service would never start
// for a normal user.
TEST(WebServerSettings, ShippedPortIsOneAUserMayOpen)
{
    // The file is parsed on its own because the fixture replaces "WifiTransferPort" in the live
    // settings, which would hide the shipped value.
    QFile shipped(Bundle::resourcePath() + "/Settings");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QString port = Settings::parse(shipped.readAll()).value("WifiTransferPort");
    EXPECT_EQ(port, "8080");
}

TEST_F(WebServerTest, SharedServiceRestoresTheSavedMode)
{
    // The mode must be saved before the shared service is first asked for, as later calls hand
    // back the same object.
    UserDefaults::standard().setInteger(2, "serverType");
    WebServer *shared = WebServer::sharedWebServer();
    EXPECT_EQ(shared, WebServer::sharedWebServer());
    EXPECT_EQ(shared->type(), 2);
    EXPECT_EQ(UserDefaults::standard().integerForKey("serverMode"), 1);
    // The fixture does not own the shared service, so it is turned off here to stop it serving
    // after the test.
    shared->setType(0);
    EXPECT_EQ(UserDefaults::standard().integerForKey("serverType"), 0);
}

TEST(WebServerDefaults, InitializeRegistersTheModeDefaults)
{
    WebServer::initialize();
    // With the stored value gone, only a registered default can answer. Validity is checked as
    // well as the value, because an invalid variant would also convert to 0.
    UserDefaults::standard().removeObjectForKey("serverType");
    const QVariant registered = UserDefaults::standard().objectForKey("serverType");
    EXPECT_TRUE(registered.isValid());
    EXPECT_EQ(registered.toLongLong(), 0);
    EXPECT_EQ(UserDefaults::standard().integerForKey("serverMode"), 1);
}

TEST(WebServerExtensions, ComeFromSupportFormatOrTheBuiltInList)
{
    const QStringList builtIn = {"avi", "rmvb", "rm", "mp3", "mp4", "mkv", "caff", "aiff", "ogg", "wma",
                                 "m4a", "m4v", "wmv", "3gp", "mov", "mpeg", "mpg", "flv", "vob", "m2ts"};
    // Null and empty text both fall back to the built-in list. Other text is split at the commas
    // and kept as written: a trailing comma adds an empty extension, and "MP4, avi" keeps its
    // capitals and the space before "avi".
    const struct
    {
        QString supportFormat;
        QStringList expected;
    } cases[] = {
        {QString(), builtIn},
        {QString(""), builtIn},
        {"mp4,mkv,", {"mp4", "mkv", ""}},
        {"MP4, avi", {"MP4", " avi"}},
    };
    for (const auto &c : cases) {
        ConfigAgent::getInstance().supportFormat = c.supportFormat;
        EXPECT_EQ(WebServer::allowedExtensions(), c.expected);
    }
    // The agent is shared, so the list is reset for the tests that come later.
    ConfigAgent::getInstance().supportFormat = QString();
}

TEST_F(WebServerTest, UploadsFollowSupportFormatAndThePageShowsItEscaped)
{
    ConfigAgent::getInstance().supportFormat = "mp4,<b>mkv</b>,";
    service.setType(1);
    ASSERT_EQ(service.type(), 1);
    const QByteArray page = curl({url()});
    // The page shows the list with a space after each comma, so "mp4,<b>mkv</b>," becomes "mp4,
    // <b>mkv</b>, ". The markup in it must appear as text, not as tags.
    const QString prologue = localized("SERVER_CONTENT", {"mp4, <b>mkv</b>, "}).toHtmlEscaped();
    EXPECT_TRUE(page.contains(prologue.toUtf8())) << page.toStdString();
    EXPECT_FALSE(page.contains("<b>mkv</b>"));

    const QString scratch = TestSupport::freshDirectory("sources");
    const QString noExtension = TestSupport::writeFile(scratch + "/README", "no extension");
    const QString avi = TestSupport::writeFile(scratch + "/film.avi", "avi");
    EXPECT_EQ(status({"-F", "file=@" + noExtension, url() + "upload"}), 200); // the trailing "," admits it
    // A configured list replaces the built-in one, so "avi" is refused here although the built-in
    // list has it.
    EXPECT_EQ(status({"-F", "file=@" + avi, url() + "upload"}), 403);
    EXPECT_TRUE(QFile::exists(Directories::documents() + "/README"));
    EXPECT_FALSE(QFile::exists(Directories::documents() + "/film.avi"));
}

TEST_F(WebServerTest, ForwardsServerEventsToItsDelegateOnTheMainThread)
{
    RecordingWebServerDelegate delegate;
    service.setDelegate(&delegate);
    service.setType(2);
    ASSERT_EQ(service.type(), 2);
    const QString source = TestSupport::writeFile(TestSupport::freshDirectory("sources") + "/a.mp4", "abc");
    // "-T" sends a PUT, the single upload, and the GET after it is the single download. MKCOL,
    // COPY, MOVE and DELETE make the four updates. COPY has to come before MOVE, which takes a.mp4
    // away.
    EXPECT_EQ(status({"-T", source, url() + "a.mp4"}), 201);
    EXPECT_EQ(curl({url() + "a.mp4"}), QByteArray("abc"));
    EXPECT_EQ(status({"-X", "MKCOL", url() + "d"}), 201);
    EXPECT_EQ(status({"-X", "COPY", "-H", "Destination: " + url() + "d/b.mp4", url() + "a.mp4"}), 201);
    EXPECT_EQ(status({"-X", "MOVE", "-H", "Destination: " + url() + "d/c.mp4", url() + "a.mp4"}), 201);
    EXPECT_EQ(status({"-X", "DELETE", url() + "d/b.mp4"}), 204);
    // The events reach the delegate on the main thread, which was blocked while curl ran, so they
    // may still be on their way. The counts are read only after the disconnect has come in.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate.events.contains("disconnect"); }));
    EXPECT_EQ(delegate.events.first(), QString("connect"));
    EXPECT_EQ(delegate.events.count("upload"), 1);
    EXPECT_EQ(delegate.events.count("download"), 1);
    EXPECT_EQ(delegate.events.count("update"), 4);
    EXPECT_TRUE(delegate.allOnMainThread);

    // With no delegate the service goes on and tells no one.
    service.setDelegate(nullptr);
    EXPECT_EQ(status({"-T", source, url() + "e.mp4"}), 201);
    // The condition is never true, so the full wait is spent on giving a stray event time to
    // arrive. The upload count must still be the 1 from before.
    TestSupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(delegate.events.count("upload"), 1);
}

} // namespace

namespace {

// Served on every interface, the page names the machine by its host name as well as by its
// address, both with the configured port.
TEST_F(WebServerTest, EveryInterfaceIsNamedByHostNameAndAddress)
{
    // This replaces the loopback address from `SetUp` and must come before the service starts.
    Settings::set("WifiTransferBindAddress", "0.0.0.0");
    service.setType(1);
    ASSERT_EQ(service.type(), 1);
    const QString port = Settings::value("WifiTransferPort");
    const QString byName = QString("http://%1:%2/").arg(QHostInfo::localHostName(), port);
    EXPECT_EQ(service.webServer()->bonjourServerURL(), byName);
    // A machine without an outside address has no URL to show, so the label expected depends on
    // where the test runs.
    if (url().isEmpty())
        EXPECT_EQ(service.addressLabel(), localized("ADDRESS_UNAVAILABLE")); // no outside address here
    else
        EXPECT_EQ(service.addressLabel(), localized("ADDRESS_WEBSITE_BONJOUR", {byName, url()}));
    service.setType(0);
    EXPECT_TRUE(service.webServer() == nullptr);
}

} // namespace
