/*
 * Runs the demo server script as a child process, learns from its error output which two ports it
 * took, and writes those ports into the program's settings. The constructor blocks until the ports
 * are known, the script has ended or two minutes are over. Without a port line both ports stay 0,
 * which isServing() reports as false, and error() gives what the script said. The destructor ends
 * the process.
 */
#include "DemoServer.h"

#include "Settings.h"
#include "TestSupport.h"

#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

DemoServer::DemoServer(const QString &mediaFolder)
{
    // The server ends with the test process, also when that one crashes or is killed.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(QStringLiteral(LIVETV_SCRIPTS_DIR "/demo-server"),
                    {QStringLiteral("--dir"), mediaFolder, QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--regional-port"), QStringLiteral("0")});
    // Its first line names the ports, once it listens.
    const QRegularExpression serving(QStringLiteral("serving on http://127.0.0.1:(\\d+)/ and :(\\d+)"));
    // The line may arrive in pieces, so the output is gathered and matched as a whole.
    QByteArray said;
    TestSupport::waitUntil([&] {
        said += m_process.readAllStandardError();
        return serving.match(QString::fromUtf8(said)).hasMatch() || m_process.state() == QProcess::NotRunning;
    }, 120000);
    const QRegularExpressionMatch match = serving.match(QString::fromUtf8(said));
    if (!match.hasMatch()) {
        m_error = QString::fromUtf8(said);
        return;
    }
    m_port = quint16(match.captured(1).toUInt());
    m_regionalPort = quint16(match.captured(2).toUInt());
    // Its request lines are dropped as they come: they must not fill the pipe.
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { m_process.readAllStandardError(); });
}

DemoServer::~DemoServer()
{
    m_process.terminate();
    // A server that does not end within ten seconds is killed; the last wait lets that take effect
    // before the QProcess is destroyed.
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(10000);
}

void DemoServer::pointSettingsHere() const
{
    const QMap<QString, QString> builtIn = Settings::parse(TestSupport::readFile(LIVETV_SCRIPTS_DIR "/../resources/Settings"));
    for (auto it = builtIn.cbegin(); it != builtIn.cend(); ++it)
        if (it.value().contains(QLatin1String("127.0.0.1:891")))
            Settings::set(it.key(), QString(it.value())
                                        .replace(QLatin1String("127.0.0.1:8917"), QStringLiteral("127.0.0.1:%1").arg(m_port))
                                        .replace(QLatin1String("127.0.0.1:8918"), QStringLiteral("127.0.0.1:%1").arg(m_regionalPort)));
}

QString DemoServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}
