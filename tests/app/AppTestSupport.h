#pragma once

// What the whole-application tests share: a free loopback port and curl's answer code.
#include "ConfigAgent.h"
#include "FilePathHelper.h"

#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

namespace AppTestSupport {

inline quint16 freePort()
{
    QTcpServer probe;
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

// The process as on a first start: no stored channel list, so the next download is stored
// whatever its version, and review mode ("Appstate" "0").
inline void forgetChannelList()
{
    const FilePathHelper &files = FilePathHelper::getInstance();
    files.deleteFile(files.getAPPCachePath() + "/channelslist.xml");
    ConfigAgent::getInstance().Appstate = "0";
    ConfigAgent::getInstance().channelVersion.clear();
}

} // namespace AppTestSupport
