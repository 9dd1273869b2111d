#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A scripted HTTP/1.1 server on 127.0.0.1 for network tests.
//
// It listens on a free port as soon as it is made and serves on the thread that made it (the
// test's main thread): requests are answered while that thread's event loop spins, for instance
// inside TestSupport::waitUntil. Each connection carries one request and is closed after the
// answer (Connection: close).
//
//     LoopbackHttpServer server;
//     server.route("GET", "/list.xml", {.body = "<xml/>"});
//     server.route("GET", "/slow", {.status = 503, .delayMs = 200});
//     server.redirect("GET", "/old", server.url("/list.xml"));
//     client.getPath(server.url("/list.xml"), ...);
//     TestSupport::waitUntil([&] { return done; });
//     server.requests()[0].header("User-Agent");
//
// Routes match the method and the path without its query. An unknown route answers 404.
// A delayed answer and a trickling body wait on timers, never by sleeping.
class LoopbackHttpServer : public QObject
{
public:
    struct Reply
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers; // sent as given, after our own
        QByteArray body;
        int delayMs = 0;
        bool gzip = false; // send the body gzip-compressed with "Content-Encoding: gzip"
        // The Content-Length sent instead of the body's own; a body shorter than announced is
        // sent and the connection stays open, as from a server that has more to come.
        qint64 announcedLength = -1;
        // Sends the body one byte every this many milliseconds, as a server on a bad line does.
        int trickleMs = 0;
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;   // without the query
        QByteArray target; // as sent: path and query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The first value of the header, compared without case; empty when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    LoopbackHttpServer();
    // Connections still open (a delayed answer not yet sent) close without calling back.
    ~LoopbackHttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port><path>"
    QString url(const QString &path) const;

    void route(const QByteArray &method, const QByteArray &path, const Reply &reply);
    // Answers with the status and a Location header.
    void redirect(const QByteArray &method, const QByteArray &path, const QString &location, int status = 302);

    // Every request received, in order of arrival.
    const QList<Request> &requests() const { return received; }
    int requestCount(const QByteArray &path) const;
    // Requests whose answer has been written.
    int answeredCount() const { return answered; }

    static QByteArray gzip(const QByteArray &bytes);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Reply &reply, bool withBody);
    void trickle(QTcpSocket *socket, const QByteArray &rest, int intervalMs);

    QTcpServer server;
    QHash<QByteArray, Reply> routes; // "METHOD path"
    QHash<QTcpSocket *, QByteArray> pending;
    QList<Request> received;
    int answered = 0;
};
