#include "LoopbackMediaServer.h"

#include <QFile>
#include <QTcpSocket>
#include <QUrl>

LoopbackMediaServer::LoopbackMediaServer(const QString &root, Mode mode) : m_root(root), m_mode(mode)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString LoopbackMediaServer::url(const QString &relativePath) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(relativePath);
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

void LoopbackMediaServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        {
            QMutexLocker lock(&m_mutex);
            ++m_accepted;
        }
        socket->setParent(this);
        if (m_mode == Silent)
            continue; // held open, never read from or answered
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackMediaServer::serve(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
    qsizetype end;
    while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        QMap<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(headers);
        }
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        respond(socket, requestLine.value(1));
    }
    socket->setProperty("pending", buffer);
}

void LoopbackMediaServer::respond(QTcpSocket *socket, const QByteArray &path)
{
    const QString relative = QUrl::fromPercentEncoding(path).section(u'?', 0, 0);
    QFile file(m_root + relative);
    if (relative.contains(QStringLiteral("..")) || !file.open(QIODevice::ReadOnly)) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    const QByteArray body = file.readAll();
    if (m_mode == Live) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n");
        socket->write(body);
        socket->disconnectFromHost();
        return;
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
    socket->write(body);
}
