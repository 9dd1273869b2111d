#pragma once

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

struct sockaddr;

// The time a phase of a request may take: `first`, plus a second for each `bytesPerSecond` bytes
// that moved meanwhile, `ceiling` at most (as the request timeouts of the common servers count).
struct PhaseDeadline
{
    std::chrono::milliseconds first;
    qint64 bytesPerSecond;
    std::chrono::milliseconds ceiling = std::chrono::milliseconds::max();

    std::chrono::milliseconds grantedFor(quint64 bytes) const;
};

struct RequestDeadlines
{
    // A request head must arrive whole within 20 s, a second more for each 500 bytes, 40 s at most.
    PhaseDeadline head {std::chrono::milliseconds(20000), 500, std::chrono::milliseconds(40000)};
    // A body has a grace of 20 s, and a second more for each 500 bytes that arrived: past the
    // grace it must have kept 500 bytes a second on average. A phone on a poor network sends
    // hundreds of times as fast; a pause of an honest sender is covered by what it sent before.
    PhaseDeadline body {std::chrono::milliseconds(20000), 500};
    // A reply the same, counted in the bytes its client took: one that stops reading, or reads a
    // trickle, is closed once its grace is over.
    PhaseDeadline reply {std::chrono::milliseconds(20000), 500};
};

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
// So a newcomer from an address that holds none is also admitted, and the connection that stands
// lowest gives way to it, whatever it is doing: waiting for a request head, receiving a body or
// sending a reply. Only a connection whose request is being worked on is spared. A connection
// stands by its pace of late, not by the deadline it bought: each phase begins with the grace a
// newcomer has, and past it stands by what its recent bytes earned, never more than half a grace
// unless it moves far above the minimum rate (Connection::standing). So a newcomer, or a kept-alive connection waiting for its next request,
// stands above every connection that has been slow for longer, however much it moved before: a
// client reading a big reply slowly, or one that sent a long head or body up front and then
// trickles, gives way before them.
//
// A connection closed for a newcomer, or for missing its deadline, before any of its requests
// was answered costs its address the right to push out others for the length of a first head
// deadline, so a flood whose connections come straight back cannot push each other out in an
// endless round, each round costing a thread. A client that was answered on the connection (a
// kept-alive one, waiting for its next request) keeps that right: it comes back as a newcomer.
//
// And every phase in which the client sets the pace has a deadline, counted from the moment it
// began, that grows with the bytes received or taken meanwhile (RequestDeadlines): a connection
// that trickles a header line or a body byte now and then, or reads its reply so, is closed,
// whatever the number of addresses.
//
// A connection is closed by shutting its socket down; the server's thread for it then sees it end
// and closes it as usual. Connections open and close on the server's accepting thread; requests
// start, change phase and end on the connections' threads, which only touch their own record
// (under its own lock); a thread of the limiter's own closes the connections past their deadline
// and takes the measure of each connection's pace.
class ConnectionLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    // The bytes a connection has received so far, and those its client acknowledged.
    struct Traffic
    {
        quint64 received = 0;
        quint64 acknowledged = 0;
    };

    class Connection
    {
    public:
        enum class Phase { WaitingForHead, ReceivingBody, Working, Replying };
        // Where the connection stands: its phase, since when, and the bytes it had received and
        // the client had acknowledged by then.
        struct Progress
        {
            Phase phase = Phase::WaitingForHead;
            Clock::time_point since;
            quint64 receivedBefore = 0;
            quint64 sentBefore = 0;
        };

        Connection(const QByteArray &address, int socket, const RequestDeadlines &deadlines);

        const QByteArray address;
        const int socket;
        bool closing = false; // shut down, not yet closed; the limiter's lock
        std::atomic<bool> ending {false}; // its last request asked to close it
        std::atomic<bool> answered {false}; // a reply of its went out whole

        // The head arrived whole; its body, if any, comes now.
        void startRequest() { enter(Phase::ReceivingBody); }
        // The body arrived whole: the handler works on the request.
        void startWork() { enter(Phase::Working); }
        // The reply goes out.
        void startReply() { enter(Phase::Replying); }
        // `closes`: the request asked for the connection to close after it; `whole`: its reply
        // went out whole.
        void endRequest(bool closes = false, bool whole = true);
        Progress progress() const;

        // The time left before its phase's deadline (negative past it); none while its request
        // is worked on.
        std::optional<Clock::duration> timeLeft(Traffic traffic, Clock::time_point time) const;
        // How it stands against the others when one must give way (the lowest goes): at most its
        // time left; none while its request is worked on.
        std::optional<Clock::duration> standing(Traffic traffic, Clock::time_point time) const;
        // Takes the measure of its pace since the last time; often, so that what its bytes
        // earned is counted against the time they took.
        void keepPace(Traffic traffic, Clock::time_point time);

    private:
        // What the connection's bytes earned, and when that was last counted.
        struct Pace
        {
            Clock::time_point counted;
            quint64 movedBefore = 0;
            Clock::duration credit {};
        };

        void enter(Phase phase);
        const PhaseDeadline *deadlineOf(Phase phase) const;
        quint64 movedSince(const Progress &progress, Traffic traffic) const;
        // Under the record's lock, in a phase with a deadline (creditAt).
        std::optional<Clock::duration> timeLeftAt(Traffic traffic, Clock::time_point time) const;
        Clock::duration creditAt(Traffic traffic, Clock::time_point time) const;

        const RequestDeadlines &m_deadlines;
        mutable std::mutex m_mutex;
        Progress m_progress;
        Pace m_pace;
    };

    explicit ConnectionLimiter(int limit, RequestDeadlines deadlines = RequestDeadlines());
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
    // The connection that stands lowest, of those that may give way; none when all work.
    Connection *slowest(Clock::time_point time);
    void shutDown(Connection &connection);
    void pushOut(Connection &connection);
    void closeLateConnections();
    bool mayPushOut(const QByteArray &address, Clock::time_point time);
    // No connection of the address is open but those about to close.
    bool holdsNoneStaying(const QByteArray &address) const;

    const int m_limit;
    const RequestDeadlines m_deadlines;
    std::mutex m_mutex;
    std::list<Connection> m_connections;
    QHash<QByteArray, int> m_openByAddress; // not counting those closing
    int m_open = 0;                         // not counting those closing
    QHash<QByteArray, Clock::time_point> m_gaveWay; // addresses by when a connection of theirs last gave way unanswered
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_watch; // closes the connections past their deadline, and takes their pace
};
