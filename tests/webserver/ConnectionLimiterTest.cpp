#include "ConnectionLimiter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

sockaddr_in loopback(int last)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7f000000 | quint32(last));
    return address;
}

// One end of a socket pair stands for the server's socket, the other for the client, which
// sees its connection end when the limiter shuts the server's end down.
struct FakeConnection
{
    int server = -1;
    int client = -1;
    ConnectionLimiter::Connection *record = nullptr;

    bool wasClosed() const
    {
        char byte;
        return ::recv(client, &byte, 1, MSG_DONTWAIT) == 0;
    }
};

class ConnectionLimiterTest : public ::testing::Test
{
protected:
    ~ConnectionLimiterTest() override
    {
        for (FakeConnection &connection : connections) {
            ::close(connection.server);
            ::close(connection.client);
        }
    }

    // The connection's index, or -1 when it was refused.
    int open(int addressLast)
    {
        const sockaddr_in address = loopback(addressLast);
        if (!limiter.admits(reinterpret_cast<const sockaddr *>(&address)))
            return -1;
        FakeConnection connection;
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        connection.server = ends[0];
        connection.client = ends[1];
        connection.record = limiter.opened(reinterpret_cast<const sockaddr *>(&address), connection.server);
        connections.push_back(connection);
        return int(connections.size()) - 1;
    }

    std::vector<int> closedOnes() const
    {
        std::vector<int> closed;
        for (size_t i = 0; i < connections.size(); ++i) {
            if (connections[i].wasClosed())
                closed.push_back(int(i));
        }
        return closed;
    }

    ConnectionLimiter limiter {4};
    std::vector<FakeConnection> connections;
};

TEST_F(ConnectionLimiterTest, ANewcomerTakesTheLongestIdleConnectionOfTheClientHoldingTheMost)
{
    const int first = open(2);
    const int busy = open(2);
    open(2);
    open(3);
    connections[busy].record->startRequest();
    connections[first].record->startRequest();
    connections[first].record->endRequest(); // now the most recently active of the three
    EXPECT_EQ(closedOnes(), std::vector<int> {});

    const int newcomer = open(9);
    ASSERT_EQ(newcomer, 4);
    EXPECT_EQ(closedOnes(), std::vector<int> {2}); // idle longest; the busy one is spared
    limiter.closed(connections[2].record);
    // All taken again; 127.0.0.2 now holds two, the others one each: nobody holds two more than
    // a newcomer from 127.0.0.3, and a third address takes a place from 127.0.0.2.
    EXPECT_EQ(open(3), -1);
    EXPECT_EQ(open(2), -1);
    EXPECT_EQ(open(10), 5);
    EXPECT_EQ(closedOnes(), (std::vector<int> {0, 2}));
}

TEST_F(ConnectionLimiterTest, WhenEveryOtherConnectionIsBusyTheNewcomerIsClosed)
{
    for (int i = 0; i < 4; ++i)
        open(2);
    for (FakeConnection &connection : connections) {
        connection.record->startRequest();
        connection.record->startWork();
    }
    EXPECT_EQ(open(9), 4);
    EXPECT_EQ(closedOnes(), std::vector<int> {4});
    // Below the limit everyone is admitted.
    limiter.closed(connections[4].record);
    limiter.closed(connections[0].record);
    EXPECT_EQ(open(2), 5);
    EXPECT_EQ(closedOnes(), (std::vector<int> {4}));
}

// Slow bodies hold every place, from as many addresses as there are places: a newcomer from an
// address that holds none takes the place of the connection that has fallen furthest behind, in
// whatever phase it is, except one whose handler is at work. A newcomer from an address that
// still holds one has no such right.
TEST_F(ConnectionLimiterTest, ANewcomerFromAnAddressHoldingNoneTakesThePlaceOfTheSlowestConnection)
{
    // Nothing moves on any of them: the one whose phase began first is furthest behind.
    const int working = open(2);
    const int stalledBody = open(3);
    const int slowReply = open(4);
    connections[working].record->startRequest();
    connections[working].record->startWork();
    connections[stalledBody].record->startRequest();
    connections[slowReply].record->startRequest();
    connections[slowReply].record->startWork();
    connections[slowReply].record->startReply();
    const int waiting = open(5);

    EXPECT_EQ(open(9), 4);
    EXPECT_EQ(closedOnes(), std::vector<int> {stalledBody});
    EXPECT_EQ(open(10), 5);
    EXPECT_EQ(closedOnes(), (std::vector<int> {stalledBody, slowReply}));
    EXPECT_EQ(open(2), -1);
    EXPECT_EQ(open(11), 6);
    EXPECT_EQ(closedOnes(), (std::vector<int> {stalledBody, slowReply, waiting}));
}

