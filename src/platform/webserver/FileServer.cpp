#include "FileServer.h"

#include "ConnectionLimiter.h"
#include "FileOperations.h"
#include "HeaderRules.h"
#include "Log.h"
#include "MainQueue.h"
#include "ProcessHeap.h"
#include "TextRules.h"
#include "UploadFile.h"

#include <QMutex>

#include <algorithm>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ifaddrs.h>
#include <memory>
#include <microhttpd.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The state the server's threads share with the main thread. The threads only count
// connections and queue tasks; everything else is touched on the main thread.
struct FileServer::Events
{
    FileServer *server = nullptr; // main thread; null once the server stopped
    double coalescingInterval = 1.0;
    std::atomic<int> openConnections{0};
    bool connected = false;          // main thread
    MainQueue::TaskId pendingDisconnect = 0; // main thread
    QMutex errorMutex;
    QString lastError;
    // Tasks for the main thread, newest first, linked through `next`. Under load a request ends
    // many times per turn of the main loop: the tasks go over in one batch instead of waking the
    // main thread once each. Request threads only push onto the list with one atomic step: with
    // a lock here, a thread that lost its processor while holding it stalled every other request
    // thread behind it (measured: requests twice as slow while the main thread was busy).
    struct Task
    {
        std::function<void()> run;
        Task *next = nullptr;
    };
    // Each task holds this state (a shared pointer to it), so the list is empty whenever the state
    // goes away.
    std::atomic<Task *> newestTask {nullptr};

    static void enqueue(const std::shared_ptr<Events> &self, std::function<void()> run)
    {
        auto *task = new Task {std::move(run)};
        Task *newest = self->newestTask.load(std::memory_order_relaxed);
        do {
            task->next = newest;
        } while (!self->newestTask.compare_exchange_weak(newest, task, std::memory_order_release, std::memory_order_relaxed));
        // The list was empty: this task starts a batch.
        if (!newest)
            MainQueue::post([self] { self->runTasks(); });
    }

    // Main thread. Tasks queued meanwhile start a batch of their own, posted after this one.
    void runTasks()
    {
        // Turned around, so that the tasks run in the order they were queued.
        Task *oldest = nullptr;
        Task *task = newestTask.exchange(nullptr, std::memory_order_acquire);
        while (task) {
            Task *older = task->next;
            task->next = oldest;
            oldest = task;
            task = older;
        }
        while (oldest) {
            const std::unique_ptr<Task> running(oldest);
            oldest = oldest->next;
            running->run();
        }
    }

    static void post(const std::shared_ptr<Events> &events, std::function<void(FileServer *, FileServerDelegate *)> deliver)
    {
        enqueue(events, [events, deliver = std::move(deliver)] {
            FileServer *server = events->server;
            if (server && server->delegate())
                deliver(server, server->delegate());
        });
    }

    void connectionOpened(const std::shared_ptr<Events> &self)
    {
        enqueue(self, [self] {
            if (!self->server)
                return;
            if (self->pendingDisconnect != 0) {
                MainQueue::cancel(self->pendingDisconnect);
                self->pendingDisconnect = 0;
            }
            if (self->connected)
                return;
            self->connected = true;
            if (self->server->delegate())
                self->server->delegate()->fileServerDidConnect(self->server);
        });
    }

    void lastConnectionClosed(const std::shared_ptr<Events> &self)
    {
        enqueue(self, [self] {
            if (!self->server || !self->connected)
                return;
            if (self->pendingDisconnect != 0)
                MainQueue::cancel(self->pendingDisconnect);
            self->pendingDisconnect = MainQueue::postAfter(self->coalescingInterval, [self] {
                self->pendingDisconnect = 0;
                // A connection that opened meanwhile keeps the clients connected.
                if (!self->server || !self->connected || self->openConnections.load() > 0)
                    return;
                self->connected = false;
                if (self->server->delegate())
                    self->server->delegate()->fileServerDidDisconnect(self->server);
            });
        });
    }
};

