// The road from a downloaded, encrypted channel list to decoded pictures, with every piece real:
// the mirror walk and storing, the decryption of a channel's stream entry, the engine rule that
// reads the channel's web page, and the decoder on the HLS stream the page names. Everything is
// served on 127.0.0.1.
#include "Bundle.h"
#include "ChannelTextDecryptor.h"
#include "ConfigAgent.h"
#include "ConfigAgent_Engine.h"
#include "ConfigFileHelper.h"
#include "LoopbackHttpServer.h"
#include "LoopbackMediaServer.h"
#include "MediaFixtures.h"
#include "Settings.h"
#include "TestSupport.h"
#include "VideoPathHelper.h"
#include "VqMovieDecoder.h"
#include "VqVideoFrame.h"

#include <QProcess>
#include <QUrl>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

namespace {

// The demo documents with their addresses moved from the demo server to the test server.
QByteArray retargeted(const QString &path, const QString &base)
{
    const QString hostAndPort = QUrl(base).authority();
    return QString::fromUtf8(TestSupport::readFile(path)).replace("127.0.0.1:8917", hostAndPort).toUtf8();
}

QByteArray encryptedChannel(const QByteArray &document, const QString &channel)
{
    QProcess script;
    script.start(LIVETV_SCRIPTS_DIR "/encrypt-channel-list",
                 {Settings::value("ChannelListKey"), "--channel", channel});
    script.write(document);
    script.closeWriteChannel();
    EXPECT_TRUE(script.waitForFinished(30000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    return script.readAllStandardOutput();
}

QVariantMap channelNamed(const QString &name)
{
    for (const QVariant &group : ConfigAgent::getInstance().dataSource)
        for (const QVariant &channel : group.toList())
            if (channel.toMap().value("Attribute").toMap().value("name").toString() == name)
                return channel.toMap();
    return {};
}

} // namespace

TEST(EndToEnd, EncryptedChannelListToDecodedPictures)
{
    const QString hls = MediaFixtures::path("hls/index.m3u8");
    ASSERT_FALSE(hls.isEmpty());
    LoopbackMediaServer media(MediaFixtures::directory(), LoopbackMediaServer::Files);

    LoopbackHttpServer web;
    const QString base = web.url(QString()); // "http://127.0.0.1:<port>"
    const QByteArray list = encryptedChannel(retargeted(LIVETV_TEST_DATA_DIR "/channel-list.xml", base), "新闻频道");
    web.route("GET", "/m1/tv/tv_encrypt_quendal110.xml", {.body = list});
    web.route("GET", "/page/xinwen.html",
              {.body = "<script>player.setup({file: \"" + media.url("hls/index.m3u8").toUtf8() + "\"});</script>"});
    // The engine configuration is already cached, as the start-up leaves it.
    TestSupport::writeFile(ConfigAgent_Engine::cacheFilePath(),
                           retargeted(Bundle::pathForResource("DiruEngineConfig", "xml"), base));
    for (const char *mirror : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        Settings::set(mirror, base + "/m1/tv/tv_encrypt_quendal110.xml");

    // 1. The download walk stores the new list.
    bool stored = false, answered = false;
    ConfigFileHelper::create()->getInfoWithBlock([&](const std::optional<QVariantMap> &, bool isNew, const auto &) {
        stored = isNew;
        answered = true;
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answered; }));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(ConfigAgent::getInstance().isEncrypt);

    // 2. The channel's second entry is encrypted and must be resolved first.
    const QVariantMap channel = channelNamed(QString::fromUtf8("新闻频道"));
    const QVariantList entries = channel.value("Children").toList();
    ASSERT_GE(entries.size(), 2);
    const QVariantMap entry = entries[1].toMap();
    const QString content = entry.value("Content").toString();
    EXPECT_FALSE(content.contains("://"));
    const auto page = ChannelTextDecryptor::readable(content, ChannelTextDecryptor::kAddressMarker, true);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, base + "/page/xinwen.html");
    const QVariantMap attributes = entry.value("Attribute").toMap();
    EXPECT_EQ(attributes.value("ptag").toString(), "3");

    // 3. The engine rule reads the page and finds the stream.
    QString stream;
    bool resolved = false;
    VideoPathHelper::getInstance().processVideoStreamURLWithWebURL(
        *page, attributes.value("h").toString(), attributes.value("m").toString(),
        [&](const QString &address, const std::optional<VideoPathError> &error) {
            EXPECT_FALSE(error.has_value());
            stream = address;
            resolved = true;
        });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return resolved; }));
    EXPECT_EQ(stream, media.url("hls/index.m3u8"));
    const auto pageRequest = std::find_if(web.requests().begin(), web.requests().end(),
                                          [](const auto &r) { return r.path == "/page/xinwen.html"; });
    ASSERT_NE(pageRequest, web.requests().end());
    EXPECT_EQ(pageRequest->header("Referer"), (base + "/").toUtf8());

    // 4. The decoder opens the stream and gives pictures. It runs on a thread of its own, as in
    //    the player, while the main thread serves the media.
    std::atomic_int pictures{0};
    std::atomic_bool opened{false}, finished{false};
    std::thread decoding([&] {
        VqMovieDecoder decoder;
        opened = decoder.openFile(stream);
        for (int pass = 0; opened && pass < 100 && pictures < 10; ++pass) {
            const auto frames = decoder.decodeFrames(0.2);
            if (!frames)
                break;
            for (const VqMovieFramePtr &frame : *frames)
                if (frame->type() == VqMovieFrame::Video && static_cast<const VqVideoFrame &>(*frame).width == 320)
                    ++pictures;
        }
        finished = true;
    });
    TestSupport::waitUntil([&] { return finished.load(); }, 60000);
    decoding.join();
    EXPECT_TRUE(opened);
    EXPECT_GE(pictures, 10);
}
