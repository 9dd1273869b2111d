#pragma once

// scripts/demo-server on free loopback ports, serving the demo channel list (encrypted as the
// mirrors serve it, its addresses on the ports taken) and its streams, guides and pages from
// media made beforehand in the build folder.
#include <QProcess>
#include <QString>

class DemoServer
{
public:
    explicit DemoServer(const QString &mediaFolder);
    ~DemoServer();

    bool isServing() const { return m_port != 0; }
    QString error() const { return m_error; }
    // The built-in settings with their demo addresses moved to the ports taken.
    void pointSettingsHere() const;
    QString url(const QString &path) const;

private:
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_regionalPort = 0;
    QString m_error;
};
