#pragma once

#include "FileServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

#include <sys/types.h>

#include <gtest/gtest.h>

// Real peers (curl, litmus, cadaver, chromium) run against servers on 127.0.0.1 only.
namespace ServerTest {

struct ToolResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

bool haveTool(const QString &name);
ToolResult runTool(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray(),
                   int timeoutMs = 180000);
// curl -sS with the given arguments; the output is the body, or what -w asks for.
ToolResult curl(const QStringList &arguments);
// The status code curl saw for a request.
int curlStatus(const QStringList &arguments);

// A documents folder, a sibling folder that nothing may ever reach, and a scratch folder for the
// files the peers send and receive.
struct Folders
{
    Folders();
    QString root;
    QString documents;
    QString outside;
    QString scratch;
    // Nothing appeared beside the three folders or inside the outside one.
    void expectNothingOutside() const;
};

// Every item under a folder, hidden ones included, as paths relative to it.
QStringList everythingUnder(const QString &folder);

// Sends one request as written (it should ask for "Connection: close") and answers everything
// the server sent back until it closed the connection.
QByteArray rawExchange(quint16 port, const QByteArray &request);
// One request on a connection of its own; the status of the answer, 0 when none came.
int requestStatus(quint16 port, const QByteArray &method, const QByteArray &target,
                  const QList<QByteArray> &headers = {}, const QByteArray &body = QByteArray());

FileServerOptions loopbackOptions();

// A share served by a process of its own, which the test can kill as a power loss would end it.
// With `openFileLimit`, the process may open that many files at most (soft and hard limit), as
// under a desktop's usual "ulimit -n 1024".
class ServingProcess
{
public:
    enum class Served { WebDAVShare, UploadPage };
    explicit ServingProcess(const QString &documents, long openFileLimit = 0, Served served = Served::WebDAVShare);
    ~ServingProcess() { kill(); }
    ServingProcess(const ServingProcess &) = delete;
    ServingProcess &operator=(const ServingProcess &) = delete;

    quint16 port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    // Still running (it did not end on its own).
    bool isRunning() const;
    // The descriptors it holds now.
    int openDescriptors() const;
    void kill();

private:
    pid_t m_pid = -1;
    quint16 m_port = 0;
};
QString baseUrl(const FileServer &server);

// Records the events with the thread they arrived on.
class RecordingDelegate : public FileServerDelegate
{
public:
    QStringList events;
    bool allOnMainThread = true;

    void fileServerDidConnect(FileServer *) override { note("connect"); }
    void fileServerDidDisconnect(FileServer *) override { note("disconnect"); }
    void fileServerDidDownloadFile(FileServer *, const QString &path) override { note("download " + path); }
    void fileServerDidUploadFile(FileServer *, const QString &path) override { note("upload " + path); }
    void fileServerDidMoveItem(FileServer *, const QString &from, const QString &to) override { note("move " + from + " " + to); }
    void fileServerDidCopyItem(FileServer *, const QString &from, const QString &to) override { note("copy " + from + " " + to); }
    void fileServerDidDeleteItem(FileServer *, const QString &path) override { note("delete " + path); }
    void fileServerDidCreateDirectory(FileServer *, const QString &path) override { note("mkdir " + path); }

    int count(const QString &prefix) const;

private:
    void note(const QString &event);
};

} // namespace ServerTest

#define SKIP_WITHOUT_TOOL(tool)                                                                        \
    if (!ServerTest::haveTool(tool))                                                                   \
    GTEST_SKIP() << tool << " is not installed here (scripts/deps installs it); this peer test is skipped"