namespace {
// A connection that sends nothing (no request head, no body bytes) for this long is closed, so
// idle connections do not pile up.
constexpr unsigned idleConnectionTimeoutSeconds = 30;
// Each connection's buffer for request heads and body pieces. An upload arrives in pieces of
// about half of it, each one read and written to disk by a system call of its own: the library's
// 32 KiB cost about a third more CPU per uploaded byte than this. More costs downloads: the buffer is
// cleared for every request.
constexpr size_t connectionMemoryBytes = 128 * 1024;
// How far a reply may run ahead of its client: past this many bytes not yet sent, the socket
// counts as full, and the connection's thread sleeps until the client takes more. Without it the
// system's buffer for a slow reader grows to megabytes, and the thread makes a listing that far
// ahead (at a processor's full speed, for every slow reader at once). In flight on the network
// the buffer still grows as it needs: this bounds only what waits behind.
constexpr int unsentReplyBytes = 128 * 1024;

struct RequestState
{
    std::unique_ptr<RequestHandler> handler;
    bool answered = false;
    bool reading = true;
    bool answeredOnSocket = false; // the connection closes once the body has gone by
};

ssize_t noBody(void *, uint64_t, char *, size_t)
{
    return MHD_CONTENT_READER_END_OF_STREAM;
}

// A streamed body as the library reads it: the producer's pieces, copied out as room allows.
struct StreamedBody
{
    HttpReply::Stream next;
    QByteArray piece;
    qsizetype sent = 0;

    static ssize_t read(void *cls, uint64_t, char *buffer, size_t room)
    {
        auto *self = static_cast<StreamedBody *>(cls);
        if (self->sent == self->piece.size()) {
            try {
                self->piece = self->next();
            } catch (const std::exception &error) {
                Log::line(QStringLiteral("Wi-Fi transfer server: a reply stopped: %1").arg(QString::fromLocal8Bit(error.what())));
                return MHD_CONTENT_READER_END_WITH_ERROR;
            }
            self->sent = 0;
            if (self->piece.isEmpty())
                return MHD_CONTENT_READER_END_OF_STREAM;
        }
        const size_t length = std::min(room, size_t(self->piece.size() - self->sent));
        std::memcpy(buffer, self->piece.constData() + self->sent, length);
        self->sent += qsizetype(length);
        return ssize_t(length);
    }
    // A listing of a big folder, made by a thread while its client read, leaves the heap's free
    // pages spread among those still in use: the allocator would keep them, and the process's
    // memory would stay at its peak after many slow listings ended.
    static void free(void *cls)
    {
        delete static_cast<StreamedBody *>(cls);
        ProcessHeap::releaseFreePagesSoon();
    }
};

ConnectionLimiter::Connection *limiterRecordOf(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionLimiter::Connection *>(info->socket_context) : nullptr;
}

MHD_Result queueReply(MHD_Connection *connection, HttpReply &reply, const QByteArray &serverName)
{
    MHD_Response *response = nullptr;
    if (reply.fileDescriptor >= 0) {
        response = MHD_create_response_from_fd_at_offset64(reply.fileLength, reply.fileDescriptor, reply.fileOffset);
        if (response)
            reply.fileDescriptor = -1; // the response closes it
    } else if (reply.stream) {
        // Sent in chunks as it is made: its length is not known before its end.
        auto *body = new StreamedBody {std::move(reply.stream), QByteArray(), 0};
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64 * 1024, &StreamedBody::read, body, &StreamedBody::free);
        if (!response)
            delete body;
    } else if (reply.status == 304) {
        // A "Not Modified" answer must not carry "Content-Length: 0" (the size of an empty
        // document, not of the file), and this library adds one to every sized body. A body of
        // unknown length that ends at once, sent without chunks, carries none; the connection
        // closes after it.
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 1024, &noBody, nullptr, nullptr);
        if (response)
            MHD_set_response_options(response, MHD_RF_HTTP_1_0_COMPATIBLE_STRICT, MHD_RO_END);
    } else {
        response = MHD_create_response_from_buffer(size_t(reply.body.size()), reply.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!response)
        return MHD_NO;
    if (!serverName.isEmpty())
        MHD_add_response_header(response, "Server", serverName.constData());
    // Busy for a moment (no file could be opened): worth trying again soon.
    if (reply.status == 503)
        MHD_add_response_header(response, "Retry-After", "2");
    for (const auto &header : reply.headers)
        MHD_add_response_header(response, header.first.constData(), header.second.constData());
    const MHD_Result result = MHD_queue_response(connection, unsigned(reply.status), response);
    MHD_destroy_response(response);
    if (ConnectionLimiter::Connection *record = limiterRecordOf(connection))
        record->startReply();
    return result;
}

