// The project's scripts as a user runs them: real processes, real servers on 127.0.0.1.
#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace {

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

// The process among the children of `parent` whose command name is `name`; 0 when none is.
qint64 childNamed(qint64 parent, const QByteArray &name)
{
    const QString task = QStringLiteral("/proc/%1/task/%1/").arg(parent);
    for (const QByteArray &child : TestSupport::readFile(task + "children").split(' ')) {
        const qint64 pid = child.trimmed().toLongLong();
        if (pid > 0 && TestSupport::readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == name)
            return pid;
    }
    return 0;
}

// Every address a document names on the demo server, with the method the list asks for (an
// entry's "m" attribute), its "%@" slots filled.
QSet<QPair<QByteArray, QString>> demoAddresses(const QString &document)
{
    QSet<QPair<QByteArray, QString>> addresses;
    static const QRegularExpression address(QStringLiteral(R"re((?:\bm="(\w+)"[^>]*>)?(http://127\.0\.0\.1:891[78][^<"\s,#]*))re"));
    for (auto match = address.globalMatch(document); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const QByteArray method = found.captured(1).isEmpty() ? "GET" : found.captured(1).toLatin1();
        QString url = found.captured(2).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        addresses.insert({method, url.replace(QStringLiteral("%@"), QStringLiteral("zonghe"))});
    }
    return addresses;
}

// Waits until the demo server serves: the match of its "serving on" line (the ports it took),
// with no match when it ended first. `said` gets what it wrote until then.
QRegularExpressionMatch waitUntilServing(QProcess &server, QByteArray &said)
{
    static const QRegularExpression serving(QStringLiteral(R"re(serving on http://127\.0\.0\.1:(\d+)/ and :(\d+))re"));
    QRegularExpressionMatch ports;
    TestSupport::waitUntil([&] {
        said += server.readAllStandardError();
        ports = serving.match(QString::fromUtf8(said));
        return ports.hasMatch() || server.state() == QProcess::NotRunning;
    }, 240000);
    return ports;
}

void startDemoServer(QProcess &server, const QStringList &arguments)
{
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(LIVETV_SCRIPTS_DIR "/demo-server", arguments);
}

} // namespace

// SIGTERM to a command run on a virtual display (what scripts/run does without a display) ends
// the command and the display server before the script returns. (The processes are watched,
// not the display's socket: another server may take the freed number at once.)
TEST(WithXvfbScript, SigtermEndsTheCommandAndItsDisplay)
{
    QProcess script;
    script.start(LIVETV_SCRIPTS_DIR "/with-xvfb", {"sh", "-c", "echo \"$DISPLAY $$\"; exec sleep 600"});
    ASSERT_TRUE(script.waitForStarted());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return script.canReadLine(); }, 60000))
        << script.readAllStandardError().constData();
    const QList<QByteArray> started = script.readLine().trimmed().split(' ');
    ASSERT_EQ(started.size(), 2);
    ASSERT_TRUE(started[0].startsWith(':'));
    const qint64 commandPid = started[1].toLongLong();
    const qint64 serverPid = childNamed(script.processId(), "Xvfb");
    ASSERT_NE(serverPid, 0);
    EXPECT_TRUE(processExists(commandPid));

    script.terminate(); // SIGTERM
    ASSERT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), 143);
    EXPECT_FALSE(processExists(commandPid));
    EXPECT_FALSE(processExists(serverPid)) << "the display server is still running";
}

// A hang-up reaches the script's whole job, the command included, and the script that started
// this one (scripts/run) passes it on as SIGTERM a moment later. The command, which takes a while
// to end as the program does, still has its display when it ends; then the display goes, and
// both are gone when the script returns with a signal's status. Each round the second signal
// comes at another moment of the script's handling of the first.
TEST(WithXvfbScript, AHangUpAndTheSigtermPassedOnEndTheCommandThenItsDisplay)
{
    const QString command = "trap 'sleep 0.3; xdpyinfo >/dev/null 2>&1 && echo display-there || echo display-gone; exit 0' HUP TERM; "
                            "sleep 600 & echo \"$$\"; wait";
    for (int round = 0; round < 12; ++round) {
        QProcess script;
        script.setChildProcessModifier([] { ::setpgid(0, 0); });
        script.start(LIVETV_SCRIPTS_DIR "/with-xvfb", {"sh", "-c", command});
        ASSERT_TRUE(script.waitForStarted());
        const pid_t scriptPid = pid_t(script.processId());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return script.canReadLine(); }, 60000))
            << script.readAllStandardError().constData();
        const qint64 commandPid = script.readLine().trimmed().toLongLong();
        const qint64 serverPid = childNamed(scriptPid, "Xvfb");
        ASSERT_NE(serverPid, 0);

        ASSERT_EQ(::kill(-scriptPid, SIGHUP), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
        ::kill(scriptPid, SIGTERM);
        ASSERT_TRUE(script.waitForFinished(60000)) << "round " << round;
        EXPECT_TRUE(script.exitCode() == 128 + SIGHUP || script.exitCode() == 128 + SIGTERM) << "round " << round << ": " << script.exitCode();
        EXPECT_EQ(script.readAllStandardOutput().trimmed().toStdString(), "display-there") << "round " << round;
        EXPECT_FALSE(processExists(commandPid)) << "round " << round;
        EXPECT_FALSE(processExists(serverPid)) << "round " << round << ": the display server is still running";
        ::kill(-scriptPid, SIGKILL);
        if (processExists(serverPid))
            ::kill(pid_t(serverPid), SIGKILL);
        if (HasFailure())
            return;
    }
}

