/*
 * Answers HTTP requests with files from one folder, on a thread of its own. The constructor starts
 * the thread and has it open the port; from then on socket signals drive accept(), serve() and
 * respond() there. The request log and the connection count are shared with the callers' threads
 * and are reached only under m_mutex, while the port is set before the constructor returns.
 */
#include "LoopbackMediaServer.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// Accepts and answers on the server's thread, and is deleted there.
class LoopbackMediaServer::Listener : public QObject
{
public:
    explicit Listener(LoopbackMediaServer &owner) : m_owner(owner)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    // Called on the server's thread, so the listening socket is watched there.
    quint16 listen()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        return m_server.serverPort();
    }

private:
    void accept();
    void serve(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &path);

    LoopbackMediaServer &m_owner;
    // A child of the listener, so that moveToThread() takes it along.
    QTcpServer m_server{this};
};

LoopbackMediaServer::LoopbackMediaServer(const QString &root, Mode mode) : m_root(root), m_mode(mode)
{
    m_thread.setObjectName(QStringLiteral("loopback media server"));
    m_listener = new Listener(*this);
    m_listener->moveToThread(&m_thread);
    m_thread.start();
    // Blocks until the port is known, so url() can read m_port without the lock.
    QMetaObject::invokeMethod(m_listener, [this] { m_port = m_listener->listen(); }, Qt::BlockingQueuedConnection);
}

LoopbackMediaServer::~LoopbackMediaServer()
{
    // Must come before quit(): the deletion needs the thread's event loop, and without it this
    // blocking call would wait for ever. The accepted sockets are children of the listener and go
    // with it.
    QMetaObject::invokeMethod(m_listener, [this] { delete m_listener; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString LoopbackMediaServer::url(const QString &relativePath) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(relativePath);
}

QList<QMap<QByteArray, QByteArray>> LoopbackMediaServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int LoopbackMediaServer::acceptedConnections() const
{
    QMutexLocker lock(&m_mutex);
    return m_accepted;
}

void LoopbackMediaServer::recordRequest(const QMap<QByteArray, QByteArray> &headers)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(headers);
}

void LoopbackMediaServer::recordConnection()
{
    QMutexLocker lock(&m_mutex);
    ++m_accepted;
}

void LoopbackMediaServer::Listener::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_owner.recordConnection();
        socket->setParent(this);
        if (m_owner.m_mode == Silent)
            continue; // held open, never read from or answered
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackMediaServer::Listener::serve(QTcpSocket *socket)
{
    // A request may arrive in pieces, or several in one read. Each blank line ends one, and the
    // unfinished rest waits in the socket's property for the next readyRead.
    QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
    qsizetype end;
    while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        QMap<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // trimmed() drops the carriage return left by splitting at the line feed. A name sent
            // twice keeps its last value.
            if (colon > 0)
                headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        m_owner.recordRequest(headers);
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        respond(socket, requestLine.value(1));
    }
    socket->setProperty("pending", buffer);
}

void LoopbackMediaServer::Listener::respond(QTcpSocket *socket, const QByteArray &path)
{
    const QString relative = QUrl::fromPercentEncoding(path).section(u'?', 0, 0);
    QFile file(m_owner.m_root + relative);
    if (relative.contains(QStringLiteral("..")) || !file.open(QIODevice::ReadOnly)) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    const QByteArray body = file.readAll();
    if (m_owner.m_mode == Live) {
        // Without a length, the close marks the end of the body; disconnectFromHost() first sends
        // what is still buffered.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n");
        socket->write(body);
        socket->disconnectFromHost();
        return;
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
    socket->write(body);
}