// libmicrohttpd (0.9.75) queues no reply while a body is still arriving, yet a client sending a
// large file should hear a refusal at once, not after the last byte. The reply is written to the
// socket directly, marked "Connection: close"; the rest of the body is then read and dropped so
// that closing cannot reset the connection under a reply the client has not read yet.
bool writeReplyToSocket(MHD_Connection *connection, const HttpReply &reply, const QByteArray &serverName)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return false;
    const char *reason = MHD_get_reason_phrase_for(unsigned(reply.status));
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + QByteArray(reason ? reason : "") + "\r\n";
    if (!serverName.isEmpty())
        bytes += "Server: " + serverName + "\r\n";
    for (const auto &header : reply.headers)
        bytes += header.first + ": " + header.second + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::send(info->connect_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        pollfd ready {info->connect_fd, POLLOUT, 0};
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ::poll(&ready, 1, 10000) > 0)
            continue;
        return false;
    }
    return true;
}

HttpReply internalError()
{
    return HttpReply(500, "Internal Server Error\n");
}

// A refusal made while the process had no descriptor to spare says so: the item it found missing
// or unreadable may well be there.
HttpReply &busyIfShort(HttpReply &reply)
{
    if (DescriptorBudget::takeShortage() && reply.status >= 400 && reply.status != 503)
        reply = FileOperations::busyReply();
    return reply;
}

} // namespace

struct FileServer::Callbacks
{
    static MHD_Result access(void *cls, MHD_Connection *connection, const char *url, const char *method,
                             const char *version, const char *uploadData, size_t *uploadDataSize, void **context)
    {
        auto *server = static_cast<FileServer *>(cls);
        auto *state = static_cast<RequestState *>(*context);
        if (!state) {
            state = new RequestState;
            *context = state;
            DescriptorBudget::takeShortage(); // what an earlier request on this thread met
            if (ConnectionLimiter::Connection *record = limiterRecordOf(connection))
                record->startRequest();
            if (std::optional<HttpReply> refusal = HeaderRules::refusalFor(connection, method, version)) {
                state->answered = true;
                return queueReply(connection, *refusal, server->m_serverHeader);
            }
            try {
                state->handler = server->handlerFor(HttpRequest(connection, method, url));
                if (std::optional<HttpReply> early = state->handler->early()) {
                    state->answered = true;
                    return queueReply(connection, busyIfShort(*early), server->m_serverHeader);
                }
            } catch (const std::exception &error) {
                Log::line(QStringLiteral("Wi-Fi transfer server: request failed: %1").arg(QString::fromLocal8Bit(error.what())));
                state->handler = std::make_unique<FixedReplyHandler>(internalError(), true);
                state->answered = true;
                HttpReply reply = internalError();
                return queueReply(connection, reply, server->m_serverHeader);
            }
            return MHD_YES;
        }
        if (*uploadDataSize > 0) {
            if (!state->answered && state->reading) {
                try {
                    state->reading = state->handler->receive(uploadData, *uploadDataSize);
                } catch (const std::exception &) {
                    state->reading = false;
                }
            }
            *uploadDataSize = 0;
            // A handler that stopped reading has its answer: the client hears it now.
            if (state->reading || state->answered)
                return MHD_YES;
            state->answered = true;
            state->answeredOnSocket = true;
            HttpReply reply = finishRequest(*state->handler);
            busyIfShort(reply);
            // Whatever it left unfinished (a partial upload) is gone before the client hears why.
            state->handler.reset();
            return writeReplyToSocket(connection, reply, server->m_serverHeader) ? MHD_YES : MHD_NO;
        }
        if (state->answered)
            return state->answeredOnSocket ? MHD_NO : MHD_YES;
        state->answered = true;
        // The body is whole: the time the handler takes is the server's, not the client's.
        if (ConnectionLimiter::Connection *record = limiterRecordOf(connection))
            record->startWork();
        HttpReply reply = finishRequest(*state->handler);
        return queueReply(connection, busyIfShort(reply), server->m_serverHeader);
    }

    static HttpReply finishRequest(RequestHandler &handler)
    {
        try {
            return handler.finish();
        } catch (const std::exception &error) {
            Log::line(QStringLiteral("Wi-Fi transfer server: request failed: %1").arg(QString::fromLocal8Bit(error.what())));
            return internalError();
        }
    }

