// scripts/run as a user runs it, without a display: it starts the demo server, a virtual
// display and the program. After a channel has played, Ctrl+C, SIGTERM or a closed terminal
// ends all three within a few seconds.
#include "LaunchedProgram.h"
#include "PropertyList.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

QList<qint64> descendantsOf(qint64 parent)
{
    QList<qint64> found;
    const QString children = QStringLiteral("/proc/%1/task/%1/children").arg(parent);
    for (const QByteArray &child : TestSupport::readFile(children).split(' ')) {
        const qint64 pid = child.trimmed().toLongLong();
        if (pid > 0)
            found << pid << descendantsOf(pid);
    }
    return found;
}

// The descendant running the named file, itself or through its interpreter (the file is the
// first or the second argument); 0 when none does.
qint64 descendantRunning(qint64 parent, const QString &fileName)
{
    for (const qint64 pid : descendantsOf(parent)) {
        const QList<QByteArray> arguments = TestSupport::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        for (const QByteArray &argument : arguments.mid(0, 2))
            if (QFileInfo(QString::fromLocal8Bit(argument)).fileName() == fileName)
                return pid;
    }
    return 0;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A home whose user has accepted the disclaimer.
void prepareHome(const QString &home)
{
    ASSERT_TRUE(QDir().mkpath(home + "/Preferences"));
    ASSERT_TRUE(PropertyList::write(home + "/Preferences/livetv.defaults.plist", QVariantMap{{"Accept_Disclaimer", "1"}}));
}

// scripts/run started as a user starts it in a terminal without a display, with a home of its
// own and the demo server on `demoPort`.
void prepareScript(QProcess &script, const QString &home, quint16 demoPort)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "LIVETV_SETTINGS", "XDG_RUNTIME_DIR"})
        environment.remove(name);
    environment.insert("LIVETV_HOME", home);
    environment.insert("LIVETV_BUILD_DIR", QFileInfo(LIVETV_PROGRAM).dir().absoluteFilePath(".."));
    environment.insert("LIVETV_DEMO_PORT", QString::number(demoPort));
    // The demo media are made once for every run of the tests.
    environment.insert("XDG_CACHE_HOME", LIVETV_TEST_BUILD_DIR "/demo-cache");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    script.setProcessEnvironment(environment);
    // A group of its own, as a terminal's foreground job has.
    script.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void killGroupOf(QProcess &script)
{
    if (script.state() != QProcess::NotRunning) {
        ::kill(-pid_t(script.processId()), SIGKILL);
        script.waitForFinished();
    }
}

// The downloaded list names the demo server's port once it has replaced the one the program
// started with.
bool demoListArrives(const QString &home, quint16 demoPort)
{
    const QByteArray served = "127.0.0.1:" + QByteArray::number(demoPort);
    return TestSupport::waitUntil([&] {
        return TestSupport::readFile(home + "/Caches/channelslist.xml").contains(served);
    }, 120000);
}

class RunScript : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Ctrl+C in a terminal reaches a foreground job with SIGINT at its default, whatever
        // started this test.
        std::signal(SIGINT, SIG_DFL);
        prepareHome(home.path());
        prepareScript(script, home.path(), demoPort);
        script.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    void TearDown() override { killGroupOf(script); }

    // Starts scripts/run, waits for the list the demo server serves and plays its first channel.
    void startAndPlay()
    {
        script.start(LIVETV_SCRIPTS_DIR "/run", {});
        ASSERT_TRUE(script.waitForStarted());
        const qint64 scriptPid = script.processId();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return (program = descendantRunning(scriptPid, "livetv")) != 0; }, 600000));
        demoServer = descendantRunning(scriptPid, "demo-server");
        display = descendantRunning(scriptPid, "Xvfb");
        ASSERT_NE(demoServer, 0);
        ASSERT_NE(display, 0);
        ASSERT_TRUE(demoListArrives(home.path(), demoPort));
        ASSERT_TRUE(LaunchedProgram::tapWindow(program, 150, 115)); // the first channel's row
        ASSERT_TRUE(TestSupport::waitUntil([&] { return LaunchedProgram::playsSound(program); }, 120000));
    }

    QTemporaryDir home;
    quint16 demoPort = freePort();
    QProcess script;
    qint64 program = 0;
    qint64 demoServer = 0;
    qint64 display = 0;
};

} // namespace

TEST_P(RunScript, EndsTheProgramTheDemoServerAndTheDisplayOnASignalAfterPlaying)
{
    startAndPlay();
    if (HasFatalFailure())
        return;
    const int signalNumber = GetParam();
    // A terminal's Ctrl+C and hang-up reach the whole job; SIGTERM comes to the script alone.
    const pid_t target = signalNumber == SIGTERM ? pid_t(script.processId()) : -pid_t(script.processId());
    const QDeadlineTimer fiveSeconds(5000);
    const auto left = [&] { return int(qMax<qint64>(fiveSeconds.remainingTime(), 0)); };
    ASSERT_EQ(::kill(target, signalNumber), 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !processExists(program); }, left())) << "the program still runs";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !processExists(demoServer); }, left())) << "the demo server still runs";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !processExists(display); }, left())) << "the display still runs";
    ASSERT_TRUE(script.waitForFinished(left()));
    EXPECT_EQ(script.exitCode(), 128 + signalNumber);
}

INSTANTIATE_TEST_SUITE_P(Signals, RunScript, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGINT ? "Interrupt" : info.param == SIGTERM ? "Terminate" : "HangUp");
                         });

// Two runs started at the same moment both find no demo server and start one: the one that binds
// first serves both, and the other says so in one line. Both windows come up on the demo list,
// and nothing prints a traceback or a note of the libraries a user has no use for.
TEST(RunScriptTwice, BothWindowsComeUpOnTheOneDemoServer)
{
    const quint16 demoPort = freePort();
    QTemporaryDir homes[2];
    QProcess scripts[2];
    for (int i = 0; i < 2; ++i) {
        prepareHome(homes[i].path());
        prepareScript(scripts[i], homes[i].path(), demoPort);
    }
    for (QProcess &script : scripts)
        script.start(LIVETV_SCRIPTS_DIR "/run", {});
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(scripts[i].waitForStarted());
        qint64 program = 0;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return (program = descendantRunning(scripts[i].processId(), "livetv")) != 0; },
                                           600000)) << "run " << i << ": " << scripts[i].readAllStandardError().constData();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return LaunchedProgram::showsWindow(program); }, 120000)) << "run " << i;
        EXPECT_TRUE(demoListArrives(homes[i].path(), demoPort)) << "run " << i;
    }
    QString said;
    for (QProcess &script : scripts) {
        ::kill(pid_t(script.processId()), SIGTERM);
        EXPECT_TRUE(script.waitForFinished(60000));
        said += QString::fromUtf8(script.readAllStandardError());
        killGroupOf(script);
    }
    EXPECT_FALSE(said.contains("Traceback")) << said.toStdString();
    EXPECT_FALSE(said.contains("XDG_RUNTIME_DIR")) << said.toStdString();
    EXPECT_EQ(said.count(QString("a demo server already serves on port %1").arg(demoPort)), 1) << said.toStdString();
}
