#pragma once

#include "MainQueue.h"

#include <QMutex>
#include <QString>
#include <QStringList>

// Runs a test on virtual time and puts real time back afterwards.
class VirtualTimeScope
{
public:
    VirtualTimeScope() { MainQueue::enableVirtualTime(); }
    ~VirtualTimeScope() { MainQueue::disableVirtualTime(); }
};

// Takes the log's lines while it lives (the log writes to standard error again afterwards).
class CapturedLog
{
public:
    CapturedLog();
    ~CapturedLog();
    QStringList lines() const;
    // The lines that contain the text.
    QStringList containing(const QString &text) const { return lines().filter(text); }

private:
    mutable QMutex mutex;
    QStringList taken;
};

namespace TestSupport {
// A folder made fresh for the calling test inside the test process's home.
QString freshDirectory(const QString &name);
// Writes bytes to a file, creating its folder; returns the path.
QString writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// Spins the real event loop until the predicate holds or the limit passes; true when it held.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 10000);
// The demo channel list (tests/data/channel-list.xml) with the demo server's address it names,
// http://127.0.0.1:8917, replaced by `base` (a test server's "http://127.0.0.1:PORT"): its later
// downloads, logos and services then reach the test's own server, never a fixed port.
QByteArray demoChannelList(const QString &base);
// Base64 AES-256-CBC ciphertext under the channel-list key, as the channel list carries its
// encrypted texts; made by the openssl command-line tool.
QString encryptedChannelText(const QByteArray &plain);
} // namespace TestSupport
