// The program itself, offline: a channel none of whose sources answers tells the user so on
// the screen, whichever way its last source plays (our player, the system player, a web page).
// Seen as the user sees it, in the window's pixels on the X server.
#include "AppTestSupport.h"
#include "ChannelListFixtures.h"
#include "LaunchedProgram.h"
#include "LoopbackHttpServer.h"
#include "PropertyList.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using AppTestSupport::freePort;
using namespace ChannelListFixtures;

// Whether the text tip's plate (black at 60 % over the white screen) covers the middle of the
// window: most pixels of a box there are its grey, between the white glyphs.
bool showsTipInTheMiddle(const QImage &window)
{
    if (window.isNull())
        return false;
    const QRect box(window.width() / 2 - 60, window.height() / 2 - 20, 120, 40);
    int plate = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (const int grey = qGray(window.pixel(x, y)); grey >= 70 && grey <= 140)
                ++plate;
    return plate * 10 >= box.width() * box.height() * 4;
}

TEST(OfflineTap, EveryWayToPlayEndsInTheConnectionTipOnScreen)
{
    // Nothing listens on the sources' port: every source fails as it does offline.
    const QString dead = QString("http://127.0.0.1:%1").arg(freePort());
    const QByteArray list = documentWith(
        subChannel({{"name", "Ours"}}, {streamURL(dead + "/live/a.m3u8", {{"ptag", "0"}})})
        + subChannel({{"name", "System"}}, {streamURL(dead + "/live/b.m3u8", {{"ptag", "0"}}), streamURL(dead + "/vod/b.mp4", {{"ptag", "1"}})})
        + subChannel({{"name", "Page"}}, {streamURL(dead + "/page.html", {{"ptag", "2"}})}));
    LoopbackHttpServer mirror;
    // Out of the guide mode: a tap plays.
    mirror.route("GET", "/list.xml", {.body = QByteArray(list).replace("<Version>", "<Appstate>1</Appstate><Version>")});
    QTemporaryDir home;
    QString settings;
    for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        settings += QString("%1 = %2\n").arg(name, mirror.url("/list.xml"));
    settings += QString("WifiTransferPort = %1\nWifiTransferBindAddress = 127.0.0.1\n").arg(freePort());
    const QString settingsFile = TestSupport::writeFile(home.path() + "/settings", settings.toUtf8());
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Preferences"));
    ASSERT_TRUE(PropertyList::write(home.path() + "/Preferences/livetv.defaults.plist", QVariantMap{{"Accept_Disclaimer", "1"}}));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LIVETV_HOME", home.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(LIVETV_PROGRAM, {"--settings", settingsFile});
    ASSERT_TRUE(program.waitForStarted());
    const qint64 pid = program.processId();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(home.path() + "/Caches/channelslist.xml").contains("Page"); }, 60000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !LaunchedProgram::windowImage(pid).isNull(); }, 30000));
    const QString shots = QStringLiteral(LIVETV_TEST_BUILD_DIR) + "/screenshots/offline-tap";
    QDir().mkpath(shots);

    // The rows of the one group, below the bar (64) and the group's header (25), 55 high.
    const struct { const char *channel; int rowY; } taps[] = {{"ours", 116}, {"system", 171}, {"page", 226}};
    for (const auto &tap : taps) {
        EXPECT_FALSE(showsTipInTheMiddle(LaunchedProgram::windowImage(pid))) << tap.channel;
        ASSERT_TRUE(LaunchedProgram::tapWindow(pid, 180, tap.rowY)) << tap.channel;
        QImage seen;
        EXPECT_TRUE(TestSupport::waitUntil([&] { return showsTipInTheMiddle(seen = LaunchedProgram::windowImage(pid)); }, 60000))
            << tap.channel;
        seen.save(shots + "/" + tap.channel + ".png");
        // It goes after its time (5 s), before the next tap.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !showsTipInTheMiddle(LaunchedProgram::windowImage(pid)); }, 30000))
            << tap.channel;
    }
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
}

} // namespace
