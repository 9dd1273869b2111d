#pragma once

#include "LoopbackHttpServer.h"

#include <QString>
#include <QTimer>

// A live HLS channel on 127.0.0.1 whose encoder restarts once. It publishes the 1 s segments of
// a first run and then of a second run, one a second in real time, in a playlist that lists the
// last three; the runs are HLS folders of "segment<N>.ts" files (MediaFixtures). How the
// restart shows in the playlist:
//   Continues   - the media sequence goes on, and the second run's first segment follows an
//                 EXT-X-DISCONTINUITY;
//   StartsOver  - the list starts over: the first run counted from 1000, the second from 0
//                 behind an EXT-X-DISCONTINUITY, as from an encoder that lost its count;
//   Vanishes    - as StartsOver, but the playlist is missing (404) for a while in between, as
//                 while the encoder restarts.
// It serves on the thread that made it, while that thread's event loop spins.
class LiveHlsFeed
{
public:
    enum class Restart { Continues, StartsOver, Vanishes };

    LiveHlsFeed(const QString &firstRunFolder, const QString &secondRunFolder, Restart restart);

    QString url() const { return m_server.url(QStringLiteral("/live.m3u8")); }
    // Whether the second run has begun to be published.
    bool restarted() const { return m_published > m_firstRunSegments; }

private:
    static int segmentsIn(const QString &folder);
    void serveSegments(int run, const QString &folder, int count);
    void publishNext();
    QByteArray playlist() const;

    static constexpr int kListed = 3;
    static constexpr int kMissingSeconds = 3;

    const Restart m_restart;
    LoopbackHttpServer m_server;
    QTimer m_clock;
    int m_firstRunSegments = 0;
    int m_secondRunSegments = 0;
    int m_published = 0; // segments of both runs published so far, the missing seconds aside
    int m_missingFor = 0;
};