    // Dropping the handler discards whatever it has not finished (an upload's temporary file).
    static void completed(void *, MHD_Connection *connection, void **context, MHD_RequestTerminationCode code)
    {
        delete static_cast<RequestState *>(*context);
        *context = nullptr;
        if (ConnectionLimiter::Connection *record = limiterRecordOf(connection)) {
            const char *asked = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONNECTION);
            record->endRequest(asked && QByteArray(asked).toLower().contains("close"), code == MHD_REQUEST_TERMINATED_COMPLETED_OK);
        }
    }

    static void connection(void *cls, MHD_Connection *connection, void **socketContext, MHD_ConnectionNotificationCode code)
    {
        auto *server = static_cast<FileServer *>(cls);
        const std::shared_ptr<Events> &events = server->m_events;
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo *address = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            const MHD_ConnectionInfo *socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            *socketContext = server->m_limiter->opened(address ? address->client_addr : nullptr, socket ? socket->connect_fd : -1);
            if (socket)
                ::setsockopt(socket->connect_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsentReplyBytes, sizeof unsentReplyBytes);
            if (events->openConnections.fetch_add(1) == 0)
                events->connectionOpened(events);
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            server->m_limiter->closed(static_cast<ConnectionLimiter::Connection *>(*socketContext));
            *socketContext = nullptr;
            if (events->openConnections.fetch_sub(1) == 1)
                events->lastConnectionClosed(events);
        }
    }

    static MHD_Result admit(void *cls, const sockaddr *address, socklen_t)
    {
        return static_cast<FileServer *>(cls)->m_limiter->admits(address) ? MHD_YES : MHD_NO;
    }

    // Targets and query arguments stay as sent; HttpRequest decodes them once, by our rules.
    static size_t unescape(void *, MHD_Connection *, char *text) { return std::strlen(text); }

    static void logger(void *cls, const char *format, va_list arguments)
    {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, arguments);
        const QString message = QString::fromLocal8Bit(buffer).trimmed();
        auto *events = static_cast<Events *>(cls);
        QMutexLocker lock(&events->errorMutex);
        events->lastError = message;
    }
};

FileServer::FileServer(const QString &uploadDirectory)
    : m_uploadDirectory(uploadDirectory)
    , m_documents(uploadDirectory)
    , m_events(std::make_shared<Events>())
{
}

FileServer::~FileServer()
{
    stop();
}

