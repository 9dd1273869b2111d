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

// The bytes a TCP connection has received so far, read or not; 0 for other sockets.
quint64 bytesReceived(int socket)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return info.tcpi_bytes_received;
}

ConnectionLimiter::Clock::rep now()
{
    return ConnectionLimiter::Clock::now().time_since_epoch().count();
}
} // namespace

void ConnectionLimiter::Connection::endRequest(bool closes)
{
    ending = closes;
    bytesBeforeHead = bytesReceived(socket);
    lastActive = now();
    busy = false;
}

ConnectionLimiter::ConnectionLimiter(int limit)
    : ConnectionLimiter(limit, HeaderDeadline())
{
}

ConnectionLimiter::ConnectionLimiter(int limit, HeaderDeadline deadline)
    : m_limit(limit)
    , m_deadline(deadline)
{
    m_watch = std::thread([this] {
        // Often enough that no connection outlives its deadline by more than a quarter of the first.
        const auto period = std::clamp(m_deadline.first / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, period, [this] { return m_stopping; }))
            closeLateHeads();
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
    return held + 2 <= mostHeldByOneAddress()
        || (holdsNoneStaying(key) && mayPushOut(key, Clock::now()) && longestWaitingForAHead());
}

ConnectionLimiter::Connection *ConnectionLimiter::opened(const sockaddr *address, int socket)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const QByteArray key = addressKey(address);
    const bool holdsLittle = m_openByAddress.value(key) + 2 <= mostHeldByOneAddress();
    Connection &connection = m_connections.emplace_back();
    connection.address = key;
    connection.socket = socket;
    connection.lastActive = now();
    ++m_openByAddress[connection.address];
    ++m_open;
    if (m_open > m_limit) {
        Connection *victim = holdsLittle ? idlestOfTheBusiestClient() : longestWaitingForAHead();
        // When every other connection is busy, the newcomer itself goes.
        if (victim && victim != &connection && holdsLittle)
            shutDown(*victim);
        else if (victim && victim != &connection)
            pushOut(*victim);
        else
            shutDown(connection);
    }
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
    ::shutdown(connection.socket, SHUT_RDWR);
}

bool ConnectionLimiter::holdsNoneStaying(const QByteArray &address) const
{
    return std::none_of(m_connections.begin(), m_connections.end(), [&](const Connection &connection) {
        return connection.address == address && !connection.closing && !connection.ending;
    });
}

void ConnectionLimiter::pushOut(Connection &connection)
{
    m_gaveWay.insert(connection.address, Clock::now());
    shutDown(connection);
}

bool ConnectionLimiter::mayPushOut(const QByteArray &address, Clock::time_point time)
{
    const auto gaveWay = m_gaveWay.constFind(address);
    return gaveWay == m_gaveWay.constEnd() || time - *gaveWay > m_deadline.first;
}

// The newest connection is idle (it has sent no request yet), so there always is one: when the
// client holding the most is busy with every other connection, the newcomer itself goes.
ConnectionLimiter::Connection *ConnectionLimiter::idlestOfTheBusiestClient()
{
    Connection *chosen = nullptr;
    int chosenCount = 0;
    for (Connection &candidate : m_connections) {
        if (candidate.closing || candidate.busy)
            continue;
        const int count = m_openByAddress.value(candidate.address);
        if (!chosen || count > chosenCount || (count == chosenCount && candidate.lastActive < chosen->lastActive)) {
            chosen = &candidate;
            chosenCount = count;
        }
    }
    return chosen;
}

ConnectionLimiter::Connection *ConnectionLimiter::longestWaitingForAHead()
{
    Connection *chosen = nullptr;
    for (Connection &candidate : m_connections) {
        if (!candidate.closing && !candidate.busy && (!chosen || candidate.lastActive < chosen->lastActive))
            chosen = &candidate;
    }
    return chosen;
}

void ConnectionLimiter::closeLateHeads()
{
    const Clock::time_point time = Clock::now();
    for (Connection &connection : m_connections) {
        if (connection.closing || connection.busy)
            continue;
        const quint64 total = bytesReceived(connection.socket);
        const qint64 received = qint64(total - std::min(total, connection.bytesBeforeHead.load()));
        const std::chrono::milliseconds extra(received * 1000 / std::max<qint64>(1, m_deadline.bytesPerSecond));
        const auto granted = std::min(m_deadline.ceiling, m_deadline.first + extra);
        const Clock::time_point since {Clock::duration(connection.lastActive.load())};
        if (time - since > granted)
            pushOut(connection);
    }
    m_gaveWay.removeIf([&](const auto &gaveWay) { return time - gaveWay.value() > m_deadline.first; });
}
