#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

// A session bus of the test's own, started with dbus-run-session and torn down with the
// object, optionally with a real dunst notification daemon on it. The bus starts no service
// by itself, so a bus without dunst has no notification service at all. dunst needs a display
// (the tests run under Xvfb).
class PrivateSessionBus
{
public:
    enum class Daemon { None, Dunst };
    explicit PrivateSessionBus(Daemon daemon);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // False (with the reason in `error()`) when the bus or the daemon did not come up.
    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }
    QDBusConnection connection() const;

    // Runs a command-line tool against this bus and answers its standard output.
    QByteArray run(const QString &program, const QStringList &arguments) const;

private:
    QString m_connectionName;
    QString m_address;
    QProcess m_session;
    bool m_ready = false;
    QString m_error;
};
