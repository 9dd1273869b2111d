#pragma once

#include "ConnectionLimiter.h"
#include "DescriptorBudget.h"
#include "DocumentPath.h"
#include "HttpExchange.h"

#include <QString>
#include <QStringList>

#include <memory>

class FileServer;
struct MHD_Daemon;

// What a file server tells its delegate, always on the main thread. Every method is optional.
class FileServerDelegate
{
public:
    virtual ~FileServerDelegate() = default;
    // The first client connected / the last one left (after the coalescing interval).
    virtual void fileServerDidConnect(FileServer *server) { (void)server; }
    virtual void fileServerDidDisconnect(FileServer *server) { (void)server; }
    virtual void fileServerDidDownloadFile(FileServer *server, const QString &path) { (void)server; (void)path; }
    virtual void fileServerDidUploadFile(FileServer *server, const QString &path) { (void)server; (void)path; }
    virtual void fileServerDidMoveItem(FileServer *server, const QString &from, const QString &to) { (void)server; (void)from; (void)to; }
    virtual void fileServerDidCopyItem(FileServer *server, const QString &from, const QString &to) { (void)server; (void)from; (void)to; }
    virtual void fileServerDidDeleteItem(FileServer *server, const QString &path) { (void)server; (void)path; }
    virtual void fileServerDidCreateDirectory(FileServer *server, const QString &path) { (void)server; (void)path; }
};

struct FileServerOptions
{
    quint16 port = 8080;           // 0 picks a free port; below 1024 needs root
    QString bindAddress;           // an IPv4 address; empty or "0.0.0.0" for every interface
    QString serverName;            // the "Server" header
    double connectedStateCoalescingInterval = 1.0; // seconds between the last close and the disconnect event
    RequestDeadlines deadlines;    // how long a request head, a body and a reply may take
};

// The embedded HTTP server that serves one upload folder, on libmicrohttpd. Subclasses give the
// protocol (the upload page or WebDAV) by making a handler for each request.
//
// Threads: configure and start/stop on the main thread; requests run on the server's threads,
// where the configuration is only read (it must not change while the server runs). Events reach
// the delegate on the main thread through MainQueue; a stopped or destroyed server sends none.
// Request threads call the subclass's overrides and read its members, so every subclass that
// overrides something stops the server in its own destructor, before its part is torn down.
class FileServer
{
public:
    explicit FileServer(const QString &uploadDirectory);
    virtual ~FileServer();
    FileServer(const FileServer &) = delete;
    FileServer &operator=(const FileServer &) = delete;

    // One client (one address) may not hold every connection the server can take: past this
    // many its new connections are closed at once, and others are still served. Browsers and
    // WebDAV clients open a handful each; a download tool may open dozens.
    static constexpr int perClientConnectionLimit = 64;
    // All clients together, while the process may open enough files; with fewer, both limits
    // shrink to what fits beside the rest of the program (DescriptorBudget), so accepting and
    // serving never take the last descriptors. Four clients at their own limit still fit.
    // A client that comes when all are taken is still admitted: an idle connection of the client
    // holding the most is closed for it (ConnectionLimiter).
    static constexpr int connectionLimit = 256;

    QString uploadDirectory() const { return m_uploadDirectory; }
    // Extensions a stored file may have; compared without letter case. An empty item admits
    // names without an extension. An empty list admits every name.
    void setAllowedFileExtensions(const QStringList &extensions) { m_allowedExtensions = extensions; }
    QStringList allowedFileExtensions() const { return m_allowedExtensions; }
    bool isFileNameAllowed(const QString &name) const;

    // Not owned; none means events are dropped.
    void setDelegate(FileServerDelegate *delegate) { m_delegate = delegate; }
    FileServerDelegate *delegate() const { return m_delegate; }

    // False when the server could not start; the reason is logged.
    bool start(const FileServerOptions &options);
    void stop();
    bool isRunning() const { return m_daemon != nullptr; }
    quint16 port() const { return m_port; }
    QString serverName() const { return m_options.serverName; }
    // "http://address[:port]/" on the address clients can reach; none when not running or when
    // the machine has no such address.
    QString serverURL() const;
    // The address by the machine's host name, "http://host[:port]/", while serving on every
    // interface (no Bonjour here: the name works where the network resolves it); none when not
    // running, when bound to one address, or without a host name.
    QString bonjourServerURL() const;

    // For the request handlers, on the server's threads.
    const DocumentPath &documents() const { return m_documents; }
    bool allowsUpload(const QString &path, const QString &temporaryPath) { return shouldUploadFile(path, temporaryPath); }
    // Hand an event to the main thread (thread-safe); paths are absolute.
    void postDownload(const QString &path);
    void postUpload(const QString &path);
    void postMove(const QString &from, const QString &to);
    void postCopy(const QString &from, const QString &to);
    void postDelete(const QString &path);
    void postCreateDirectory(const QString &path);

protected:
    // The per-upload check, asked on a request thread once a file arrived whole and before it is
    // put in place. A refusal discards it. `temporaryPath` holds the received bytes.
    virtual bool shouldUploadFile(const QString &path, const QString &temporaryPath);
    virtual std::unique_ptr<RequestHandler> handlerFor(const HttpRequest &request) = 0;

public:
    // Used by the server's callbacks.
    struct Events;
    struct Callbacks;

private:
    QString m_uploadDirectory;
    DocumentPath m_documents;
    QStringList m_allowedExtensions;
    FileServerDelegate *m_delegate = nullptr;
    FileServerOptions m_options;
    QByteArray m_serverHeader; // the server name as sent, made once per start
    DescriptorBudget::ConnectionLimits m_limits; // taken at the start
    std::unique_ptr<ConnectionLimiter> m_limiter; // outlives the daemon it serves
    MHD_Daemon *m_daemon = nullptr;
    quint16 m_port = 0;
    std::shared_ptr<Events> m_events;
};
