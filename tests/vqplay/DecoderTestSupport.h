#pragma once

#include "MediaFixtures.h"
#include "QtPrinting.h"
#include "TestSupport.h"
#include "VqAudioFrame.h"
#include "VqAudioManager.h"
#include "VqMovieDecoder.h"
#include "VqVideoFrame.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace DecoderTest {

// The decoder converts sound to the shared output's format, which exists once it is activated
// (SDL's dummy or disk driver under test).
inline void activateAudioOutput()
{
    ASSERT_TRUE(VqAudioManager::audioManager()->activateAudioSession());
}

// Runs work on a thread of its own while the main event loop turns (the loopback servers live
// on the main thread); gives its result.
template<typename Work>
auto offMainThread(Work work, int timeoutMs = 60000)
{
    auto future = std::async(std::launch::async, std::move(work));
    TestSupport::waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           timeoutMs);
    return future.get();
}

struct Pass
{
    VqMovieFrameList frames;
    int calls = 0;

    template<typename Frame>
    QList<std::shared_ptr<Frame>> of(int type) const
    {
        QList<std::shared_ptr<Frame>> result;
        for (const VqMovieFramePtr &frame : frames) {
            if (frame->type() == type)
                result.append(std::static_pointer_cast<Frame>(frame));
        }
        return result;
    }
    QList<std::shared_ptr<VqVideoFrame>> video() const { return of<VqVideoFrame>(VqMovieFrame::Video); }
    QList<std::shared_ptr<VqAudioFrame>> audio() const { return of<VqAudioFrame>(VqMovieFrame::Audio); }
    // Seconds of sound that the output would play.
    double soundSeconds() const
    {
        VqAudioManager *output = VqAudioManager::audioManager();
        const double bytesPerSecond = 4.0 * output->numOutputChannels() * output->samplingRate();
        double total = 0;
        for (const auto &frame : audio())
            total += frame->samples.size() / bytesPerSecond;
        return total;
    }
    double audioSeconds() const
    {
        double total = 0;
        for (const auto &frame : audio())
            total += frame->duration;
        return total;
    }
};

// Decodes to the end of input in batches of minDuration.
inline Pass decodeAll(VqMovieDecoder &decoder, double minDuration = 0.1, int maxCalls = 10000)
{
    Pass pass;
    while (!decoder.isEOF() && pass.calls < maxCalls) {
        const auto frames = decoder.decodeFrames(minDuration);
        ++pass.calls;
        if (!frames)
            break;
        pass.frames += *frames;
    }
    return pass;
}

inline std::unique_ptr<VqMovieDecoder> openFixture(const QString &name, VqMovieError *error = nullptr)
{
    auto decoder = std::make_unique<VqMovieDecoder>();
    const QString path = MediaFixtures::path(name);
    EXPECT_FALSE(path.isEmpty()) << "fixture " << name.toStdString();
    EXPECT_TRUE(decoder->openFile(path, error)) << name.toStdString();
    return decoder;
}

} // namespace DecoderTest
