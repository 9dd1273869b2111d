#include "ConnectionLimiter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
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

namespace {
// The client takes `bytes` of a reply the server's end sends.
void clientTakes(const TcpPair &pair, int bytes)
{
    const QByteArray reply(bytes, 'r');
    ASSERT_EQ(::send(pair.server, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL), reply.size());
    QByteArray taken(bytes, '\0');
    ASSERT_EQ(::recv(pair.client, taken.data(), size_t(bytes), MSG_WAITALL), bytes);
}

const sockaddr *from(const sockaddr_in &address)
{
    return reinterpret_cast<const sockaddr *>(&address);
}

using namespace std::chrono_literals;
// The production deadlines scaled down: a grace of 400 ms, a second more for each 100 bytes.
const RequestDeadlines shortDeadlines {{400ms, 100, 800ms}, {400ms, 100}, {400ms, 100}};
} // namespace

// Connections that moved many bytes early in their phase and nothing since (a body sent up front,
// a reply read at once and then no more) stand below a kept-alive connection that waits for its
// next request, however long a deadline their bytes bought: one of them gives way to a newcomer.
TEST(ConnectionLimiterStanding, AKeptAliveConnectionStandsAboveConnectionsThatMovedNothingOfLate)
{
    ConnectionLimiter limiter(3, shortDeadlines);
    TcpPair body, reply, keptAlive, newcomer;
    const sockaddr_in addresses[] = {loopback(2), loopback(3), loopback(4), loopback(5)};
    ConnectionLimiter::Connection *bodyRecord = limiter.opened(from(addresses[0]), body.server);
    ConnectionLimiter::Connection *replyRecord = limiter.opened(from(addresses[1]), reply.server);
    ConnectionLimiter::Connection *keptAliveRecord = limiter.opened(from(addresses[2]), keptAlive.server);
    bodyRecord->startRequest();
    replyRecord->startRequest();
    replyRecord->startWork();
    replyRecord->startReply();
    // The kept-alive client's request is worked on meanwhile.
    keptAliveRecord->startRequest();
    keptAliveRecord->startWork();
    // 10,000 bytes each: a hundred seconds more than the grace.
    const QByteArray part(10000, 'b');
    ASSERT_EQ(::send(body.client, part.constData(), size_t(part.size()), 0), part.size());
    clientTakes(reply, 10000);
    std::this_thread::sleep_for(700ms);
    // The kept-alive client was answered a moment ago.
    keptAliveRecord->startReply();
    clientTakes(keptAlive, 1000);
    keptAliveRecord->endRequest();
    std::this_thread::sleep_for(50ms);

    ASSERT_TRUE(limiter.admits(from(addresses[3])));
    ConnectionLimiter::Connection *newcomerRecord = limiter.opened(from(addresses[3]), newcomer.server);
    EXPECT_FALSE(keptAlive.wasClosed());
    EXPECT_FALSE(newcomer.wasClosed());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return body.wasClosed() != reply.wasClosed(); }, 1000));
    for (ConnectionLimiter::Connection *record : {bodyRecord, replyRecord, keptAliveRecord, newcomerRecord})
        limiter.closed(record);
}

// A client whose connection was pushed out after it was answered on it (a kept-alive connection
// waiting for its next request) may push out another when it comes back; one whose connection
// gave way before it was answered may not, for the length of a first head deadline.
TEST(ConnectionLimiterStanding, AClientPushedOutAfterItWasAnsweredMayComeBack)
{
    ConnectionLimiter limiter(2, shortDeadlines);
    TcpPair answered, working, first, second;
    const sockaddr_in addresses[] = {loopback(2), loopback(3), loopback(4)};
    ConnectionLimiter::Connection *answeredRecord = limiter.opened(from(addresses[0]), answered.server);
    ConnectionLimiter::Connection *workingRecord = limiter.opened(from(addresses[1]), working.server);
    workingRecord->startRequest();
    workingRecord->startWork();
    answeredRecord->startRequest();
    answeredRecord->startWork();
    answeredRecord->startReply();
    answeredRecord->endRequest();
    std::this_thread::sleep_for(20ms);

    // The answered connection is the only one that may give way.
    ConnectionLimiter::Connection *firstRecord = limiter.opened(from(addresses[2]), first.server);
    ASSERT_TRUE(answered.wasClosed());
    limiter.closed(answeredRecord);
    std::this_thread::sleep_for(20ms);
    // It comes back; the newcomer that took its place was answered nothing, and now gives way.
    ASSERT_TRUE(limiter.admits(from(addresses[0])));
    ConnectionLimiter::Connection *secondRecord = limiter.opened(from(addresses[0]), second.server);
    EXPECT_FALSE(second.wasClosed());
    ASSERT_TRUE(first.wasClosed());
    limiter.closed(firstRecord);
    EXPECT_FALSE(limiter.admits(from(addresses[2])));
    for (ConnectionLimiter::Connection *record : {workingRecord, secondRecord})
        limiter.closed(record);
}

// A reply must keep a minimum rate once its grace is over, counted in the bytes its client took:
// a client that stops reading goes after the grace, a steady one when it falls behind.
TEST(ConnectionLimiterDeadline, ClosesConnectionsWhoseReplyFallsBelowTheMinimumRate)
{
    ConnectionLimiter limiter(16, {{20000ms, 500, 40000ms}, {20000ms, 500}, {300ms, 1000}});
    const sockaddr_in address = loopback(2);
    TcpPair stalled, steady;
    std::vector<ConnectionLimiter::Connection *> records;
    for (const TcpPair *pair : {&stalled, &steady}) {
        records.push_back(limiter.opened(from(address), pair->server));
        records.back()->startRequest();
        records.back()->startWork();
        records.back()->startReply();
    }
    // 2,000 bytes at 1,000 a second: two seconds more than the grace.
    clientTakes(steady, 2000);

    ASSERT_TRUE(TestSupport::waitUntil([&] { return stalled.wasClosed(); }, 10000));
    EXPECT_FALSE(steady.wasClosed());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return steady.wasClosed(); }, 10000));
    for (ConnectionLimiter::Connection *record : records)
        limiter.closed(record);
}

// An upload far above the minimum rate stands as a newcomer does, however long it has run: a
// connection younger than it, but idle, gives way first.
TEST(ConnectionLimiterStanding, ABriskUploadStandsAboveAnIdleConnectionYoungerThanIt)
{
    ConnectionLimiter limiter(2, shortDeadlines);
    TcpPair upload, idle, newcomer;
    const sockaddr_in addresses[] = {loopback(2), loopback(3), loopback(4)};
    ConnectionLimiter::Connection *uploadRecord = limiter.opened(from(addresses[0]), upload.server);
    uploadRecord->startRequest();
    // 1,000 bytes every 10 ms: a thousand times the minimum rate, for 900 ms.
    std::thread sender([&] {
        const QByteArray piece(1000, 'u');
        for (int i = 0; i < 90; ++i) {
            ::send(upload.client, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
            std::this_thread::sleep_for(10ms);
        }
    });
    std::this_thread::sleep_for(550ms);
    ConnectionLimiter::Connection *idleRecord = limiter.opened(from(addresses[1]), idle.server);
    std::this_thread::sleep_for(250ms);

    ConnectionLimiter::Connection *newcomerRecord = limiter.opened(from(addresses[2]), newcomer.server);
    EXPECT_TRUE(idle.wasClosed());
    EXPECT_FALSE(upload.wasClosed());
    sender.join();
    for (ConnectionLimiter::Connection *record : {uploadRecord, idleRecord, newcomerRecord})
        limiter.closed(record);
}
