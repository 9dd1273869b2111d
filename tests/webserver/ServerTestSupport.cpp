/*
 * Runs servers under test and talks to them as a client would, from outside their code. Requests
 * go out either through a child process such as curl or as raw bytes on a socket, and both ways
 * boil down to a status number where 0 stands for no usable answer. A server can live in the
 * test's own process or in a forked child that reports its port back through a pipe. The folder
 * helpers then compare what is on disk with what the requests were allowed to change.
 */
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

#include "UploadPageServer.h"
#include "WebDAVShare.h"

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ServerTest {

bool haveTool(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

ToolResult runTool(const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    ToolResult result;
    // A program that cannot start leaves the default result: exit code -1 and no output.
    if (!process.waitForStarted(10000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    // A tool that reads its standard input to the end would wait forever without this end of file.
    process.closeWriteChannel();
    process.waitForFinished(timeoutMs);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

ToolResult curl(const QStringList &arguments)
{
    // The proxy is bypassed for every host, so proxy settings in the environment cannot divert
    // loopback requests.
    return runTool(QStringLiteral("curl"), QStringList {"-sS", "--noproxy", "*", "--max-time", "60"} + arguments);
}

int curlStatus(const QStringList &arguments)
{
    // The body goes to /dev/null, so standard output holds only the code; curl writes 000 when no
    // response came, which becomes 0.
    const ToolResult result = curl(QStringList {"-o", "/dev/null", "-w", "%{http_code}"} + arguments);
    return result.out.toInt();
}

Folders::Folders()
{
    root = TestSupport::freshDirectory(QStringLiteral("serve"));
    documents = root + QStringLiteral("/docs");
    outside = root + QStringLiteral("/outside");
    QDir().mkpath(documents);
    scratch = root + QStringLiteral("/local");
    QDir().mkpath(outside);
    QDir().mkpath(scratch);
}

void Folders::expectNothingOutside() const
{
    EXPECT_EQ(everythingUnder(outside), QStringList());
    // QDir sorts by name unless told otherwise, so the expected list must stay alphabetical.
    const QStringList rootItems = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    EXPECT_EQ(rootItems, (QStringList {"docs", "local", "outside"}));
}

QStringList everythingUnder(const QString &folder)
{
    QStringList items;
    // Without FollowSymlinks, a linked folder is listed but not entered. System also brings in
    // broken links and special files.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        items.append(QDir(folder).relativeFilePath(it.next()));
    // QDirIterator promises no order, and callers compare the list with fixed ones.
    items.sort();
    return items;
}

QByteArray rawExchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    // The 10 s bound each silence, not the whole exchange; the loop also ends when the server
    // closes.
    while (socket.waitForReadyRead(10000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

int requestStatus(quint16 port, const QByteArray &method, const QByteArray &target, const QList<QByteArray> &headers,
                  const QByteArray &body)
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const QByteArray &header : headers)
        request += header + "\r\n";
    const QByteArray answer = rawExchange(port, request + "\r\n" + body);
    // "HTTP/1.1 " is 9 characters, so "HTTP/1.1 201 Created" yields 201.
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

FileServerOptions loopbackOptions()
{
    FileServerOptions options;
    // Port 0 lets the system pick a free one; read the real one from the started server.
    options.port = 0;
    options.bindAddress = QStringLiteral("127.0.0.1");
    options.serverName = QStringLiteral("livetv-test");
    return options;
}

ServingProcess::ServingProcess(const QString &documents, long openFileLimit, Served served)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(channel[0]);
        // The limit is set before the server is created, so the server meets it from its first
        // descriptor on.
        const rlimit limit {rlim_t(openFileLimit), rlim_t(openFileLimit)};
        if (openFileLimit > 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(1);
        std::unique_ptr<FileServer> server;
        if (served == Served::UploadPage)
            server = std::make_unique<UploadPageServer>(documents);
        else
            server = std::make_unique<WebDAVShare>(documents);
        // The parent blocks until these two bytes arrive; 0 tells it that the start failed.
        const quint16 port = server->start(loopbackOptions()) ? server->port() : 0;
        (void)!::write(channel[1], &port, sizeof port);
        for (;;)
            ::pause();
    }
    ::close(channel[1]);
    // With the parent's write end closed, a child that exits early gives end of file here instead
    // of a hang, and the port stays 0.
    if (m_pid > 0 && ::read(channel[0], &m_port, sizeof m_port) != sizeof m_port)
        m_port = 0;
    ::close(channel[0]);
}

bool ServingProcess::isRunning() const
{
    return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0;
}

int ServingProcess::openDescriptors() const
{
    // Entries for sockets and pipes link to no real path, so QDir counts them only with System.
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(m_pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

void ServingProcess::kill()
{
    // The check matters: kill with pid -1 would signal every process the user may signal. Waiting
    // afterwards reaps the child, and the -1 set below makes the destructor's second call do
    // nothing.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

QString baseUrl(const FileServer &server)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server.port());
}

int RecordingDelegate::count(const QString &prefix) const
{
    int n = 0;
    // Only the start of an event counts: "connect" does not match "disconnect".
    for (const QString &event : events)
        n += event.startsWith(prefix) ? 1 : 0;
    return n;
}

void RecordingDelegate::note(const QString &event)
{
    // One event from another thread clears the flag for good. A QCoreApplication must exist by
    // then.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        allOnMainThread = false;
    events.append(event);
}

} // namespace ServerTest