TEST(WithXvfbScript, GivesTheCommandsStatusAndAWorkingDisplay)
{
    QProcess script;
    script.start(LIVETV_SCRIPTS_DIR "/with-xvfb", {"sh", "-c", "xdpyinfo >/dev/null && exit 7"});
    ASSERT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), 7) << script.readAllStandardError().constData();
}

// Every address the demo channel list and the built-in settings name answers, with the method
// the list gives it (POST for the resolver service among them).
TEST(DemoServerScript, AnswersEveryAddressTheDemoListAndSettingsName)
{
    QProcess server;
    startDemoServer(server, {"--dir", TestSupport::freshDirectory("demo-media"), "--port", "0", "--regional-port", "0",
                             "--seconds", "2"});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray said;
    const QRegularExpressionMatch ports = waitUntilServing(server, said);
    ASSERT_TRUE(ports.hasMatch()) << said.constData();

    QSet<QPair<QByteArray, QString>> addresses = demoAddresses(QString::fromUtf8(TestSupport::readFile(LIVETV_TEST_DATA_DIR "/channel-list.xml")));
    addresses.unite(demoAddresses(QString::fromUtf8(TestSupport::readFile(LIVETV_SCRIPTS_DIR "/../resources/Settings"))));
    ASSERT_GE(addresses.size(), 30);

    QNetworkAccessManager client;
    for (const auto &[method, url] : addresses) {
        const QString local = QString(url).replace(":8917", ":" + ports.captured(1)).replace(":8918", ":" + ports.captured(2));
        QNetworkRequest request{QUrl(local)};
        QNetworkReply *reply = client.sendCustomRequest(request, method);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return reply->isFinished(); }, 60000)) << url.toStdString();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        EXPECT_EQ(status, 200) << method.constData() << " " << url.toStdString();
        EXPECT_GT(reply->readAll().size(), 0) << method.constData() << " " << url.toStdString();
        reply->deleteLater();
    }
    server.terminate();
    server.waitForFinished(60000);
}

// Two starts at once (two scripts/run) make the media into one folder: each piece is made once,
// and whole (every file reads as media), and nothing half-made is left under its own name.
TEST(DemoServerScript, TwoStartsAtOnceMakeEachPieceOnceAndWhole)
{
    const QString media = TestSupport::freshDirectory("demo-media");
    QProcess makers[2];
    for (QProcess &maker : makers)
        startDemoServer(maker, {"--dir", media, "--make-media", "--seconds", "1"});
    QByteArray said;
    for (QProcess &maker : makers) {
        ASSERT_TRUE(maker.waitForFinished(240000));
        EXPECT_EQ(maker.exitCode(), 0);
        said += maker.readAllStandardError();
    }
    EXPECT_EQ(said.count("making live/zonghe/hd.m3u8"), 1) << said.constData();

    int pieces = 0;
    for (QDirIterator file(media, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); file.hasNext();) {
        const QFileInfo info(file.next());
        if (info.fileName() == ".making.lock" || info.suffix() == "ts")
            continue;
        EXPECT_FALSE(info.fileName().startsWith('.')) << "left half-made: " << info.filePath().toStdString();
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", info.filePath()});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.exitCode(), 0) << info.filePath().toStdString() << ": " << probe.readAllStandardError().constData();
        ++pieces;
    }
    EXPECT_EQ(pieces, 9 + 1 + 3 + 8); // live playlists, the backup stream, on-demand files, logos
}

// A start on a port where a demo server already serves (two scripts/run started at once, the
// other one bound first) says so in one line and ends; the first one serves both.
TEST(DemoServerScript, ASecondStartOnTheSamePortSaysTheFirstServesAndEnds)
{
    const QString media = TestSupport::freshDirectory("demo-media");
    QProcess first;
    startDemoServer(first, {"--dir", media, "--port", "0", "--regional-port", "0", "--seconds", "1"});
    QByteArray said;
    const QRegularExpressionMatch ports = waitUntilServing(first, said);
    ASSERT_TRUE(ports.hasMatch()) << said.constData();

    QProcess second;
    startDemoServer(second, {"--dir", media, "--port", ports.captured(1), "--regional-port", "0", "--seconds", "1"});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError().toStdString(),
              QString("demo-server: a demo server already serves on port %1; using that one\n").arg(ports.captured(1)).toStdString());
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(60000);
}
