#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 file server on 127.0.0.1 for the decoder's network tests. It runs on the
// thread that made it (the test's main thread, whose event loop must turn while a decoder
// reads from another thread). Modes:
//   Files   - files under a folder, with their length (keep-alive, as HLS clients expect);
//   Live    - the same files without a length, sent whole and then closed, like a live feed;
//   Silent  - accepts connections and never answers.
class LoopbackMediaServer : public QObject
{
public:
    enum Mode { Files, Live, Silent };

    LoopbackMediaServer(const QString &root, Mode mode);
    QString url(const QString &relativePath) const;
    // Request headers (lower-case names) of every request so far, in order. Thread-safe.
    QList<QMap<QByteArray, QByteArray>> requests() const;
    int acceptedConnections() const;

private:
    void accept();
    void serve(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &path);

    QTcpServer m_server;
    QString m_root;
    Mode m_mode;
    mutable QMutex m_mutex;
    QList<QMap<QByteArray, QByteArray>> m_requests;
    int m_accepted = 0;
};
