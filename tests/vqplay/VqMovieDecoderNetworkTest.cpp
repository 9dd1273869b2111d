/*
 * Opens and decodes media from a loopback server to check network sources: a finite playlist, a
 * stream of unknown length, request options, and opens that get no answer. The playing tests open
 * the source, then decode it off the main thread and compare the pass with the fixture's known
 * content. With a silent server the open runs as an async task, because the test thread must move
 * the clock or raise the stop flag while the open is blocked.
 */
#include "DecoderTestSupport.h"
#include "LoopbackMediaServer.h"

#include <QThread>

#include <atomic>
#include <cfloat>

using namespace DecoderTest;

class VqMovieDecoderNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        activateAudioOutput();
        // Installed before any open, so that an open already waiting on the network can see the
        // flag change.
        decoder.setInterruptCallback([this] { return stop.load(); });
    }

    bool open(const QString &url, const QVariantMap &options = {})
    {
        return offMainThread([&] { return decoder.openFile(url, options, &error); });
    }

    // Atomic because the test thread sets it while the opening thread reads it through the
    // callback. Declared before the decoder, so it is destroyed after it.
    std::atomic<bool> stop = false;
    VqMovieDecoder decoder;
    VqMovieError error;
};

TEST_F(VqMovieDecoderNetworkTest, HlsPlaylistPlaysToItsEnd)
{
    ASSERT_FALSE(MediaFixtures::path("hls/index.m3u8").isEmpty());
    LoopbackMediaServer server(MediaFixtures::directory(), LoopbackMediaServer::Files);
    ASSERT_TRUE(open(server.url("hls/index.m3u8"))) << error.code;
    EXPECT_TRUE(decoder.isNetwork());
    EXPECT_EQ(decoder.info().value("format"), "hls");
    EXPECT_NEAR(decoder.duration(), 3.0, 0.1);

    const Pass pass = offMainThread([&] { return decodeAll(decoder); });
    EXPECT_TRUE(decoder.isEOF());
    const auto video = pass.video();
    // Three seconds at 0.04 s a picture make 75; the even steps below show that none is dropped or
    // repeated between segments.
    ASSERT_EQ(video.size(), 75);
    for (int i = 1; i < video.size(); ++i)
        EXPECT_NEAR(video[i]->position - video[i - 1]->position, 0.04, 1e-6);
    EXPECT_NEAR(pass.audioSeconds(), 3.0, 0.1);
}

TEST_F(VqMovieDecoderNetworkTest, LiveStreamHasNoEnd)
{
    ASSERT_FALSE(MediaFixtures::path("live.ts").isEmpty());
    LoopbackMediaServer server(MediaFixtures::directory(), LoopbackMediaServer::Live);
    ASSERT_TRUE(open(server.url("live.ts"))) << error.code;
    // An exact comparison works here because a float converts to double without loss.
    EXPECT_EQ(decoder.duration(), double(FLT_MAX));
    EXPECT_NEAR(decoder.startTime(), 1.4, 0.05); // MPEG-TS starts its clock late

    const Pass pass = offMainThread([&] { return decodeAll(decoder); });
    EXPECT_EQ(pass.video().size(), 75);
    EXPECT_NEAR(pass.audioSeconds(), 3.0, 0.1);
}

TEST_F(VqMovieDecoderNetworkTest, OptionsReachTheDemuxerAndEmptyKeysAreSkipped)
{
    ASSERT_FALSE(MediaFixtures::path("live.ts").isEmpty());
    LoopbackMediaServer server(MediaFixtures::directory(), LoopbackMediaServer::Files);
    const QVariantMap options{{"user_agent", "LivetvProbe/1.0"},
                              {"headers", "X-Livetv-Probe: yes\r\n"},
                              {"", "never sent"}};
    ASSERT_TRUE(open(server.url("live.ts"), options)) << error.code;
    const auto requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().value("user-agent"), "LivetvProbe/1.0");
    EXPECT_EQ(requests.first().value("x-livetv-probe"), "yes");
}

// The limit covers connecting and probing: a server that accepts and never answers is given
// up after 8 s (on the virtual clock).
TEST_F(VqMovieDecoderNetworkTest, SilentServerIsGivenUpAfterTheOpenLimit)
{
    VirtualTimeScope virtualTime;
    LoopbackMediaServer server(QString(), LoopbackMediaServer::Silent);
    auto opening = std::async(std::launch::async, [&] { return decoder.openFile(server.url("live.ts"), {}, &error); });
    auto finished = [&] { return opening.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    // Once the connection is accepted the open is known to be under way, so the time added below
    // counts against its limit.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.acceptedConnections() > 0; }));

    // 7.9 s is still inside the limit; the later step makes it 7.9 + 0.2 = 8.1 s, just past it.
    MainQueue::advance(7.9);
    EXPECT_FALSE(TestSupport::waitUntil(finished, 400));
    MainQueue::advance(0.2);
    ASSERT_TRUE(TestSupport::waitUntil(finished));
    EXPECT_FALSE(opening.get());
    EXPECT_EQ(error.code, VqMovieDecoder::ErrorOpenFile);
}

TEST_F(VqMovieDecoderNetworkTest, StoppingAbortsAWaitingOpen)
{
    LoopbackMediaServer server(QString(), LoopbackMediaServer::Silent);
    // Declared after the server, so if an assertion returns early the future's destructor waits
    // for the open to end before the server is destroyed.
    auto opening = std::async(std::launch::async, [&] { return decoder.openFile(server.url("live.ts"), {}, &error); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.acceptedConnections() > 0; }));
    stop = true;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return opening.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 3000));
    EXPECT_FALSE(opening.get());
    EXPECT_EQ(error.code, VqMovieDecoder::ErrorOpenFile);
}
