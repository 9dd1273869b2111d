// The program itself, started as a user starts it, with a home of its own and settings that
// point at a mirror on 127.0.0.1: it downloads the list, restores the saved Wi-Fi transfer mode,
// takes a browser upload into the documents folder, and ends on SIGTERM with its server.
#include "AppTestSupport.h"
#include "LoopbackHttpServer.h"
#include "PropertyList.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

using AppTestSupport::freePort;
using AppTestSupport::httpStatus;

TEST(ProgramRun, LaunchesAgainstALoopbackMirrorAndTakesAnUploadInTheSavedMode)
{
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = TestSupport::demoChannelList(mirror.url(""))});
    QTemporaryDir home;
    const quint16 port = freePort();
    QString settings;
    for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        settings += QString("%1 = %2\n").arg(name, mirror.url("/list.xml"));
    settings += QString("WifiTransferPort = %1\nWifiTransferBindAddress = 127.0.0.1\n").arg(port);
    const QString settingsFile = TestSupport::writeFile(home.path() + "/settings", settings.toUtf8());
    // The user chose the upload page in an earlier run and accepted the disclaimer.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Preferences"));
    ASSERT_TRUE(PropertyList::write(home.path() + "/Preferences/livetv.defaults.plist",
                                    QVariantMap{{"serverType", qlonglong(1)}, {"Accept_Disclaimer", "1"}}));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LIVETV_HOME", home.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(LIVETV_PROGRAM, {"--settings", settingsFile});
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

} // namespace