// A TCP connection on loopback: the server's end, as the server accepted it, and the client's.
struct TcpPair
{
    int server = -1;
    int client = -1;

    TcpPair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(1);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~TcpPair()
    {
        ::close(server);
        ::close(client);
    }
    bool wasClosed() const
    {
        char byte;
        return ::recv(client, &byte, 1, MSG_DONTWAIT) == 0;
    }
};

// A request head must come whole within its deadline: the first one, longer by the bytes that
// arrived meanwhile, never past the ceiling. A connection busy with a request is left alone.
TEST(ConnectionLimiterDeadline, ClosesConnectionsWhoseRequestHeadDoesNotComeInTime)
{
    using namespace std::chrono_literals;
    ConnectionLimiter limiter(16, {300ms, 100, 2000ms});
    const sockaddr_in address = loopback(2);
    const auto *from = reinterpret_cast<const sockaddr *>(&address);
    TcpPair silent, trickling, busy;
    ConnectionLimiter::Connection *silentRecord = limiter.opened(from, silent.server);
    ConnectionLimiter::Connection *tricklingRecord = limiter.opened(from, trickling.server);
    ConnectionLimiter::Connection *busyRecord = limiter.opened(from, busy.server);
    busyRecord->startRequest();
    // 1,000 bytes at 100 a second: ten seconds more, two at most.
    const QByteArray part(1000, 'h');
    ASSERT_EQ(::send(trickling.client, part.constData(), size_t(part.size()), 0), part.size());

    ASSERT_TRUE(TestSupport::waitUntil([&] { return silent.wasClosed(); }, 10000));
    EXPECT_FALSE(trickling.wasClosed());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return trickling.wasClosed(); }, 10000));
    EXPECT_FALSE(busy.wasClosed());
    for (ConnectionLimiter::Connection *record : {silentRecord, tricklingRecord, busyRecord})
        limiter.closed(record);
}

// A body must keep a minimum rate once its grace period is over, counted over the whole body: a
// stalled one goes after the grace, a steady one when it falls behind. The time a handler works
// and the pace at which a client reads the reply are not the body's.
TEST(ConnectionLimiterDeadline, ClosesConnectionsWhoseBodyFallsBelowTheMinimumRate)
{
    using namespace std::chrono_literals;
    ConnectionLimiter limiter(16, {{20000ms, 500, 40000ms}, {300ms, 1000}});
    const sockaddr_in address = loopback(2);
    const auto *from = reinterpret_cast<const sockaddr *>(&address);
    TcpPair stalled, steady, working, replying;
    std::vector<ConnectionLimiter::Connection *> records;
    for (const TcpPair *pair : {&stalled, &steady, &working, &replying}) {
        records.push_back(limiter.opened(from, pair->server));
        records.back()->startRequest();
    }
    records[2]->startWork();
    records[3]->startWork();
    records[3]->startReply();
    // 2,000 bytes at 1,000 a second: two seconds more than the grace.
    const QByteArray part(2000, 'b');
    ASSERT_EQ(::send(steady.client, part.constData(), size_t(part.size()), 0), part.size());

    ASSERT_TRUE(TestSupport::waitUntil([&] { return stalled.wasClosed(); }, 10000));
    EXPECT_FALSE(steady.wasClosed());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return steady.wasClosed(); }, 10000));
    EXPECT_FALSE(working.wasClosed());
    EXPECT_FALSE(replying.wasClosed());
    for (ConnectionLimiter::Connection *record : records)
        limiter.closed(record);
}

} // namespace
