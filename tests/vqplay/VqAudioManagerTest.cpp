// The audio output on SDL's disk driver, which writes whatever the render callback produced to
// a file at the device's pace: what lands there is what a listener would hear.
#include "Log.h"
#include "QtPrinting.h"
#include "TestSupport.h"
#include "VqAudioManagerImpl.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
class VqAudioManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test runs in a process of its own, so SDL starts with this driver.
        diskFile = TestSupport::freshDirectory("audio") + "/out.raw";
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", diskFile.toUtf8());
    }

    // A source that plays a constant left and right value and counts what it was asked for.
    VqAudioManager::OutputBlock constantSource(float left, float right)
    {
        return [this, left, right](float *data, quint32 frames, quint32 channels) {
            calls++;
            largestRequest = std::max<quint32>(largestRequest, frames * channels);
            for (quint32 i = 0; i < frames; ++i) {
                data[i * channels] = left;
                for (quint32 c = 1; c < channels; ++c)
                    data[i * channels + c] = right;
            }
        };
    }

    qint64 writtenBytes() const { return QFileInfo(diskFile).size(); }
    bool waitForCalls(int count) { return TestSupport::waitUntil([&] { return calls >= count; }, 5000); }

    QString diskFile;
    std::atomic<int> calls = 0;
    std::atomic<quint32> largestRequest = 0;
};

template<typename Sample>
QList<Sample> samplesOf(const QByteArray &bytes)
{
    QList<Sample> samples(bytes.size() / qsizetype(sizeof(Sample)));
    std::memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * sizeof(Sample));
    return samples;
}

// The device plays silence from its opening until play() unpauses it; on a busy machine that
// can be a buffer or two. What the source made starts with the first sound.
template<typename Sample>
QList<Sample> soundOf(const QByteArray &bytes)
{
    const QList<Sample> samples = samplesOf<Sample>(bytes);
    qsizetype first = 0;
    while (first < samples.size() && samples[first] == Sample(0))
        ++first;
    return samples.mid(first);
}
} // namespace

TEST_F(VqAudioManagerTest, PlayActivatesAndTheBlockIsPulledAs16Bit)
{
    VqAudioManagerImpl manager;
    EXPECT_EQ(manager.samplingRate(), 0.0); // nothing is known before activation
    manager.setOutputBlock(constantSource(0.25f, -0.5f));
    ASSERT_TRUE(manager.play());
    EXPECT_TRUE(manager.playing());
    EXPECT_EQ(manager.audioRoute(), "disk");
    EXPECT_GT(manager.samplingRate(), 0.0);
    EXPECT_EQ(manager.numOutputChannels(), 2u);
    EXPECT_EQ(manager.numBytesPerSample(), 2u);
    ASSERT_TRUE(waitForCalls(3));
    manager.pause();

    const QList<qint16> samples = soundOf<qint16>(TestSupport::readFile(diskFile));
    ASSERT_GE(samples.size(), 2048);
    EXPECT_EQ(samples[0], 8191);   // 0.25 x 32767, cut toward zero
    EXPECT_EQ(samples[1], -16383); // -0.5 x 32767
    EXPECT_EQ(samples[2046], 8191);
    EXPECT_EQ(samples[2047], -16383);
}

TEST_F(VqAudioManagerTest, FloatDeviceGetsTheSamplesUnchanged)
{
    VqAudioManagerImpl manager({AUDIO_F32SYS, 0});
    manager.setOutputBlock(constantSource(0.25f, -0.5f));
    ASSERT_TRUE(manager.play());
    EXPECT_EQ(manager.numBytesPerSample(), 4u);
    ASSERT_TRUE(waitForCalls(2));
    manager.pause();
    const QList<float> samples = soundOf<float>(TestSupport::readFile(diskFile));
    ASSERT_GE(samples.size(), 2);
    EXPECT_EQ(samples[0], 0.25f);
    EXPECT_EQ(samples[1], -0.5f);
}

// A device buffer of 8192 stereo frames asks for twice what the scratch buffer holds: it is
// served in chunks, every one of them filled.
TEST_F(VqAudioManagerTest, LargeRequestsAreServedInChunks)
{
    VqAudioManagerImpl manager({AUDIO_S16SYS, 8192});
    manager.setOutputBlock(constantSource(0.5f, 0.5f));
    ASSERT_TRUE(manager.play());
    ASSERT_TRUE(waitForCalls(4));
    manager.pause();
    EXPECT_LE(largestRequest.load(), VqAudioManagerImpl::kScratchFloats);
    const QList<qint16> samples = soundOf<qint16>(TestSupport::readFile(diskFile));
    ASSERT_GE(samples.size(), 16384);
    for (qsizetype i = 0; i < 16384; ++i)
        ASSERT_EQ(samples[i], 16383) << "sample " << i;
}

