// The program itself, as a user meets a stream that fails: offline, a channel none of whose
// sources answers says so on the screen, whichever way its last source plays (our player, the
// system player, a web page); a stream whose server stops while it plays ends the same way once
// the stall watchdog has reloaded it and its sources have failed; a video file of the user's
// that cannot be opened says so over the player. Seen as the user sees it, in the window's
// pixels on the X server.
#include "AppTestSupport.h"
#include "ChannelListFixtures.h"
#include "LaunchedProgram.h"
#include "LoopbackHttpServer.h"
#include "LoopbackMediaServer.h"
#include "PropertyList.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using AppTestSupport::freePort;
using namespace ChannelListFixtures;

// Whether a screen of the program (its red bar on top, no player over it) shows the text tip:
// its plate (black at 60 % over the white screen) covers the middle of the window, most pixels
// of a box there being its grey, between the white glyphs.
bool showsTipInTheMiddle(const QImage &window)
{
    if (window.isNull())
        return false;
    const QColor bar = window.pixelColor(window.width() / 2, 20);
    if (bar.red() < 150 || bar.green() > 80 || bar.blue() > 80)
        return false;
    const QRect box(window.width() / 2 - 60, window.height() / 2 - 20, 120, 40);
    int plate = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (const int grey = qGray(window.pixel(x, y)); grey >= 70 && grey <= 140)
                ++plate;
    return plate * 10 >= box.width() * box.height() * 4;
}

// Whether the tablet's player page (black, centred at `centre`) shows a text of four lines or
// more in white: the connection tip's, never the two lines of the tip that asks for a tap.
bool showsLongTextInThePage(const QImage &window, QPoint centre)
{
    if (window.isNull())
        return false;
    int textRows = 0;
    for (int y = centre.y() - 60; y <= centre.y() + 60; ++y) {
        int white = 0;
        for (int x = centre.x() - 70; x <= centre.x() + 70; ++x)
            white += qGray(window.pixel(x, y)) > 200 ? 1 : 0;
        textRows += white >= 2 ? 1 : 0;
    }
    return textRows >= 45;
}

using TipCheck = std::function<bool(const QImage &)>;

// The program in a device form, with a home of its own (the disclaimer accepted) and every
// mirror at `list`.
class LaunchedDevice
{
public:
    // Files: names and contents put into the documents folder before the start.
    LaunchedDevice(const QString &idiom, const QString &list, const QList<QPair<QString, QByteArray>> &documents = {})
    {
        for (const auto &[name, content] : documents)
            TestSupport::writeFile(home.path() + "/Documents/" + name, content);
        const QString settingsFile = TestSupport::writeFile(home.path() + "/settings", AppTestSupport::mirrorSettings(list, freePort()).toUtf8());
        QDir().mkpath(home.path() + "/Preferences");
        PropertyList::write(home.path() + "/Preferences/livetv.defaults.plist", QVariantMap{{"Accept_Disclaimer", "1"}});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LIVETV_HOME", home.path());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(LIVETV_PROGRAM, {"--idiom", idiom, "--settings", settingsFile});
    }
    ~LaunchedDevice()
    {
        program.terminate();
        program.waitForFinished(30000);
    }
    qint64 pid() const { return program.processId(); }
    // For a failure's message: a program that ended has no window to tap or read.
    std::string state() const
    {
        if (program.state() == QProcess::Running)
            return "the program runs";
        return program.exitStatus() == QProcess::CrashExit ? "the program crashed"
                                                            : "the program ended with status " + std::to_string(program.exitCode());
    }
    // The list stored and the window up.
    bool showsList(const QByteArray &channelName)
    {
        return program.waitForStarted()
            && TestSupport::waitUntil([&] { return TestSupport::readFile(home.path() + "/Caches/channelslist.xml").contains(channelName); }, 60000)
            && TestSupport::waitUntil([&] { return !LaunchedProgram::windowImage(pid()).isNull(); }, 30000);
    }
    // Waits for the tip to show (and saves what showed), then for it to go.
    bool showsTipThenClears(const QString &shot, int timeoutMs, const TipCheck &showsTip = showsTipInTheMiddle)
    {
        return waitForTip(shot, timeoutMs, showsTip) && TestSupport::waitUntil([&] { return !showsTip(LaunchedProgram::windowImage(pid())); }, 30000);
    }
    // Waits for the tip to show (and saves what showed), and sees it stay well past a toast's
    // time: the browser's tip waits for the user.
    bool showsTipThatStays(const QString &shot, int timeoutMs, const TipCheck &showsTip = showsTipInTheMiddle)
    {
        return waitForTip(shot, timeoutMs, showsTip) && !TestSupport::waitUntil([&] { return !showsTip(LaunchedProgram::windowImage(pid())); }, 8000);
    }
    // Waits for the tip to show, and saves what showed.
    bool waitForTip(const QString &shot, int timeoutMs, const TipCheck &showsTip)
    {
        QImage seen;
        const bool shown = TestSupport::waitUntil([&] { return showsTip(seen = LaunchedProgram::windowImage(pid())); }, timeoutMs);
        const QString shots = QStringLiteral(LIVETV_TEST_BUILD_DIR) + "/screenshots/playback-failure";
        QDir().mkpath(shots);
        seen.save(shots + "/" + shot + ".png");
        return shown;
    }

