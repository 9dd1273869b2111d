// The program itself, started as a user starts it, with a home of its own and settings that
// point at a mirror on 127.0.0.1: it downloads the list, restores the saved Wi-Fi transfer mode,
// takes a browser upload into the documents folder, and ends on SIGTERM with its server; after a
// channel has played it ends on a hang-up the way a closed window ends it.
#include "AppTestSupport.h"
#include "ChannelListFixtures.h"
#include "LaunchedProgram.h"
#include "LoopbackHttpServer.h"
#include "LoopbackMediaServer.h"
#include "MediaFixtures.h"
#include "PropertyList.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using AppTestSupport::freePort;
using AppTestSupport::httpStatus;
using AppTestSupport::mirrorSettings;

// The program as a user starts it, with a home of its own and the given settings.
void startProgram(QProcess &program, const QString &home, const QString &settingsFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LIVETV_HOME", home);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(LIVETV_PROGRAM, {"--settings", settingsFile});
}

TEST(ProgramRun, LaunchesAgainstALoopbackMirrorAndTakesAnUploadInTheSavedMode)
{
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = TestSupport::demoChannelList(mirror.url(""))});
    QTemporaryDir home;
    const quint16 port = freePort();
    const QString settingsFile = TestSupport::writeFile(home.path() + "/settings", mirrorSettings(mirror.url("/list.xml"), port).toUtf8());
    // The user chose the upload page in an earlier run and accepted the disclaimer.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Preferences"));
    ASSERT_TRUE(PropertyList::write(home.path() + "/Preferences/livetv.defaults.plist",
                                    QVariantMap{{"serverType", qlonglong(1)}, {"Accept_Disclaimer", "1"}}));

    QProcess program;
    startProgram(program, home.path(), settingsFile);
    ASSERT_TRUE(program.waitForStarted());

    ASSERT_TRUE(TestSupport::waitUntil([&] { return mirror.requestCount("/list.xml") > 0; }, 60000));
    const QString url = QString("http://127.0.0.1:%1/").arg(port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return httpStatus({url}) == "200"; }, 30000));
    const QString film = TestSupport::writeFile(home.path() + "/film.mp4", "not really a film");
    EXPECT_EQ(httpStatus({"-F", "file=@" + film, url + "upload"}), "200");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(home.path() + "/Documents/film.mp4"); }));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(httpStatus({url}), "000");
}

// After a channel has played, a hang-up ends the program through its normal exit (status 129),
// its preferences and favourites as they were. The process that started it may pass a signal on
// while it ends (the run scripts pass on one that a terminal sent to the whole job): that copy
// must not cut the exit short. A second signal from anyone else, a user's second Ctrl+C, ends
// the program at once.
struct SecondSignal
{
    const char *name;
    bool fromParent;
};

void PrintTo(const SecondSignal &second, std::ostream *out)
{
    *out << second.name;
}

// A signal sent to the process that none of its threads has taken yet.
bool waitsToBeTaken(pid_t pid, int signalNumber)
{
    for (const QByteArray &line : TestSupport::readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("ShdPnd:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (signalNumber - 1));
    return false;
}

class ProgramHangUp : public ::testing::TestWithParam<SecondSignal>
{
};

TEST_P(ProgramHangUp, AfterPlayingEndsThroughTheNormalExitUnlessASecondSignalComesFromElsewhere)
{
    const QString hls = MediaFixtures::path("hls/index.m3u8");
    ASSERT_FALSE(hls.isEmpty());
    LoopbackMediaServer media(MediaFixtures::directory(), LoopbackMediaServer::Files);
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = AppTestSupport::demoList(mirror.url(""), media.url("hls/index.m3u8"))});
    QTemporaryDir home;
    const QString settingsFile = TestSupport::writeFile(home.path() + "/settings", mirrorSettings(mirror.url("/list.xml"), freePort()).toUtf8());
    const QString preferencesFile = home.path() + "/Preferences/livetv.defaults.plist";
    const QString favouritesFile = home.path() + "/Caches/FavoriteChannel.xml";
    const QVariantList favourites {ChannelListFixtures::channelNamed("新闻频道", TestSupport::demoChannelList(mirror.url("")))};
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Preferences") && QDir().mkpath(home.path() + "/Caches"));
    ASSERT_TRUE(PropertyList::write(preferencesFile, QVariantMap{{"Accept_Disclaimer", "1"}}));
    ASSERT_TRUE(PropertyList::write(favouritesFile, favourites));

    QProcess program;
    startProgram(program, home.path(), settingsFile);
    ASSERT_TRUE(program.waitForStarted());
    const pid_t pid = pid_t(program.processId());
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return TestSupport::readFile(home.path() + "/Caches/channelslist.xml").contains(mirror.url("").toUtf8());
    }, 60000));
    ASSERT_TRUE(LaunchedProgram::tapWindow(pid, 150, 115)); // the first channel's row
    ASSERT_TRUE(TestSupport::waitUntil([&] { return LaunchedProgram::playsSound(pid); }, 60000));

    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !waitsToBeTaken(pid, SIGHUP); }));
    if (GetParam().fromParent) {
        // Passed on again and again until the program has ended: none of them may cut its exit.
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            ::kill(pid, SIGTERM);
            return program.state() == QProcess::NotRunning;
        }, 30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        // A signal taken from the queue is not yet handled: a SIGTERM that another thread took
        // in that moment may be the one that ends the loop. Either way the exit is the normal one.
        EXPECT_TRUE(program.exitCode() == 128 + SIGHUP || program.exitCode() == 128 + SIGTERM) << program.exitCode();
        EXPECT_EQ(PropertyList::readMap(preferencesFile).value_or(QVariantMap()).value("Accept_Disclaimer"), "1");
        EXPECT_EQ(PropertyList::readList(favouritesFile).value_or(QVariantList()), favourites);
    } else {
        ASSERT_EQ(QProcess::execute("kill", {"-TERM", QString::number(pid)}), 0);
        EXPECT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(program.exitCode(), SIGTERM);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramHangUp,
                         ::testing::Values(SecondSignal{"PassedOnByItsParent", true}, SecondSignal{"FromAnotherProcess", false}),
                         [](const ::testing::TestParamInfo<SecondSignal> &info) { return std::string(info.param.name); });

} // namespace
