#pragma once

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

struct sockaddr;

// Keeps the server's connections within its limit without locking new clients out.
//
// When all are taken, a newcomer is admitted if its address holds at least two fewer connections
// than the address that holds the most, and an idle connection (no request in progress) of that
// one is closed for it, the longest idle first: a few addresses that hold every connection lose
// theirs to whoever comes next, while a client with few keeps them. Newcomers from the addresses
// that hold the most are refused at once, before the server spends a thread on them, so a flood
// that reconnects all the time cannot keep a newcomer waiting behind it.
//
// Many addresses holding one connection each escape that rule: nobody holds more than the next.
// So a newcomer from an address that holds none is also admitted, and the connection that has
// waited longest for a request head (idle since it opened or since its last request ended)
// gives way to it; an address whose connection gave way, or missed its deadline, has no such
// right for the length of a first deadline, so a flood whose connections come straight back
// cannot push each other out in an endless round, each round costing a thread. And a request head must arrive whole within a deadline, counted from the
// moment the connection began to wait for it, that grows with the bytes received meanwhile up
// to a ceiling (as the request timeouts of the common servers do): a connection that trickles
// a header line now and then is closed, whatever the number of addresses.
//
// A connection is closed by shutting its socket down; the server's thread for it then sees it end
// and closes it as usual. Connections open and close on the server's accepting thread; requests
// start and end on the connections' threads, which only touch their own record; a thread of the
// limiter's own closes the connections past their deadline.
class ConnectionLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    // The time a request head may take: `first`, plus a second for each `bytesPerSecond` bytes
    // received meanwhile, `ceiling` at most.
    struct HeaderDeadline
    {
        std::chrono::milliseconds first {20000};
        qint64 bytesPerSecond = 500;
        std::chrono::milliseconds ceiling {40000};
    };

    struct Connection
    {
        QByteArray address;
        int socket = -1;
        std::atomic<bool> busy {false};
        // Since when it waits for a request head, and the bytes it had received by then.
        std::atomic<Clock::rep> lastActive {0};
        std::atomic<quint64> bytesBeforeHead {0};
        bool closing = false; // shut down, not yet closed

        std::atomic<bool> ending {false}; // its last request asked to close it

        void startRequest() { busy = true; }
        // `closes`: the request asked for the connection to close after it.
        void endRequest(bool closes = false);
    };

    explicit ConnectionLimiter(int limit);
    ConnectionLimiter(int limit, HeaderDeadline deadline);
    ~ConnectionLimiter();
    ConnectionLimiter(const ConnectionLimiter &) = delete;
    ConnectionLimiter &operator=(const ConnectionLimiter &) = delete;

    // Whether a connection from that address is taken in (asked before it is).
    bool admits(const sockaddr *address);
    // Registers a new connection and makes room for it when the limit is passed; the record
    // stays valid until closed() is called with it.
    Connection *opened(const sockaddr *address, int socket);
    void closed(Connection *connection);

private:
    int mostHeldByOneAddress() const;
    Connection *idlestOfTheBusiestClient();
    Connection *longestWaitingForAHead();
    void shutDown(Connection &connection);
    void pushOut(Connection &connection);
    void closeLateHeads();
    bool mayPushOut(const QByteArray &address, Clock::time_point time);
    // No connection of the address is open but those about to close.
    bool holdsNoneStaying(const QByteArray &address) const;

    const int m_limit;
    const HeaderDeadline m_deadline;
    std::mutex m_mutex;
    std::list<Connection> m_connections;
    QHash<QByteArray, int> m_openByAddress; // not counting those closing
    int m_open = 0;                         // not counting those closing
    QHash<QByteArray, Clock::time_point> m_gaveWay; // addresses by when their connection last gave way
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_watch; // closes the connections past their head deadline
};