bool FileServer::isFileNameAllowed(const QString &name) const
{
    if (m_allowedExtensions.isEmpty())
        return true;
    const QString extension = Text::pathExtension(name);
    for (const QString &allowed : m_allowedExtensions) {
        if (allowed.compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool FileServer::shouldUploadFile(const QString &, const QString &)
{
    return true;
}

bool FileServer::start(const FileServerOptions &options)
{
    stop();
    // A client that goes away mid-reply must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    m_options = options;
    m_events = std::make_shared<Events>();
    m_events->server = this;
    m_events->coalescingInterval = options.connectedStateCoalescingInterval;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    const QString bind = options.bindAddress.isEmpty() ? QStringLiteral("0.0.0.0") : options.bindAddress;
    if (inet_pton(AF_INET, bind.toLatin1().constData(), &address.sin_addr) != 1) {
        Log::line(QStringLiteral("Wi-Fi transfer server did not start: bad bind address \"%1\"").arg(bind));
        m_events->server = nullptr;
        return false;
    }
    m_serverHeader = options.serverName.toUtf8();
    UploadFile::removeLeftovers(m_documents);
    m_limits = DescriptorBudget::limitsFor(DescriptorBudget::openFileLimit(), connectionLimit, perClientConnectionLimit);
    if (m_limits.total < connectionLimit)
        Log::line(QStringLiteral("Wi-Fi transfer server: the process may open %1 files; it serves %2 connections at once (%3 per client)")
                      .arg(DescriptorBudget::openFileLimit()).arg(m_limits.total).arg(m_limits.perClient));
    m_limiter = std::make_unique<ConnectionLimiter>(m_limits.total, options.deadlines);
    // A thread per connection, on purpose: measured against a pool of threads on epoll (4, 8 or
    // 16 threads, with or without the library's turbo mode), it serves small files faster and
    // large ones as fast, also when no connection is turned away. A pool thread answers its
    // connections one after another, each request blocking it on the file system, while threads
    // of their own overlap; in pool mode every pool thread also wakes for each new connection
    // (they share the listening socket), and files go out in 128 KiB sendfile() steps instead
    // of 2 MiB. With keep-alive a connection's thread serves many requests, and the number of
    // threads is bounded by the per-client and total connection limits.
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL | MHD_USE_ERROR_LOG;
    m_daemon = MHD_start_daemon(flags, options.port, &Callbacks::admit, this, &Callbacks::access, this,
                                MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr *>(&address),
                                MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::completed, this,
                                MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::connection, this,
                                MHD_OPTION_UNESCAPE_CALLBACK, &Callbacks::unescape, this,
                                MHD_OPTION_EXTERNAL_LOGGER, &Callbacks::logger, m_events.get(),
                                MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(m_limits.perClient),
                                // Room above the limit for the connections being closed to make room.
                                MHD_OPTION_CONNECTION_LIMIT, unsigned(m_limits.withClosing()),
                                MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemoryBytes,
                                MHD_OPTION_CONNECTION_TIMEOUT, idleConnectionTimeoutSeconds,
                                MHD_OPTION_END);
    if (!m_daemon) {
        QMutexLocker lock(&m_events->errorMutex);
        Log::line(QStringLiteral("Wi-Fi transfer server did not start on %1 port %2: %3")
                      .arg(bind).arg(options.port)
                      .arg(m_events->lastError.isEmpty() ? QStringLiteral("unknown reason") : m_events->lastError));
        m_events->server = nullptr;
        return false;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = info ? info->port : options.port;
    return true;
}

void FileServer::stop()
{
    if (!m_daemon)
        return;
    MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
    m_port = 0;
    if (m_events->pendingDisconnect != 0)
        MainQueue::cancel(m_events->pendingDisconnect);
    m_events->server = nullptr;
}

namespace {

QString urlFor(const QString &host, quint16 port)
{
    return port == 80 ? QStringLiteral("http://%1/").arg(host) : QStringLiteral("http://%1:%2/").arg(host).arg(port);
}

} // namespace

QString FileServer::bonjourServerURL() const
{
    const QString bind = m_options.bindAddress;
    if (!m_daemon || !(bind.isEmpty() || bind == QLatin1String("0.0.0.0")))
        return QString();
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return QString();
    return urlFor(QString::fromLocal8Bit(name), m_port);
}

QString FileServer::serverURL() const
{
    if (!m_daemon)
        return QString();
    QString host = m_options.bindAddress;
    if (host.isEmpty() || host == QLatin1String("0.0.0.0")) {
        // Listening everywhere: the first address another machine could reach.
        host.clear();
        ifaddrs *list = nullptr;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs *item = list; item && host.isEmpty(); item = item->ifa_next) {
                if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET || (item->ifa_flags & IFF_LOOPBACK)
                    || !(item->ifa_flags & IFF_UP))
                    continue;
                char text[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(item->ifa_addr)->sin_addr, text, sizeof text);
                host = QString::fromLatin1(text);
            }
            freeifaddrs(list);
        }
        if (host.isEmpty())
            return QString();
    }
    return urlFor(host, m_port);
}

void FileServer::postDownload(const QString &path)
{
    Events::post(m_events, [path](FileServer *s, FileServerDelegate *d) { d->fileServerDidDownloadFile(s, path); });
}

void FileServer::postUpload(const QString &path)
{
    Events::post(m_events, [path](FileServer *s, FileServerDelegate *d) { d->fileServerDidUploadFile(s, path); });
}

void FileServer::postMove(const QString &from, const QString &to)
{
    Events::post(m_events, [from, to](FileServer *s, FileServerDelegate *d) { d->fileServerDidMoveItem(s, from, to); });
}

void FileServer::postCopy(const QString &from, const QString &to)
{
    Events::post(m_events, [from, to](FileServer *s, FileServerDelegate *d) { d->fileServerDidCopyItem(s, from, to); });
}

void FileServer::postDelete(const QString &path)
{
    Events::post(m_events, [path](FileServer *s, FileServerDelegate *d) { d->fileServerDidDeleteItem(s, path); });
}

void FileServer::postCreateDirectory(const QString &path)
{
    Events::post(m_events, [path](FileServer *s, FileServerDelegate *d) { d->fileServerDidCreateDirectory(s, path); });
}
