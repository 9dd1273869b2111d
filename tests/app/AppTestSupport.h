#pragma once

// What the whole-application tests share: a free loopback port and curl's answer code.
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

} // namespace AppTestSupport
