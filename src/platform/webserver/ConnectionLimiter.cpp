#include "ConnectionLimiter.h"

#include <algorithm>
#include <cstddef>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/socket.h>

namespace {
QByteArray addressKey(const sockaddr *address)
{
    if (address && address->sa_family == AF_INET) {
        const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(address);
        return QByteArray(reinterpret_cast<const char *>(&ipv4->sin_addr), sizeof ipv4->sin_addr);
    }
    if (address && address->sa_family == AF_INET6) {
        const auto *ipv6 = reinterpret_cast<const sockaddr_in6 *>(address);
        return QByteArray(reinterpret_cast<const char *>(&ipv6->sin6_addr), sizeof ipv6->sin6_addr);
    }
    return QByteArray();
}

using Traffic = ConnectionLimiter::Traffic;

// The bytes a TCP connection has received so far, read or not, and those its peer acknowledged;
// none for other sockets.
Traffic trafficOf(int socket)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return Traffic();
    return Traffic {info.tcpi_bytes_received, info.tcpi_bytes_acked};
}

quint64 since(quint64 total, quint64 before)
{
    return total - std::min(total, before);
}
} // namespace

std::chrono::milliseconds PhaseDeadline::grantedFor(quint64 bytes) const
{
    const std::chrono::milliseconds extra(qint64(bytes) * 1000 / std::max<qint64>(1, bytesPerSecond));
    return first + std::min(extra, ceiling - first);
}

ConnectionLimiter::Connection::Connection(const QByteArray &address, int socket, const RequestDeadlines &deadlines)
    : address(address)
    , socket(socket)
    , m_deadlines(deadlines)
{
    m_progress.since = Clock::now();
    m_pace = Pace {m_progress.since, 0, m_deadlines.head.first};
}

void ConnectionLimiter::Connection::enter(Phase phase)
{
    // A request being worked on is measured by nothing: no need to ask the system.
    const Traffic traffic = phase == Phase::Working ? Traffic() : trafficOf(socket);
    const Clock::time_point time = Clock::now();
    const PhaseDeadline *deadline = deadlineOf(phase);
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_progress = Progress {phase, time, traffic.received, traffic.acknowledged};
    m_pace = Pace {time, 0, deadline ? Clock::duration(deadline->first) : Clock::duration()};
}

void ConnectionLimiter::Connection::endRequest(bool closes, bool whole)
{
    ending = closes;
    if (whole)
        answered = true;
    enter(Phase::WaitingForHead);
}

ConnectionLimiter::Connection::Progress ConnectionLimiter::Connection::progress() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

const PhaseDeadline *ConnectionLimiter::Connection::deadlineOf(Phase phase) const
{
    switch (phase) {
    case Phase::WaitingForHead:
        return &m_deadlines.head;
    case Phase::ReceivingBody:
        return &m_deadlines.body;
    case Phase::Replying:
        return &m_deadlines.reply;
    case Phase::Working:
        break;
    }
    return nullptr;
}

// A reply is measured by the bytes its client took, the other phases by those that arrived.
quint64 ConnectionLimiter::Connection::movedSince(const Progress &progress, Traffic traffic) const
{
    if (progress.phase == Phase::Replying)
        return since(traffic.acknowledged, progress.sentBefore);
    return since(traffic.received, progress.receivedBefore);
}

std::optional<ConnectionLimiter::Clock::duration> ConnectionLimiter::Connection::timeLeft(Traffic traffic, Clock::time_point time) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return timeLeftAt(traffic, time);
}

std::optional<ConnectionLimiter::Clock::duration> ConnectionLimiter::Connection::timeLeftAt(Traffic traffic, Clock::time_point time) const
{
    const PhaseDeadline *deadline = deadlineOf(m_progress.phase);
    if (!deadline)
        return std::nullopt;
    return deadline->grantedFor(movedSince(m_progress, traffic)) - (time - m_progress.since);
}

// The phase's grace while it lasts; then what the bytes moved since the last count earned (a
// second for each `bytesPerSecond`), added to the credit up to half a grace, less the time gone.
// A connection that earned a whole grace since the last count (a brisk upload or download, far
// above the minimum rate: the counts come a quarter of a grace apart at most) may stand as high as
// a newcomer.
ConnectionLimiter::Clock::duration ConnectionLimiter::Connection::creditAt(Traffic traffic, Clock::time_point time) const
{
    const PhaseDeadline *deadline = deadlineOf(m_progress.phase);
    const quint64 moved = since(movedSince(m_progress, traffic), m_pace.movedBefore);
    const Clock::duration earned = std::chrono::milliseconds(qint64(std::min<quint64>(moved, 1u << 30)) * 1000
                                                             / std::max<qint64>(1, deadline->bytesPerSecond));
    const Clock::duration grace = deadline->first;
    const Clock::duration most = earned >= grace ? grace : grace / 2;
    return std::max(m_pace.credit, std::min(m_pace.credit + earned, most)) - (time - m_pace.counted);
}

std::optional<ConnectionLimiter::Clock::duration> ConnectionLimiter::Connection::standing(Traffic traffic, Clock::time_point time) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::optional<Clock::duration> left = timeLeftAt(traffic, time);
    if (!left)
        return std::nullopt;
    return std::min(*left, creditAt(traffic, time));
}

void ConnectionLimiter::Connection::keepPace(Traffic traffic, Clock::time_point time)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!deadlineOf(m_progress.phase))
        return;
    m_pace = Pace {time, movedSince(m_progress, traffic), creditAt(traffic, time)};
}

