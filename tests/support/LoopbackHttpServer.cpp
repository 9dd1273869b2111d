/*
 * Serves prepared replies over HTTP on the loopback address, at a port the system picks. A new
 * connection goes through `accept` to `readFrom`, which gathers bytes in `pending` until
 * `parseRequest` finds a whole request, records it in `received` and looks its reply up in
 * `routes`. After the reply's delay, `answer` writes it in one go or passes the body to `trickle`.
 * All of this runs on the event loop of the server's thread, so nothing is answered while that
 * thread is blocked, and a route must be set before its request arrives.
 */
#include "LoopbackHttpServer.h"

#include <QPointer>
#include <algorithm>
#include <optional>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

namespace {

QByteArray routeKey(const QByteArray &method, const QByteArray &path)
{
    return method + ' ' + path;
}

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// A whole request once its head and Content-Length bytes of body are in `buffer`.
std::optional<LoopbackHttpServer::Request> parseRequest(const QByteArray &buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // Splitting at '\n' leaves a '\r' at the end of the lines, which `trimmed` removes from the
    // request line and the header values.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    LoopbackHttpServer::Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    // Routes are matched without the query: "/list?page=2" has the path "/list", while `target`
    // keeps the whole text.
    request.path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // A missing Content-Length reads as 0, which makes the request complete at the end of its
    // head. With the head ending at 100 and a length of 10, the buffer must hold 114 bytes, 4 of
    // them for the blank line.
    const qsizetype length = request.header("Content-Length").toLongLong();
    if (buffer.size() - (headEnd + 4) < length)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    return request;
}

} // namespace

QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const
{
    // The first header of that name wins, in any letter case. An absent header and an empty one
    // look the same here; `hasHeader` tells them apart.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool LoopbackHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

LoopbackHttpServer::LoopbackHttpServer()
{
    connect(&server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("loopback server cannot listen: %s", qPrintable(server.errorString()));
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The sockets are children of `server`, which is destroyed after this body. A `disconnected`
    // signal sent at that point would run the handler that uses `pending`, so the connections are
    // cut first.
    for (QTcpSocket *socket : server.findChildren<QTcpSocket *>())
        socket->disconnect(this);
}

quint16 LoopbackHttpServer::port() const
{
    return server.serverPort();
}

QString LoopbackHttpServer::url(const QString &path) const
{
    // The path is filled in last, so a "%20" in it is not taken for a place marker. It has to
    // begin with a slash.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LoopbackHttpServer::route(const QByteArray &method, const QByteArray &path, const Reply &reply)
{
    // A second reply for the same method and path replaces the first.
    routes.insert(routeKey(method, path), reply);
}

void LoopbackHttpServer::redirect(const QByteArray &method, const QByteArray &path, const QString &location, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.append({"Location", location.toUtf8()});
    route(method, path, reply);
}

int LoopbackHttpServer::requestCount(const QByteArray &path) const
{
    // Requests count for any method as soon as they have been read whole, before their reply is
    // sent.
    return int(std::count_if(received.begin(), received.end(), [&](const Request &r) { return r.path == path; }));
}

QByteArray LoopbackHttpServer::gzip(const QByteArray &bytes)
{
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own. `deflateBound` sizes the buffer so that a single `deflate` call with Z_FINISH
    // can complete the stream.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

void LoopbackHttpServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            pending.remove(socket);
            // The socket is still sending its signal here, so it may only be deleted later.
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = pending[socket];
    buffer += socket->readAll();
    const auto request = parseRequest(buffer);
    if (!request)
        return;
    buffer.clear();
    received.append(*request);
    // The method is part of the key: HEAD on a path routed only for GET gets the 404.
    const Reply reply = routes.value(routeKey(request->method, request->path), Reply{404, {}, "not found"});
    // The client may hang up during the delay and the socket be deleted. The guarded pointer is
    // then null and no reply is written.
    QPointer<QTcpSocket> target(socket);
    const bool withBody = request->method != "HEAD";
    QTimer::singleShot(reply.delayMs, this, [this, target, reply, withBody] {
        if (target)
            answer(target, reply, withBody);
    });
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const Reply &reply, bool withBody)
{
    const QByteArray body = reply.gzip ? gzip(reply.body) : reply.body;
    // A negative `announcedLength` means the true size, measured after compression.
    const qint64 announced = reply.announcedLength >= 0 ? reply.announcedLength : body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
    head += "Content-Length: " + QByteArray::number(announced) + "\r\nConnection: close\r\n";
    if (reply.gzip)
        head += "Content-Encoding: gzip\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // Counted when a reply begins, so a trickled one is included before its last byte is out.
    ++answered;
    if (withBody && reply.trickleMs > 0 && !body.isEmpty()) {
        socket->write(head + "\r\n");
        return trickle(socket, body, reply.trickleMs);
    }
    socket->write(head + "\r\n" + (withBody ? body : QByteArray()));
    // If more is announced than sent, the connection stays open: with 20 announced and 10 sent,
    // the client goes on waiting for the other 10. Otherwise the reply is complete and the server
    // closes.
    if (!withBody || announced <= body.size())
        socket->disconnectFromHost();
}

void LoopbackHttpServer::trickle(QTcpSocket *socket, const QByteArray &rest, int intervalMs)
{
    QPointer<QTcpSocket> target(socket);
    // One byte goes out per interval, the first after one interval, so 5 bytes at 100 ms take
    // about 500 ms. `rest` must not be empty, which `answer` checks. The chain ends when the
    // client has gone or, after the last byte, by closing the connection.
    QTimer::singleShot(intervalMs, this, [this, target, rest, intervalMs] {
        if (!target || target->state() != QAbstractSocket::ConnectedState)
            return;
        target->write(rest.left(1));
        if (rest.size() > 1)
            trickle(target, rest.mid(1), intervalMs);
        else
            target->disconnectFromHost();
    });
}