TEST_F(VqAudioManagerTest, SilenceWithoutBlockAndWhilePaused)
{
    VqAudioManagerImpl manager;
    ASSERT_TRUE(manager.play());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return writtenBytes() >= 8192; }, 5000));
    manager.setOutputBlock(constantSource(0.5f, 0.5f));
    ASSERT_TRUE(waitForCalls(1));
    manager.pause();
    EXPECT_FALSE(manager.playing());
    const int callsAtPause = calls;
    const qint64 bytesAtPause = writtenBytes();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return writtenBytes() >= bytesAtPause + 8192; }, 5000));
    EXPECT_EQ(calls, callsAtPause);

    const QByteArray all = TestSupport::readFile(diskFile);
    EXPECT_EQ(all.left(8192), QByteArray(8192, '\0'));       // no block yet
    EXPECT_EQ(all.right(4096), QByteArray(4096, '\0'));      // paused
}

// A late stop of an earlier pause must never silence the stream that play() restarted.
TEST_F(VqAudioManagerTest, PauseThenPlayKeepsPlaying)
{
    VqAudioManagerImpl manager;
    manager.setOutputBlock(constantSource(0.5f, 0.5f));
    ASSERT_TRUE(manager.play());
    for (int i = 0; i < 20; ++i) {
        manager.pause();
        EXPECT_TRUE(manager.play());
    }
    const int before = calls;
    ASSERT_TRUE(waitForCalls(before + 5));
    EXPECT_TRUE(manager.playing());
}

TEST_F(VqAudioManagerTest, InterruptionsPauseAndResumeOnlyWhatWasPlaying)
{
    VqAudioManagerImpl manager;
    ASSERT_TRUE(manager.play());
    manager.beginInterruption();
    EXPECT_FALSE(manager.playing());
    manager.endInterruption();
    EXPECT_TRUE(manager.playing());

    manager.pause();
    manager.beginInterruption();
    manager.endInterruption();
    EXPECT_FALSE(manager.playing());
}

TEST_F(VqAudioManagerTest, RemovedBlockIsNeverCalledAgain)
{
    VqAudioManagerImpl manager;
    manager.setOutputBlock(constantSource(0.5f, 0.5f));
    ASSERT_TRUE(manager.play());
    ASSERT_TRUE(waitForCalls(1));
    manager.setOutputBlock({});
    const int afterRemoval = calls;
    const qint64 bytes = writtenBytes();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return writtenBytes() >= bytes + 8192; }, 5000));
    EXPECT_EQ(calls, afterRemoval);
    EXPECT_TRUE(manager.playing());
}

// A machine whose ALSA knows no device (an empty configuration stands for one without a sound
// card): the first activation says so in one line of the log, ALSA's own complaints stay off
// standard error, and later players neither probe again nor repeat the line.
TEST_F(VqAudioManagerTest, WithoutASoundOutputOneLineAndNoProbingAgain)
{
    const QString emptyConfig = TestSupport::writeFile(TestSupport::freshDirectory("alsa") + "/asound.conf", {});
    qputenv("SDL_AUDIODRIVER", "alsa");
    qputenv("ALSA_CONFIG_PATH", emptyConfig.toUtf8());
    QStringList lines;
    Log::setSink([&](const QString &line) { lines << line; });
    const QString stderrFile = TestSupport::freshDirectory("stderr") + "/stderr.txt";
    std::fflush(stderr);
    const int savedStderr = ::dup(STDERR_FILENO);
    const int capture = ::open(stderrFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(capture, STDERR_FILENO);

    VqAudioManagerImpl manager;
    const bool activated = manager.activateAudioSession();
    const bool playedLater = manager.play();
    const bool activatedLater = manager.activateAudioSession();

    std::fflush(stderr);
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(capture);
    Log::setSink({});
    EXPECT_FALSE(activated);
    EXPECT_FALSE(playedLater);
    EXPECT_FALSE(activatedLater);
    EXPECT_EQ(manager.numOutputChannels(), 0u);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith("audio: no sound output")) << lines.first().toStdString();
    EXPECT_FALSE(TestSupport::readFile(stderrFile).contains("ALSA lib")) << TestSupport::readFile(stderrFile).constData();
}
