// Streams whose picture size and sound layout change mid-way, as adaptive streams do. These
// also run in the AddressSanitizer build (scripts/test runs every test whose name holds "Asan").
#include "DecoderTestSupport.h"
#include "LoopbackMediaServer.h"
#include "VqVideoFrameRGB.h"
#include "VqVideoFrameYUV.h"

#include <QSet>
#include <QSize>

#include <numeric>

using namespace DecoderTest;

namespace {
QSet<QString> checkedPictureSizes(const QList<std::shared_ptr<VqVideoFrame>> &video)
{
    QSet<QString> sizes;
    for (const auto &frame : video) {
        sizes.insert(QStringLiteral("%1x%2").arg(frame->width).arg(frame->height));
        if (frame->format() == VqVideoFrame::RGB) {
            const auto &rgb = static_cast<const VqVideoFrameRGB &>(*frame);
            EXPECT_EQ(rgb.linesize, rgb.width * 3);
            EXPECT_EQ(quint64(rgb.rgb.size()), rgb.linesize * rgb.height);
        } else {
            const auto &yuv = static_cast<const VqVideoFrameYUV &>(*frame);
            EXPECT_EQ(quint64(yuv.luma.size()), yuv.width * yuv.height);
            EXPECT_EQ(quint64(yuv.chromaB.size()), (yuv.width / 2) * (yuv.height / 2));
            EXPECT_EQ(quint64(yuv.chromaR.size()), (yuv.width / 2) * (yuv.height / 2));
        }
    }
    return sizes;
}

// The sound of both parts comes out whole: the second part's 22.05 kHz mono is resampled to
// the output's form and not read as if it were the first part's. (Frame durations come from
// the demuxer, which keeps the first part's rate; the samples themselves tell the truth.)
double secondsFrom(const Pass &pass, double position)
{
    Pass later;
    for (const auto &frame : pass.audio()) {
        if (frame->position >= position)
            later.frames.append(frame);
    }
    return later.soundSeconds();
}
} // namespace

TEST(DecoderStreamChangeAsan, PictureSizeAndSoundLayoutChangeInAFile)
{
    activateAudioOutput();
    for (int format : {int(VqVideoFrame::RGB), int(VqVideoFrame::YUV)}) {
        auto decoder = openFixture("change.ts");
        ASSERT_EQ(decoder->setupVideoFrameFormat(format), true);
        const Pass pass = decodeAll(*decoder);
        EXPECT_EQ(pass.video().size(), 50);
        EXPECT_EQ(checkedPictureSizes(pass.video()), (QSet<QString>{"320x240", "640x360"}));
        EXPECT_NEAR(pass.soundSeconds(), 2.0, 0.15); // each part carries its encoder padding
        EXPECT_NEAR(secondsFrom(pass, 2.55), 1.0, 0.1);
    }
}

// The pictures of both sizes stay whole after their decoder is gone, as a view may still hold
// the last one: every byte of every plane is read (memory gone with the decoder would fault).
TEST(DecoderStreamChangeAsan, PicturesOfBothSizesOutliveTheirDecoder)
{
    activateAudioOutput();
    auto decoder = openFixture("change.ts");
    ASSERT_TRUE(decoder->setupVideoFrameFormat(VqVideoFrame::YUV));
    const Pass pass = decodeAll(*decoder);
    decoder.reset();
    const auto video = pass.video();
    ASSERT_EQ(video.size(), 50);
    EXPECT_EQ(checkedPictureSizes(video), (QSet<QString>{"320x240", "640x360"}));
    quint64 sum = 0;
    for (const auto &frame : video) {
        const auto &yuv = static_cast<const VqVideoFrameYUV &>(*frame);
        for (const VqPlane *plane : {&yuv.luma, &yuv.chromaB, &yuv.chromaR})
            sum = std::accumulate(plane->data(), plane->data() + plane->size(), sum);
    }
    EXPECT_GT(sum, 0u);
}

// A network source used to drop every sound frame larger than the first: the second part's
// sound needs a larger conversion buffer.
TEST(DecoderStreamChangeAsan, NetworkSourceKeepsItsSoundAfterTheChange)
{
    activateAudioOutput();
    ASSERT_FALSE(MediaFixtures::path("change.ts").isEmpty());
    LoopbackMediaServer server(MediaFixtures::directory(), LoopbackMediaServer::Live);
    VqMovieDecoder decoder;
    decoder.setInterruptCallback([] { return false; });
    ASSERT_TRUE(offMainThread([&] { return decoder.openFile(server.url("change.ts"), {}); }));
    ASSERT_TRUE(decoder.isNetwork());
    const Pass pass = offMainThread([&] { return decodeAll(decoder); });
    EXPECT_EQ(checkedPictureSizes(pass.video()).size(), 2);
    EXPECT_NEAR(secondsFrom(pass, 2.55), 1.0, 0.1);
}