    QTemporaryDir home;
    QProcess program;
};

// The rows of the one group, below the bar (64) and the group's header (25), 55 high; on the
// tablet below the lists' bar and search field too.
constexpr int kRowY[] = {116, 171, 226};
constexpr int kTabletRowY[] = {164, 219, 274};
// The middle of the tablet's player page, right of the lists and below the title bar.
constexpr QPoint kTabletPageCentre(672, 369);

// A list of one group of these channels, out of the guide mode (a tap plays).
QByteArray playingList(const QByteArray &subChannels)
{
    return documentWith(subChannels).replace("<Version>", "<Appstate>1</Appstate><Version>");
}

// Three channels whose sources all fail at once, as offline: the last one of each plays in our
// player, the system player, a web page.
QByteArray offlineList()
{
    const QString dead = QString("http://127.0.0.1:%1").arg(freePort()); // nothing listens there
    return playingList(
        subChannel({{"name", "Ours"}}, {streamURL(dead + "/live/a.m3u8", {{"ptag", "0"}})})
        + subChannel({{"name", "System"}}, {streamURL(dead + "/live/b.m3u8", {{"ptag", "0"}}), streamURL(dead + "/vod/b.mp4", {{"ptag", "1"}})})
        + subChannel({{"name", "Page"}}, {streamURL(dead + "/page.html", {{"ptag", "2"}})}));
}
const char *const kOfflineChannels[] = {"ours", "system", "page"};

TEST(PlaybackFailureOnScreen, OfflineEveryWayToPlayEndsInTheConnectionTip)
{
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = offlineList()});
    LaunchedDevice phone("phone", mirror.url("/list.xml"));
    ASSERT_TRUE(phone.showsList("Page"));

    for (int row = 0; row < 3; ++row) {
        const char *channel = kOfflineChannels[row];
        EXPECT_FALSE(showsTipInTheMiddle(LaunchedProgram::windowImage(phone.pid()))) << channel;
        ASSERT_TRUE(LaunchedProgram::tapWindow(phone.pid(), 180, kRowY[row])) << channel << ": " << phone.state();
        const QString shot = QString("offline-phone-") + channel;
        EXPECT_TRUE(row < 2 ? phone.showsTipThenClears(shot, 60000) : phone.showsTipThatStays(shot, 60000)) << channel << ": " << phone.state();
    }
}

// On the tablet the tip shows in the black player page (the page's own players leave it black),
// and over the browser, which covers the window.
TEST(PlaybackFailureOnScreen, OfflineEveryWayToPlayEndsInTheConnectionTipOnTheTablet)
{
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = offlineList()});
    LaunchedDevice tablet("tablet", mirror.url("/list.xml"));
    ASSERT_TRUE(tablet.showsList("Page"));

    const TipCheck inThePage = [](const QImage &window) { return showsLongTextInThePage(window, kTabletPageCentre); };
    const TipCheck checks[] = {inThePage, inThePage, showsTipInTheMiddle};
    for (int row = 0; row < 3; ++row) {
        const char *channel = kOfflineChannels[row];
        EXPECT_FALSE(checks[row](LaunchedProgram::windowImage(tablet.pid()))) << channel;
        ASSERT_TRUE(LaunchedProgram::tapWindow(tablet.pid(), 150, kTabletRowY[row])) << channel << ": " << tablet.state();
        const QString shot = QString("offline-tablet-") + channel;
        EXPECT_TRUE(row < 2 ? tablet.showsTipThenClears(shot, 60000, checks[row]) : tablet.showsTipThatStays(shot, 60000, checks[row]))
            << channel << ": " << tablet.state();
    }
}

