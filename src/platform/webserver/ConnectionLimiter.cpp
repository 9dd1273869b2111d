#include "ConnectionLimiter.h"

#include <algorithm>
#include <netinet/in.h>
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
} // namespace

bool ConnectionLimiter::admits(const sockaddr *address)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open < m_limit)
        return true;
    int most = 0;
    for (const int count : std::as_const(m_openByAddress))
        most = std::max(most, count);
    return m_openByAddress.value(addressKey(address)) + 2 <= most;
}

ConnectionLimiter::Connection *ConnectionLimiter::opened(const sockaddr *address, int socket)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Connection &connection = m_connections.emplace_back();
    connection.address = addressKey(address);
    connection.socket = socket;
    connection.lastActive = std::chrono::steady_clock::now().time_since_epoch().count();
    ++m_openByAddress[connection.address];
    ++m_open;
    if (m_open > m_limit) {
        Connection *victim = idlestOfTheBusiestClient();
        victim->closing = true;
        --m_openByAddress[victim->address];
        --m_open;
        ::shutdown(victim->socket, SHUT_RDWR);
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
    return chosen ? chosen : &m_connections.back();
}
