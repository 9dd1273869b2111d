#pragma once

// What the whole-application tests share: a free loopback port and curl's answer code.
#include "AppDelegate.h"
#include "ConfigAgent.h"
#include "FilePathHelper.h"
#include "MFMailComposeViewController.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "WebServer.h"

#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpServer>

#include <functional>

namespace AppTestSupport {

// A loopback port free now, below the range the system draws its own ports from: a port the
// system handed out (to an outgoing connection, or to another test's server asking for any
// port) can be handed out again before a program binds it a minute later; one below that range
// is taken only by a server that names it.
inline quint16 freePort()
{
    const QList<QByteArray> range = TestSupport::readFile("/proc/sys/net/ipv4/ip_local_port_range").simplified().split(' ');
    const int systemsLowest = range.isEmpty() ? 32768 : qBound(11000, range.first().toInt(), 65535);
    QTcpServer probe;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(10000, systemsLowest));
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// curl's answer code for a request, "000" when nothing answered.
inline QByteArray httpStatus(const QStringList &arguments)
{
    QProcess curl;
    curl.start("curl", QStringList{"-s", "--noproxy", "*", "--max-time", "30", "-o", "/dev/null", "-w", "%{http_code}"} + arguments);
    curl.waitForFinished(60000);
    return curl.readAllStandardOutput();
}

// The started program's settings: every mirror serves the list at `list`, and the transfer
// server takes `transferPort` on the loopback address.
inline QString mirrorSettings(const QString &list, quint16 transferPort)
{
    QString settings;
    for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        settings += QString("%1 = %2\n").arg(name, list);
    return settings + QString("WifiTransferPort = %1\nWifiTransferBindAddress = 127.0.0.1\n").arg(transferPort);
}

// The demo channel list, its addresses moved to the loopback servers of the test: the first
// channel's first stream is a real HLS stream.
inline QByteArray demoList(const QString &mirror, const QString &stream)
{
    return QString::fromUtf8(TestSupport::readFile(LIVETV_TEST_DATA_DIR "/channel-list.xml"))
        .replace("http://127.0.0.1:8917/live/zonghe/hd.m3u8", stream)
        .replace("http://127.0.0.1:8917", mirror)
        .toUtf8();
}

// The process as on a first start: no stored channel list, so the next download is stored
// whatever its version, and review mode ("Appstate" "0").
inline void forgetChannelList()
{
    const FilePathHelper &files = FilePathHelper::getInstance();
    files.deleteFile(files.getAPPCachePath() + "/channelslist.xml");
    ConfigAgent::getInstance().Appstate = "0";
    ConfigAgent::getInstance().channelVersion.clear();
}

// The launched application's ways out to the desktop, kept in the test: the Wi-Fi server on a
// free loopback port, no screen-saver inhibition, and the addresses it opens, the mails it
// hands over and its exit told to the test instead. endLaunch takes the hooks back.
inline void keepDesktopInTheTest(std::function<void(const QUrl &)> opened, std::function<void(const QUrl &)> mailed,
                                 std::function<void(int)> exited)
{
    Settings::set("WifiTransferBindAddress", "127.0.0.1");
    Settings::set("WifiTransferPort", QString::number(freePort()));
    forgetChannelList();
    UIApplication::setURLOpener([opened](const QUrl &url) { opened(url); return true; });
    UIApplication::setIdleInhibitor([](bool) {});
    MFMailComposeViewController::setMailHandlerProbe([] { return true; });
    MFMailComposeViewController::setMailOpener([mailed](const QUrl &url) { mailed(url); return true; });
    AppDelegate::setExitHandler(std::move(exited));
}

// Ends a launched application and takes back the hooks its test installed: alerts closed, the
// transfer server off, the delegate gone.
inline void endLaunch(std::unique_ptr<AppDelegate> &delegate)
{
    for (UIAlertView *alert : UIAlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    WebServer::sharedWebServer()->setType(0);
    delegate.reset();
    AppDelegate::setExitHandler({});
    MFMailComposeViewController::setMailOpener({});
    MFMailComposeViewController::setMailHandlerProbe({});
    UIApplication::setURLOpener({});
}

} // namespace AppTestSupport
