#pragma once

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>

struct sockaddr;

// Keeps the server's connections within its limit without locking new clients out. When all are
// taken, a newcomer is admitted if its address holds at least two fewer connections than the
// address that holds the most, and an idle connection (no request in progress) of that one is
// closed for it, the longest idle first: a few addresses that hold every connection lose theirs
// to whoever comes next, while a client with few keeps them. Newcomers from the addresses that
// hold the most are refused at once, before the server spends a thread on them, so a flood that
// reconnects all the time cannot keep a newcomer waiting behind it. A connection is closed by
// shutting its socket down; the server's thread for it then sees it end and closes it as usual.
//
// Connections open and close on the server's accepting thread; requests start and end on the
// connections' threads, which only touch their own record.
class ConnectionLimiter
{
public:
    struct Connection
    {
        QByteArray address;
        int socket = -1;
        std::atomic<bool> busy {false};
        std::atomic<std::chrono::steady_clock::rep> lastActive {0};
        bool closing = false; // shut down for a newcomer, not yet closed

        void startRequest() { busy = true; }
        void endRequest()
        {
            lastActive = std::chrono::steady_clock::now().time_since_epoch().count();
            busy = false;
        }
    };

    explicit ConnectionLimiter(int limit)
        : m_limit(limit)
    {
    }

    // Whether a connection from that address is taken in (asked before it is).
    bool admits(const sockaddr *address);
    // Registers a new connection and makes room for it when the limit is passed; the record
    // stays valid until closed() is called with it.
    Connection *opened(const sockaddr *address, int socket);
    void closed(Connection *connection);

private:
    Connection *idlestOfTheBusiestClient();

    const int m_limit;
    std::mutex m_mutex;
    std::list<Connection> m_connections;
    QHash<QByteArray, int> m_openByAddress; // not counting those closing
    int m_open = 0;                         // not counting those closing
};
