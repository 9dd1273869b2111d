#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>

// A small HTTP/1.1 file server on 127.0.0.1 for tests that play from the network. It serves
// from a thread of its own, as a real server would: a busy main thread (a launched
// application laying out and painting, slower still under the sanitizers) does not hold back
// the stream its player is opening. Modes:
//   Files   - files under a folder, with their length (keep-alive, as HLS clients expect);
//   Live    - the same files without a length, sent whole and then closed, like a live feed;
//   Silent  - accepts connections and never answers.
// Every member is safe from any thread.
class LoopbackMediaServer
{
public:
    enum Mode { Files, Live, Silent };

    LoopbackMediaServer(const QString &root, Mode mode);
    ~LoopbackMediaServer();
    LoopbackMediaServer(const LoopbackMediaServer &) = delete;
    LoopbackMediaServer &operator=(const LoopbackMediaServer &) = delete;

    QString url(const QString &relativePath) const;
    // Request headers (lower-case names) of every request so far, in order.
    QList<QMap<QByteArray, QByteArray>> requests() const;
    int acceptedConnections() const;

private:
    class Listener;
    friend class Listener;

    void recordRequest(const QMap<QByteArray, QByteArray> &headers);
    void recordConnection();

    const QString m_root;
    const Mode m_mode;
    QThread m_thread;
    Listener *m_listener = nullptr; // lives on m_thread
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QList<QMap<QByteArray, QByteArray>> m_requests;
    int m_accepted = 0;
};