ConnectionLimiter::ConnectionLimiter(int limit, RequestDeadlines deadlines)
    : m_limit(limit)
    , m_deadlines(deadlines)
{
    m_watch = std::thread([this] {
        // Often enough that no connection outlives its deadline by more than a quarter of the
        // shortest first one.
        const auto shortest = std::min({m_deadlines.head.first, m_deadlines.body.first, m_deadlines.reply.first});
        const auto period = std::clamp(shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, period, [this] { return m_stopping; }))
            closeLateConnections();
    });
}

ConnectionLimiter::~ConnectionLimiter()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_watch.join();
}

int ConnectionLimiter::mostHeldByOneAddress() const
{
    int most = 0;
    for (const int count : std::as_const(m_openByAddress))
        most = std::max(most, count);
    return most;
}

bool ConnectionLimiter::admits(const sockaddr *address)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open < m_limit)
        return true;
    const QByteArray key = addressKey(address);
    const int held = m_openByAddress.value(key);
    const Clock::time_point time = Clock::now();
    return held + 2 <= mostHeldByOneAddress() || (holdsNoneStaying(key) && mayPushOut(key, time) && slowest(time));
}

ConnectionLimiter::Connection *ConnectionLimiter::opened(const sockaddr *address, int socket)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const QByteArray key = addressKey(address);
    const Clock::time_point time = Clock::now();
    const bool holdsLittle = m_openByAddress.value(key) + 2 <= mostHeldByOneAddress();
    const bool holdsNone = holdsNoneStaying(key) && mayPushOut(key, time);
    Connection &connection = m_connections.emplace_back(key, socket, m_deadlines);
    ++m_openByAddress[connection.address];
    ++m_open;
    if (m_open <= m_limit)
        return &connection;
    // The newcomer is idle (it has sent no request yet): when it is the idlest, or the slowest,
    // every other connection is busy or faster, and the newcomer itself goes.
    Connection *idle = holdsLittle ? idlestOfTheBusiestClient() : nullptr;
    Connection *slow = holdsNone ? slowest(time) : nullptr;
    if (idle && idle != &connection)
        shutDown(*idle);
    else if (slow && slow != &connection)
        pushOut(*slow);
    else
        shutDown(connection);
    return &connection;
}

void ConnectionLimiter::closed(Connection *connection)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!connection->closing) {
        --m_open;
        --m_openByAddress[connection->address];
    }
    if (m_openByAddress.value(connection->address) <= 0)
        m_openByAddress.remove(connection->address);
    m_connections.remove_if([connection](const Connection &item) { return &item == connection; });
}

void ConnectionLimiter::shutDown(Connection &connection)
{
    connection.closing = true;
    --m_openByAddress[connection.address];
    --m_open;
    // A reply cut short is reset: the part of it still queued would otherwise go on to a client
    // that reads slowly, holding the system's memory, and the client would not know it was cut.
    if (connection.progress().phase == Connection::Phase::Replying) {
        const linger reset {1, 0};
        ::setsockopt(connection.socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::shutdown(connection.socket, SHUT_RDWR);
}

bool ConnectionLimiter::holdsNoneStaying(const QByteArray &address) const
{
    return std::none_of(m_connections.begin(), m_connections.end(), [&](const Connection &connection) {
        return connection.address == address && !connection.closing && !connection.ending;
    });
}

// A client that was answered on the connection is not barred: it is no flood's coming back.
void ConnectionLimiter::pushOut(Connection &connection)
{
    if (!connection.answered)
        m_gaveWay.insert(connection.address, Clock::now());
    shutDown(connection);
}

bool ConnectionLimiter::mayPushOut(const QByteArray &address, Clock::time_point time)
{
    const auto gaveWay = m_gaveWay.constFind(address);
    return gaveWay == m_gaveWay.constEnd() || time - *gaveWay > m_deadlines.head.first;
}

ConnectionLimiter::Connection *ConnectionLimiter::idlestOfTheBusiestClient()
{
    Connection *chosen = nullptr;
    int chosenCount = 0;
    Clock::time_point chosenSince;
    for (Connection &candidate : m_connections) {
        const Connection::Progress progress = candidate.progress();
        if (candidate.closing || progress.phase != Connection::Phase::WaitingForHead)
            continue;
        const int count = m_openByAddress.value(candidate.address);
        if (!chosen || count > chosenCount || (count == chosenCount && progress.since < chosenSince)) {
            chosen = &candidate;
            chosenCount = count;
            chosenSince = progress.since;
        }
    }
    return chosen;
}

ConnectionLimiter::Connection *ConnectionLimiter::slowest(Clock::time_point time)
{
    Connection *chosen = nullptr;
    Clock::duration chosenStanding {};
    for (Connection &candidate : m_connections) {
        if (candidate.closing)
            continue;
        const std::optional<Clock::duration> standing = candidate.standing(trafficOf(candidate.socket), time);
        if (standing && (!chosen || *standing < chosenStanding)) {
            chosen = &candidate;
            chosenStanding = *standing;
        }
    }
    return chosen;
}

void ConnectionLimiter::closeLateConnections()
{
    const Clock::time_point time = Clock::now();
    for (Connection &connection : m_connections) {
        if (connection.closing)
            continue;
        const Traffic traffic = trafficOf(connection.socket);
        const std::optional<Clock::duration> left = connection.timeLeft(traffic, time);
        if (left && left->count() < 0)
            pushOut(connection);
        else
            connection.keepPace(traffic, time);
    }
    m_gaveWay.removeIf([&](const auto &gaveWay) { return time - gaveWay.value() > m_deadlines.head.first; });
}
