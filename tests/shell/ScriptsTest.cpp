// The project's scripts as a user runs them: real processes, real servers on 127.0.0.1.
#include "TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

// SIGTERM to a command run on a virtual display (what scripts/run does without a display) ends
// the command and the display server before the script returns.
TEST(WithXvfbScript, SigtermEndsTheCommandAndItsDisplay)
{
    QProcess script;
    script.start(LIVETV_SCRIPTS_DIR "/with-xvfb", {"sh", "-c", "echo \"$DISPLAY $$\"; exec sleep 600"});
    ASSERT_TRUE(script.waitForStarted());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return script.canReadLine(); }, 60000))
        << script.readAllStandardError().constData();
    const QList<QByteArray> started = script.readLine().trimmed().split(' ');
    ASSERT_EQ(started.size(), 2);
    const QByteArray display = started[0];
    const qint64 commandPid = started[1].toLongLong();
    ASSERT_TRUE(display.startsWith(':'));
    const QString socket = "/tmp/.X11-unix/X" + QString::fromLatin1(display.mid(1));
    EXPECT_TRUE(QFile::exists(socket));
    EXPECT_TRUE(processExists(commandPid));

    script.terminate(); // SIGTERM
    ASSERT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), 143);
    EXPECT_FALSE(processExists(commandPid));
    EXPECT_FALSE(QFile::exists(socket)) << "the display server is still running";
}

TEST(WithXvfbScript, GivesTheCommandsStatusAndAWorkingDisplay)
{
    QProcess script;
    script.start(LIVETV_SCRIPTS_DIR "/with-xvfb", {"sh", "-c", "xdpyinfo >/dev/null && exit 7"});
    ASSERT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), 7) << script.readAllStandardError().constData();
}
