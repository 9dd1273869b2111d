/*
 * Imitates a live encoder by uncovering ready-made segments one at a time. The constructor puts
 * both runs' segments on the server at once, so only the playlist decides what a player knows of.
 * A one-second timer then raises m_published and routes a fresh playlist, which playlist() works
 * out from that count and the kind of restart.
 */
#include "LiveHlsFeed.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

LiveHlsFeed::LiveHlsFeed(const QString &firstRunFolder, const QString &secondRunFolder, Restart restart)
    : m_restart(restart),
      m_firstRunSegments(segmentsIn(firstRunFolder)),
      m_secondRunSegments(segmentsIn(secondRunFolder))
{
    serveSegments(0, firstRunFolder, m_firstRunSegments);
    serveSegments(1, secondRunFolder, m_secondRunSegments);
    m_published = kListed;
    m_server.route("GET", "/live.m3u8", {.body = playlist()});
    QObject::connect(&m_clock, &QTimer::timeout, [this] { publishNext(); });
    m_clock.start(1000);
}

int LiveHlsFeed::segmentsIn(const QString &folder)
{
    int count = 0;
    while (QFile::exists(QStringLiteral("%1/segment%2.ts").arg(folder).arg(count)))
        ++count;
    return count;
}

void LiveHlsFeed::serveSegments(int run, const QString &folder, int count)
{
    for (int i = 0; i < count; ++i)
        m_server.route("GET", QStringLiteral("/run%1/segment%2.ts").arg(run).arg(i).toUtf8(),
                       {.body = TestSupport::readFile(QStringLiteral("%1/segment%2.ts").arg(folder).arg(i))});
}

void LiveHlsFeed::publishNext()
{
    const bool atRestart = m_published == m_firstRunSegments;
    // m_published stands still while the playlist is missing, so atRestart stays true: three ticks
    // answer 404 and the fourth publishes the second run's first segment.
    if (atRestart && m_restart == Restart::Vanishes && m_missingFor < kMissingSeconds) {
        ++m_missingFor;
        m_server.route("GET", "/live.m3u8", {.status = 404});
        return;
    }
    // After the last segment the list stays as it is, with no end tag, so a player still takes it
    // for live.
    if (m_published < m_firstRunSegments + m_secondRunSegments)
        ++m_published;
    m_server.route("GET", "/live.m3u8", {.body = playlist()});
}

QByteArray LiveHlsFeed::playlist() const
{
    const bool countsOn = m_restart == Restart::Continues;
    int first = std::max(0, m_published - kListed);
    // A restarted encoder that lost its count writes a list of its own run only.
    if (!countsOn && restarted())
        first = std::max(first, m_firstRunSegments);
    const bool inSecondRun = first >= m_firstRunSegments;
    // With six segments in the first run and seven published, Continues lists 4 to 6 under
    // sequence 4, while the other kinds list only 6, under sequence 0.
    const int sequence = countsOn ? first : inSecondRun ? first - m_firstRunSegments : 1000 + first;
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
    text += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(sequence) + "\n";
    for (int i = first; i < m_published; ++i) {
        if (i == m_firstRunSegments)
            text += "#EXT-X-DISCONTINUITY\n";
        text += "#EXTINF:1.000000,\n";
        text += i >= m_firstRunSegments ? "run1/segment" + QByteArray::number(i - m_firstRunSegments)
                                        : "run0/segment" + QByteArray::number(i);
        text += ".ts\n";
    }
    return text;
}
