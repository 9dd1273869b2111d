/*
 * Runs a private D-Bus daemon as a child process whose lifetime is held by its standard input. The
 * constructor writes the configuration files, starts the child, reads the bus address from its
 * first output line and connects under a unique name. Each failed step sets the error and returns
 * early, so the ready flag is set only at the end. The destructor closes the child's input, which
 * lets the shell script run to its end and the bus stop with it.
 */
#include "PrivateSessionBus.h"

#include "TestSupport.h"

#include <QDBusConnectionInterface>
#include <QUuid>

namespace {

// A session bus that listens in the test's folder and activates nothing on demand.
QByteArray busConfiguration(const QString &folder)
{
    // With unix:dir the daemon picks the socket name itself, so the address is known only from
    // what the child prints.
    return QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                          "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
        .arg(folder)
        .toUtf8();
}

} // namespace

PrivateSessionBus::PrivateSessionBus(Daemon daemon)
    : m_connectionName(QStringLiteral("private-bus-") + QUuid::createUuid().toString(QUuid::Id128))
{
    const QString folder = TestSupport::freshDirectory(m_connectionName);
    const QString config = TestSupport::writeFile(folder + "/bus.conf", busConfiguration(folder));
    const QString dunstrc = TestSupport::writeFile(folder + "/dunstrc", "[global]\n    history_length = 20\n");
    // The child prints the bus address, then holds the bus (and dunst) until its input closes.
    const QString script = daemon == Daemon::Dunst
        ? QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; dunst -config \"$1\" >/dev/null 2>&1 & read -r _; kill $!; wait")
        : QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; read -r _");
    m_session.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // After the script, "sh" fills $0 so that the dunstrc path arrives as $1.
    m_session.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--"), QStringLiteral("sh"),
                     QStringLiteral("-c"), script, QStringLiteral("sh"), dunstrc});
    // A started process does not yet mean a running bus; the printed line does, because the script
    // runs only once the bus is up.
    if (!m_session.waitForStarted() || !TestSupport::waitUntil([this] { return m_session.canReadLine(); })) {
        m_error = QStringLiteral("dbus-run-session did not start a bus");
        return;
    }
    m_address = QString::fromUtf8(m_session.readLine().trimmed());
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!bus.isConnected()) {
        m_error = QStringLiteral("could not connect to the private bus at ") + m_address;
        return;
    }
    // dunst starts in the background after the address is printed, so its service name has to be
    // awaited separately.
    if (daemon == Daemon::Dunst
        && !TestSupport::waitUntil([&bus] {
               return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
           })) {
        m_error = QStringLiteral("dunst did not take the notification service");
        return;
    }
    m_ready = true;
}

PrivateSessionBus::~PrivateSessionBus()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    // End of input ends the script's read; with dunst, the shell then kills it and waits for it
    // before exiting.
    m_session.closeWriteChannel();
    if (!m_session.waitForFinished(10000)) {
        m_session.kill();
        m_session.waitForFinished();
    }
}

QDBusConnection PrivateSessionBus::connection() const
{
    return QDBusConnection(m_connectionName);
}

QByteArray PrivateSessionBus::run(const QString &program, const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    tool.setProcessEnvironment(environment);
    // A tool still running after ten seconds yields only the output it has written so far.
    tool.start(program, arguments);
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}