// The server of a playing stream stops: the picture stands still until the stall watchdog
// reloads the channel (20 s to 24 s later); its sources then fail one after the other, and the
// last failure tells the user.
TEST(PlaybackFailureOnScreen, AStreamWhoseServerStopsEndsInTheConnectionTip)
{
    QTemporaryDir media;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=120",
                            "-f", "lavfi", "-i", "sine=duration=120", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25",
                            "-c:a", "aac", "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod", media.path() + "/index.m3u8"});
    ASSERT_TRUE(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
    auto server = std::make_unique<LoopbackMediaServer>(media.path(), LoopbackMediaServer::Files);
    const QString gone = server->url("gone");
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = playingList(subChannel(
        {{"name", "Live"}}, {streamURL(server->url("index.m3u8"), {{"ptag", "0"}}), streamURL(gone + ".m3u8", {{"ptag", "0"}}),
                             streamURL(gone + ".mp4", {{"ptag", "1"}})}))});
    LaunchedDevice phone("phone", mirror.url("/list.xml"));
    ASSERT_TRUE(phone.showsList("Live"));

    ASSERT_TRUE(LaunchedProgram::tapWindow(phone.pid(), 180, kRowY[0]));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return LaunchedProgram::playsSound(phone.pid()); }, 60000));
    server.reset();
    EXPECT_TRUE(phone.showsTipThenClears("server-stopped", 120000)) << phone.state();
}

// Whether the window shows the colour at the point, give or take a little.
bool showsColourAt(const QImage &window, QPoint at, QColor colour)
{
    if (window.isNull() || !window.rect().contains(at))
        return false;
    const QColor seen = window.pixelColor(at);
    return qAbs(seen.red() - colour.red()) <= 24 && qAbs(seen.green() - colour.green()) <= 24
        && qAbs(seen.blue() - colour.blue()) <= 24;
}

// Whether the full-screen player (black, with its way back at the top left) shows a text in
// white in the middle of the window.
bool showsTextOverThePlayer(const QImage &window)
{
    if (window.isNull() || !showsColourAt(window, QPoint(window.width() / 2, 150), Qt::black))
        return false;
    const QPoint centre = window.rect().center();
    int textRows = 0;
    for (int y = centre.y() - 40; y <= centre.y() + 40; ++y) {
        int white = 0;
        for (int x = centre.x() - 75; x <= centre.x() + 75; ++x)
            white += qGray(window.pixel(x, y)) > 200 ? 1 : 0;
        textRows += white >= 2 ? 1 : 0;
    }
    return textRows >= 12;
}

// A tap of a walk to a screen, and what shows once it has been taken.
struct Step
{
    QPoint tap;
    const char *shows;
    TipCheck shown;
};

// A video file in the documents folder that cannot be opened (random bytes) says so over the
// player, on the phone (its videos from the side menu) and on the tablet (from the settings
// popover); the tip goes after a while, the player stays.
TEST(PlaybackFailureOnScreen, ALocalFileThatCannotPlaySaysSo)
{
    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator(39).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = offlineList()});
    // The row's thumbnail stands in grey: the file has no picture.
    const TipCheck listed = [](const QImage &window) { return showsColourAt(window, QPoint(215, 90), QColor(221, 224, 230)); };
    const struct
    {
        const char *idiom;
        std::vector<Step> walk;
    } devices[] = {
        {"phone",
         {{{26, 42}, "the side menu", [](const QImage &window) { return showsColourAt(window, QPoint(120, 10), QColor(247, 247, 247)); }},
          {{100, 268}, "the videos", listed}}},
        {"tablet",
         {{{996, 42}, "the settings", [](const QImage &window) { return showsColourAt(window, QPoint(950, 185), Qt::white); }},
          {{884, 306}, "the videos", listed}}},
    };
    for (const auto &device : devices) {
        SCOPED_TRACE(device.idiom);
        LaunchedDevice launched(device.idiom, mirror.url("/list.xml"), {{"broken.mp4", noise}});
        ASSERT_TRUE(launched.showsList("Page"));
        for (const Step &step : device.walk) {
            ASSERT_TRUE(LaunchedProgram::tapWindow(launched.pid(), step.tap.x(), step.tap.y())) << step.shows << ": " << launched.state();
            ASSERT_TRUE(TestSupport::waitUntil([&] { return step.shown(LaunchedProgram::windowImage(launched.pid())); }, 30000))
                << step.shows << ": " << launched.state();
        }
        TestSupport::waitUntil([] { return false; }, 500); // the screen's own slide ends
        ASSERT_TRUE(LaunchedProgram::tapWindow(launched.pid(), 180, 124)) << launched.state();
        EXPECT_TRUE(launched.showsTipThenClears(QString("local-file-") + device.idiom, 60000, showsTextOverThePlayer))
            << launched.state();
        EXPECT_TRUE(showsColourAt(LaunchedProgram::windowImage(launched.pid()), QPoint(180, 150), Qt::black)) << "the player stays";
    }
}

} // namespace
