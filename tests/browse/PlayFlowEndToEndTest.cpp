// The main road with every piece real: the all-channels screen downloads its list from a mirror
// on 127.0.0.1, a tap on a channel whose first stream is dead falls through to its second, a
// loopback HLS stream, which the real decoder plays with pictures and sound.
#include "LiveViewController_iphone.h"
#include "LoopbackHttpServer.h"
#include "LoopbackMediaServer.h"
#include "MediaFixtures.h"
#include "MenuNavigationController.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIApplication.h"
#include "UIDriver.h"
#include "UIWindow.h"
#include "VqAudioManager.h"
#include "VqMovieViewController.h"

#include <QDir>
#include <QMutex>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// Builds a list with one channel and two streams, serves it from a loopback mirror and follows a
// single tap until frames and sound arrive. The mirror counts requests for the dead address while
// a second server hands out the HLS files. The waits must keep their order: table row, player on
// the live address, decoding, then frames and audio pulls, each using what the one before
// produced. Addresses enter the XML unescaped, so they must not contain an ampersand.
QByteArray channelList(const QString &deadStream, const QString &liveStream)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<tv>
  <Version>e2e-1</Version>
  <Appstate>1</Appstate>
  <isEncrypt>0</isEncrypt>
  <isOpenLoadConfig>1</isOpenLoadConfig>
  <supportFormat>mp4,ts</supportFormat>
  <convertURLEngineConfigV>0</convertURLEngineConfigV>
  <Channel type="0" name="测试">
    <SubChannel name="测试频道" l="test">
      <streamURL ptag="0" s="源一">%1</streamURL>
      <streamURL ptag="0" s="源二">%2</streamURL>
    </SubChannel>
  </Channel>
</tv>)")
        .arg(deadStream, liveStream)
        .toUtf8();
}


} // namespace

TEST(PlayFlowEndToEnd, DeadFirstStreamFallsThroughToALoopbackHlsStreamThatPlays)
{
    // An empty inhibitor keeps playback in the test from acting on the machine's own idle
    // handling.
    UIApplication::setIdleInhibitor([](bool) {});
    const QString hls = MediaFixtures::path("hls/index.m3u8");
    ASSERT_FALSE(hls.isEmpty());
    LoopbackMediaServer media(MediaFixtures::directory(), LoopbackMediaServer::Files);
    LoopbackHttpServer mirror;
    const QString live = media.url("hls/index.m3u8");
    mirror.route("GET", "/list.xml", {.body = channelList(mirror.url("/dead.m3u8"), live)});
    for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        Settings::set(name, mirror.url("/list.xml"));

    UIWindow window;
    auto screen = LiveViewController_iphone::initWithFrame(QRectF(0, 0, 375, 667));
    window.setRootViewController(std::make_shared<MenuNavigationController>(screen));
    window.makeKeyAndVisible();
    UITableView *table = screen->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() == 1 && table->numberOfRowsInSection(0) == 1; }));

    UIDriver::tap(table->cellForRowAtIndexPath({0, 0}));
    // The path is compared because a player may already exist for the dead stream; only the live
    // address shows that the flow has moved on.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return screen->flow().vc() && screen->flow().vc()->path() == live; }, 20000));
    // The dead address was asked for exactly once: the flow tried it and did not come back to it.
    EXPECT_EQ(mirror.requestCount("/dead.m3u8"), 1);
    const auto player = screen->flow().vc();
    EXPECT_EQ(player->titleString(), "测试频道");
    EXPECT_EQ(player->sourceString(), "源二");

    QList<double> presented;
    player->setFramePresentedObserver([&](double position) { presented << position; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->decoder() && player->playing(); }, 20000));
    // Atomic because the output block may be called from an audio thread while the test reads the
    // count.
    std::atomic<int> pulls = 0;
    VqAudioManager *audio = VqAudioManager::audioManager();
    const VqAudioManager::OutputBlock feed = audio->outputBlock();
    ASSERT_TRUE(bool(feed));
    // Counts each pull and passes it on to the original block, so the sound path keeps working as
    // before.
    audio->setOutputBlock([&pulls, feed](float *data, quint32 frames, quint32 channels) {
        ++pulls;
        feed(data, frames, channels);
    });

    ASSERT_TRUE(TestSupport::waitUntil([&] { return presented.size() >= 5 && pulls > 0; }, 20000));
    const QImage first = ScreenShot::of(&window);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presented.size() >= 25; }, 20000));
    EXPECT_NE(ScreenShot::of(&window), first);
    // Sorted order allows equal positions, so the next check adds that playback really advanced.
    EXPECT_TRUE(std::is_sorted(presented.begin(), presented.end()));
    EXPECT_GT(presented.last(), presented.first());
    EXPECT_TRUE(ScreenShot::save(&window, "phone-playing-channel"));

    // The wrapper refers to the local counter, so the original block goes back before the test
    // ends.
    audio->setOutputBlock(feed);
    NotificationCenter::defaultCenter().post("tapDoneByUser");
    EXPECT_EQ(screen->flow().vc(), nullptr);
}
