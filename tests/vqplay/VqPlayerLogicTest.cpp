// The player's rules on virtual time with a scripted decoder: the buffering window, the stall
// rule, the pace of the display loop, the texts, seeking and the end of a source.
#include "ConfigAgent.h"
#include "FakeMovieDecoder.h"
#include "HttpTipView.h"
#include "Log.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "PauseTimeMonitorAgent.h"
#include "PlayerTestSupport.h"
#include "QtPrinting.h"
#include "TestSupport.h"
#include "VqAudioClock.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "VqBufferWindow.h"
#include "VqMovieViewController.h"
#include "VqPlaybackState.h"
#include "VqPlayerTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <cfloat>
#include <cstring>

namespace {

// ---- plain rules

struct WindowCase
{
    const char *name;
    bool network, video;
    QVariantList descriptions;
    QVariantMap parameters;
    double min, max;
};

TEST(VqBufferWindowTest, WindowBySourceResolutionAndParameters)
{
    const QVariantList sd = {QStringLiteral("h264 (High), yuv420p, 1280x720, 25 fps")};
    const QVariantList hd = {QStringLiteral("h264 (High), yuv420p, 1920X1080 [SAR 1:1], 25 fps")};
    const WindowCase cases[] = {
        {"file", false, true, sd, {}, 0.5, 1.0},
        {"network", true, true, sd, {}, 1.0, 2.0},
        {"file without video", false, false, {}, {}, 0.6, 1.0},
        {"network without video", true, false, {}, {}, 1.2, 2.0},
        {"taller than 720 lines", true, true, hd, {}, 0.3, 0.6},
        {"minimum 5 doubles the maximum", false, true, sd, {{VqMovieParameterMinBufferedDuration, 5}}, 5.0, 10.0},
        {"a text is no number", false, true, sd, {{VqMovieParameterMinBufferedDuration, QStringLiteral("5")}}, 0.5, 1.0},
        {"maximum alone", false, true, sd, {{VqMovieParameterMaxBufferedDuration, 3.0}}, 0.5, 3.0},
    };
    for (const WindowCase &c : cases) {
        VqBufferWindow window = VqBufferWindow::initial(c.network, c.video);
        window.applyResolution(c.descriptions);
        window.applyParameters(c.parameters);
        EXPECT_NEAR(window.minBufferedDuration, c.min, 1e-6) << c.name;
        EXPECT_NEAR(window.maxBufferedDuration, c.max, 1e-6) << c.name;
    }
    EXPECT_EQ(VqBufferWindow::pictureHeight(QStringLiteral("mpeg4, 640x480")), 480);
    EXPECT_EQ(VqBufferWindow::pictureHeight(QStringLiteral("no size here, 0x0")), 0);
}

TEST(VqBufferWindowTest, StallRuleWidensFromTheThirdQuickEntryUntilThreeSeconds)
{
    VqBufferWindow window = VqBufferWindow::initial(true, true);
    window.enterBuffering(100);
    window.enterBuffering(200);
    EXPECT_DOUBLE_EQ(window.minBufferedDuration, 1.0);
    window.enterBuffering(899); // third entry, 699 ticks after the second
    EXPECT_NEAR(window.minBufferedDuration, 1.1, 1e-9);
    EXPECT_NEAR(window.maxBufferedDuration, 2.2, 1e-9);
    EXPECT_EQ(window.showBufferTipTime, 0);
    window.enterBuffering(900);
    window.enterBuffering(901);
    window.enterBuffering(1601); // 700 ticks: too slow to count
    EXPECT_NEAR(window.minBufferedDuration, 1.1, 1e-9);
    EXPECT_EQ(window.showBufferTipTime, 3);

    window.minBufferedDuration = 3.0;
    window.enterBuffering(1602);
    EXPECT_DOUBLE_EQ(window.minBufferedDuration, 3.0);
}

TEST(VqPlayerTextsTest, TimesAndLoadingTip)
{
    EXPECT_EQ(VqPlayerTexts::formatTime(0, false), "0:00:00");
    EXPECT_EQ(VqPlayerTexts::formatTime(-3, true), "-0:00:00");
    EXPECT_EQ(VqPlayerTexts::formatTime(3725.9, false), "1:02:05");
    EXPECT_EQ(VqPlayerTexts::formatTime(59.99, true), "-0:00:59");
    // After a seek the buffer count can be negative; the tip shows its size.
    EXPECT_EQ(VqPlayerTexts::loadingTipText(true, -0.25, 0.5), QString::fromUtf8("正在缓冲: 50.0%"));
    EXPECT_EQ(VqPlayerTexts::loadingTipText(false, 0.25, 0.5), "Loading...");
    EXPECT_EQ(VqPlayerTexts::bufferPercent(0.2, 0), 100.0); // buffering switched off counts as full
}

// ---- the audio fill

std::shared_ptr<VqAudioFrame> audioFrame(double position, float value, int floats = 4)
{
    auto frame = std::make_shared<VqAudioFrame>();
    frame->position = position;
    frame->duration = 0.5;
    frame->samples = QByteArray(floats * int(sizeof(float)), 0);
    std::fill_n(reinterpret_cast<float *>(frame->samples.data()), floats, value);
    return frame;
}

TEST(VqPlaybackStateTest, SoundFollowsThePicture)
{
    VqPlaybackState state;
    state.validVideo = true;
    state.validAudio = true;
    state.playing = true;
    state.maxBufferedDuration = 10;
    state.addFrames({audioFrame(1.0, 0.1f), audioFrame(2.0, 0.2f), audioFrame(8.0, 0.8f)});
    state.moviePosition = 5.0;

    float out[8];
    std::fill_n(out, 8, 9.0f);
    state.audioCallbackFillData(out, 4, 2); // 1.0 and 2.0 are behind: dropped; 8.0 is ahead: silence
    EXPECT_EQ(std::vector<float>(out, out + 8), std::vector<float>(8, 0.0f));
    EXPECT_EQ(state.audioFrameCount(), 1);

    state.moviePosition = 7.5;
    state.audioCallbackFillData(out, 4, 2); // 4 samples of the frame, then silence
    EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{0.8f, 0.8f, 0.8f, 0.8f, 0, 0, 0, 0}));

    state.addFrames({audioFrame(7.5, 0.3f)});
    state.buffered = true;
    state.audioCallbackFillData(out, 2, 2);
    EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(4, 0.0f));
}

TEST(VqPlaybackStateTest, WithoutVideoTheSoundMovesThePosition)
{
    VqPlaybackState state;
    state.validAudio = true;
    state.maxBufferedDuration = 10;
    state.addFrames({audioFrame(3.0, 0.5f, 2), audioFrame(3.5, 0.25f, 2)});
    EXPECT_DOUBLE_EQ(state.bufferedDuration, 1.0);
    float out[3];
    state.audioCallbackFillData(out, 3, 1); // a frame and a half
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.5f, 0.5f, 0.25f}));
    EXPECT_DOUBLE_EQ(state.moviePosition, 3.5);
    EXPECT_DOUBLE_EQ(state.bufferedDuration, 0.0);
}

// The sound clock: the buffer the device took plays from the moment it took it, at the
// device's pace, up to the end of its sound; a little later the clock has no position.
TEST(VqAudioClockTest, FollowsTheLastBufferUntilItsSoundHasPlayed)
{
    using namespace std::chrono_literals;
    VqAudioClock clock;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(clock.position(t0), std::nullopt); // nothing played yet
    clock.bufferTaken(t0, 10.0, 0.02);
    EXPECT_DOUBLE_EQ(*clock.position(t0), 10.0);
    EXPECT_NEAR(*clock.position(t0 + 10ms), 10.01, 1e-9);
    EXPECT_NEAR(*clock.position(t0 + 30ms), 10.02, 1e-9); // the device is late for its next buffer
    EXPECT_EQ(clock.position(t0 + 20ms + VqAudioClock::kHoldAfterSound + 1ms), std::nullopt);
    clock.bufferTaken(t0 + 23ms, 10.02, 0.02);
    EXPECT_NEAR(*clock.position(t0 + 33ms), 10.03, 1e-9);
    clock.bufferTaken(t0 + 46ms, 0, 0); // silence: the sound is held back or ran out
    EXPECT_EQ(clock.position(t0 + 46ms), std::nullopt);
    clock.bufferTaken(t0 + 69ms, 12.0, 0.02);
    clock.reset();
    EXPECT_EQ(clock.position(t0 + 69ms), std::nullopt);
}

// Each fill tells the clock where the sound it gave starts on the time line and how long it
// lasts, part frames included; silence counts for nothing, and a seek forgets it all.
TEST(VqPlaybackStateTest, TheFillTellsTheSoundClockWhatItGave)
{
    VqPlaybackState state;
    state.validVideo = true;
    state.validAudio = true;
    state.playing = true;
    state.maxBufferedDuration = 10;
    state.addFrames({audioFrame(1.0, 0.1f), audioFrame(1.5, 0.2f)}); // 2 stereo frames, 0.5 s each
    state.moviePosition = 1.0;
    const auto heard = [&] { return state.audioClock.position(std::chrono::steady_clock::now()); };
    float out[8];

    state.audioCallbackFillData(out, 1, 2); // the first half of the first frame
    ASSERT_TRUE(heard());
    EXPECT_NEAR(*heard(), 1.0, 0.01);
    state.audioCallbackFillData(out, 2, 2); // its second half and half of the next one
    ASSERT_TRUE(heard());
    EXPECT_NEAR(*heard(), 1.25, 0.01);
    state.audioCallbackFillData(out, 4, 2); // the last quarter second, then nothing queued
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.2f, 0.2f, 0, 0}));
    ASSERT_TRUE(heard());
    EXPECT_NEAR(*heard(), 1.75, 0.01);
    state.audioCallbackFillData(out, 4, 2);
    EXPECT_EQ(heard(), std::nullopt);

    state.addFrames({audioFrame(2.0, 0.3f)});
    state.buffered = true;
    state.audioCallbackFillData(out, 1, 2);
    EXPECT_EQ(heard(), std::nullopt);
    state.buffered = false;
    state.audioCallbackFillData(out, 1, 2);
    ASSERT_TRUE(heard());
    state.freeBufferedFrames();
    EXPECT_EQ(heard(), std::nullopt);
}

TEST(VqPlaybackStateTest, SubtitlesActualAndOutdated)
{
    VqPlaybackState state;
    state.validSubtitles = state.hasSubtitleQueue = true;
    state.maxBufferedDuration = 1;
    auto subtitle = [](double position, double duration) {
        auto frame = std::make_shared<VqSubtitleFrame>();
        frame->position = position;
        frame->duration = duration;
        return frame;
    };
    state.addFrames({subtitle(0, 1), subtitle(0.5, 2), subtitle(3, 1)});
    std::vector<VqPlaybackState::SubtitleFrame> actual, outdated;
    EXPECT_TRUE(state.subtitleForPosition(1.0, actual, outdated));
    EXPECT_EQ(actual.size(), 1u);   // 0.5 + 2 runs past 1.0
    EXPECT_EQ(outdated.size(), 1u); // 0 + 1 ended at 1.0
    actual.clear();
    outdated.clear();
    EXPECT_FALSE(state.subtitleForPosition(-1, actual, outdated));
}

// ---- the player on virtual time

class PlayerLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UIApplication::setIdleInhibitor([](bool) {});
        Log::setSink([this](const QString &line) { logLines.append(line); });
    }
    void TearDown() override
    {
        player.reset();
        VqMovieViewController::setDecoderFactory({});
        Log::setSink({});
    }

    // Makes the player with its view loaded and lets the open complete.
    void open(FakeMovieDecoder::Script script, const QVariantMap &parameters = {}, bool loadView = true)
    {
        fake = std::make_shared<FakeMovieDecoder>(std::move(script));
        VqMovieViewController::setDecoderFactory([f = fake] { return f; });
        player = VqMovieViewController::initWithContentPath(QStringLiteral("/media/a&amp;b.mp4"), parameters,
                                                            QVariantMap());
        player->setDelegate(delegate);
        player->setFramePresentedObserver([this](double position) { presented.append(position); });
        if (loadView)
            player->view();
        ASSERT_TRUE(waitForOpenResult(*player, *delegate));
    }

    // Waits for the decoding queue to carry out a seek and for the main queue to finish it.
    void waitForSeeks(int count, const std::function<bool()> &done)
    {
        ASSERT_TRUE(TestSupport::waitUntil([&] { return fake->seekCount >= count; }, 5000));
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            MainQueue::runPending();
            return done();
        }, 5000));
    }

    // Virtual time in display-loop steps; the decoding queue is a real thread, so each step waits
    // for its pass to finish.
    void run(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            MainQueue::advance(0.01);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->decoding(); }, 5000));
        }
        MainQueue::runPending();
    }

    VirtualTimeScope time;
    std::shared_ptr<FakeMovieDecoder> fake;
    std::shared_ptr<RecordingPlayerDelegate> delegate = std::make_shared<RecordingPlayerDelegate>();
    VqMovieViewController::Ptr player;
    QList<double> presented;
    QStringList logLines;
};

TEST_F(PlayerLogicTest, OpenCompletionStartsPlayAndReportsPrepared)
{
    FakeMovieDecoder::Script script;
    script.metadata = {{QStringLiteral("title"), QStringLiteral("Song")}, {QStringLiteral("Artist"), QStringLiteral("Band")}};
    open(script, {{VqMovieParameterDisableDeinterlacing, true}});
    EXPECT_EQ(player->path(), "/media/a&b.mp4");
    EXPECT_EQ(delegate->prepared, 1);
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(player->isLocalVideo());
    EXPECT_FALSE(player->isLiveStream());
    EXPECT_EQ(fake->disableDeinterlacing, std::optional<bool>(true));
    EXPECT_EQ(player->videoTitleDesction(), "Song    Band");
    EXPECT_TRUE(player->activityIndicatorView()->isHidden());
}

TEST_F(PlayerLogicTest, ViewLoadedLaterPlaysOnAppearance)
{
    FakeMovieDecoder::Script script;
    open(script, {}, false);
    EXPECT_EQ(delegate->prepared, 0); // only sent when the view was loaded
    EXPECT_FALSE(player->playing());
    player->beginAppearanceTransition(true, false);
    player->endAppearanceTransition();
    EXPECT_TRUE(player->playing());
    EXPECT_NE(player->frameView(), nullptr);
}

TEST_F(PlayerLogicTest, FramesArePresentedAtTheirPaceAndAFileStopsAtItsEnd)
{
    FakeMovieDecoder::Script script;
    script.end = script.duration = 1.0;
    open(script);
    run(0.5);
    // The first tick comes 0.1 s after play; then one frame every 0.04 s.
    EXPECT_GE(presented.size(), 9);
    EXPECT_LE(presented.size(), 12);
    for (qsizetype i = 1; i < presented.size(); ++i)
        ASSERT_GT(presented[i], presented[i - 1]);
    run(1.0);
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(fake->seeks.empty());
    EXPECT_NEAR(player->moviePosition(), 0.96, 1e-9);
    EXPECT_EQ(player->progressLabel()->text(), "0:00:00");
    EXPECT_EQ(player->leftLabel()->text(), "-0:00:00");
}

// The first picture is shown as soon as it is decoded, before the display loop's first turn
// (0.1 s after play), which then starts the clock from it without showing it again.
TEST_F(PlayerLogicTest, TheFirstPictureIsShownBeforeTheDisplayLoopsFirstTurn)
{
    FakeMovieDecoder::Script script;
    script.startTime = 5.0;
    open(script);
    run(0.05);
    EXPECT_EQ(presented, QList<double>{5.0});
    EXPECT_EQ(player->moviePosition(), 0.0);
    run(0.1);
    EXPECT_EQ(player->moviePosition(), 5.04);
    EXPECT_EQ(presented, (QList<double>{5.0, 5.04}));
}

// A source slow to give its first pictures: the first one is asked for alone and shown as soon
// as it comes, while the clock waits for the buffer; then playback starts from it without
// showing it twice.
TEST_F(PlayerLogicTest, WhileTheBufferFillsItsFirstPictureIsShownAndTheClockWaits)
{
    FakeMovieDecoder::Script script;
    script.startTime = 5.0;
    script.end = script.duration = 2.0;
    script.framesAvailable = 0;
    open(script);
    run(0.3);
    EXPECT_TRUE(player->buffered());
    EXPECT_TRUE(presented.isEmpty());

    fake->allowFrames(1);
    run(0.1);
    EXPECT_TRUE(player->buffered());
    EXPECT_EQ(presented, QList<double>{5.0});
    EXPECT_EQ(player->moviePosition(), 0.0);

    fake->allowFrames(1000);
    run(1.0);
    EXPECT_FALSE(player->buffered());
    ASSERT_GE(presented.size(), 10);
    for (qsizetype i = 1; i < presented.size(); ++i)
        ASSERT_GT(presented[i], presented[i - 1]);
    EXPECT_GT(player->moviePosition(), 5.5);
    // Each pass that starts with no picture queued asks for one picture; the next ones for the
    // file's usual batch.
    EXPECT_EQ(fake->askedMinimums.front(), 0.0);
    EXPECT_NE(std::find(fake->askedMinimums.begin(), fake->askedMinimums.end(), double(0.1f)), fake->askedMinimums.end());
}

TEST_F(PlayerLogicTest, TickCorrectionKeepsPicturesInStepWithTheClock)
{
    // Each picture lasts 0.04 s but moves the time line by 0.05 s: the loop slows down to the
    // clock, 20 pictures a second instead of 25.
    FakeMovieDecoder::Script script;
    script.positionStep = 0.05;
    script.end = script.duration = 30;
    open(script);
    run(0.2);
    const qsizetype before = presented.size();
    run(2.0);
    const double perSecond = double(presented.size() - before) / 2.0;
    EXPECT_GE(perSecond, 19.0);
    EXPECT_LE(perSecond, 21.5);
}

TEST_F(PlayerLogicTest, StarvedSourceBuffersWithThePercentageInTheTip)
{
    FakeMovieDecoder::Script script;
    script.network = true;
    script.duration = double(FLT_MAX);
    script.starve = true;
    open(script);
    run(0.5);
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(player->buffered());
    EXPECT_FALSE(player->activityIndicatorView()->isHidden());
    EXPECT_EQ(player->activityIndicatorView()->loadingText()->text(), QString::fromUtf8("正在缓冲: 0.0%"));
    EXPECT_EQ(player->leftLabel()->text(), QString::fromUtf8("∞"));
    EXPECT_EQ(player->bufferWindow().showBufferTipTime, 1);
}

TEST_F(PlayerLogicTest, ALiveSourceThatNeverFillsItsBufferIsReloadedCountingFromItsOpen)
{
    ConfigAgent::getInstance().bufferTime4Reload = 0;
    PauseTimeMonitorAgent monitor;
    QList<QDateTime> reports;
    VqMovieViewController::setBufferActivityReporter([&](const QDateTime &date) {
        reports << date;
        monitor.updateActionDate(date);
    });
    QList<qint64> reloads;
    const QDateTime start = Clock::now();
    NotificationCenter::defaultCenter().addObserver(this, "Notification_RePlayForRefreshBtn_LiveVideo",
                                                    [&](const Notification &) { reloads << start.secsTo(Clock::now()); });
    FakeMovieDecoder::Script script;
    script.network = true;
    script.duration = double(FLT_MAX);
    script.starve = true;
    fake = std::make_shared<FakeMovieDecoder>(std::move(script));
    VqMovieViewController::setDecoderFactory([f = fake] { return f; });
    player = VqMovieViewController::initWithContentPath(QStringLiteral("http://127.0.0.1/live.m3u8"), {}, QVariantMap());
    player->setDelegate(delegate);
    player->view();
    monitor.resetPlayerView(player);
    ASSERT_TRUE(waitForOpenResult(*player, *delegate));

    run(24.5);
    VqMovieViewController::setBufferActivityReporter({});
    NotificationCenter::defaultCenter().removeObserver(this);
    // Stuck at 0 %: the only date is the start of play, and the first 4 s check at or after
    // 20 s from it asks for the reload.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first(), start);
    ASSERT_FALSE(reloads.isEmpty());
    EXPECT_EQ(reloads.first(), 20);
}

struct SeekCase
{
    const char *name;
    double requested;
    double expected;
};

TEST_F(PlayerLogicTest, SeeksAndTheSliderShareOneClampedTimeline)
{
    FakeMovieDecoder::Script script;
    script.startTime = 1.4;
    script.duration = script.end = 3.0;
    open(script);
    player->pause();
    const SeekCase cases[] = {
        {"before the start", -5, 1.4},
        {"beyond the end", 100, 3.4}, // start + duration - 1
        {"inside", 2.0, 2.0},
    };
    for (const SeekCase &c : cases) {
        fake->seeks.clear();
        player->setMoviePosition(c.requested);
        EXPECT_TRUE(player->isHUDUpdateDisabled()) << c.name; // labels frozen until the seek is done
        const int before = fake->seekCount;
        run(0.2);
        waitForSeeks(before + 1, [&] { return !player->isHUDUpdateDisabled(); });
        ASSERT_EQ(fake->seeks.size(), 1u) << c.name;
        EXPECT_NEAR(fake->seeks[0], c.expected, 1e-9) << c.name;
        EXPECT_FALSE(player->isHUDUpdateDisabled()) << c.name;
        EXPECT_FALSE(player->playing()) << c.name;
    }
    fake->seeks.clear();
    const int before = fake->seekCount;
    player->progressDidChange(0.5); // half-way through the time line that starts at 1.4
    run(0.2);
    waitForSeeks(before + 1, [&] { return !player->isHUDUpdateDisabled(); });
    ASSERT_EQ(fake->seeks.size(), 1u);
    EXPECT_NEAR(fake->seeks[0], 2.9, 1e-9);
}

// The screen leaving or the application going to the background while a seek is on its way
// pauses for good: the seek lands paused, with its labels live again, instead of playing on.
TEST_F(PlayerLogicTest, PauseWhileASeekIsPendingIsNotUndoneByIt)
{
    FakeMovieDecoder::Script script;
    script.end = script.duration = 30;
    open(script, {}, false);
    player->beginAppearanceTransition(true, false);
    player->endAppearanceTransition();
    run(0.5);
    ASSERT_TRUE(player->playing());
    player->setMoviePosition(10);
    player->beginAppearanceTransition(false, false);
    player->endAppearanceTransition();
    run(0.2);
    waitForSeeks(1, [&] { return !player->isHUDUpdateDisabled(); });
    run(0.5);
    EXPECT_FALSE(player->playing());
    EXPECT_NEAR(fake->seeks.at(0), 10.0, 1e-9);
}

// With no sound output running (no device, or another player holds it) nothing takes the sound
// off its queue; the sound the picture has left behind must not pile up while the source plays.
TEST_F(PlayerLogicTest, SoundThatNoOutputTakesDoesNotPileUp)
{
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    FakeMovieDecoder::Script script;
    script.audio = true;
    script.end = script.duration = 60;
    open(script);
    run(10);
    ASSERT_TRUE(player->playing());
    EXPECT_GE(player->moviePosition(), 9.0);
    // At most the 2 s the sound may trail the picture plus the buffer ahead of it (1 s).
    EXPECT_LE(player->queuedAudioFrames(), qsizetype((2.0 + 1.0) / script.frameDuration) + 5);
}

struct EndCase
{
    const char *name;
    bool network;
    double duration;
    bool skipsAhead;
};

TEST_F(PlayerLogicTest, OnlySourcesWithoutAnEndSkipAheadAtTheEnd)
{
    const EndCase cases[] = {
        {"file", false, 1.0, false},
        {"network file or finished playlist", true, 1.0, false},
        {"live stream", true, double(FLT_MAX), true},
        {"network source of unknown length", true, 0.0, true},
    };
    for (const EndCase &c : cases) {
        FakeMovieDecoder::Script script;
        script.network = c.network;
        script.duration = c.duration;
        script.end = 1.0;
        open(script);
        run(1.5);
        if (c.skipsAhead) {
            waitForSeeks(1, [&] { return !player->isHUDUpdateDisabled(); });
            run(0.5);
            ASSERT_FALSE(fake->seeks.empty()) << c.name;
            EXPECT_NEAR(fake->seeks[0], 0.96 + 10.0, 1e-6) << c.name;
            // The skip found the end again: the player waits under the loading tip.
            EXPECT_EQ(fake->seeks.size(), 1u) << c.name;
            EXPECT_FALSE(player->playing()) << c.name;
            EXPECT_FALSE(player->activityIndicatorView()->isHidden()) << c.name;
        } else {
            EXPECT_TRUE(fake->seeks.empty()) << c.name;
            EXPECT_FALSE(player->playing()) << c.name;
        }
        player.reset();
    }
}

// A live source that ends is skipped ahead once. When the skip brings pictures, it plays on (and
// may skip again at its next end); when it brings nothing, the player waits under the loading
// tip without spinning, and the stall watchdog, counting pictures shown, reloads it 20 to 24 s
// after the last one. One log line for each.
TEST_F(PlayerLogicTest, ALiveSourceThatEndsSkipsAheadOnceThenIsReloaded)
{
    ConfigAgent::getInstance().bufferTime4Reload = 0;
    PauseTimeMonitorAgent monitor;
    VqMovieViewController::setBufferActivityReporter([&](const QDateTime &date) { monitor.updateActionDate(date); });
    QList<double> reloads;
    QDateTime lastPicture;
    NotificationCenter::defaultCenter().addObserver(this, "Notification_RePlayForRefreshBtn_LiveVideo",
                                                    [&](const Notification &) { reloads << lastPicture.msecsTo(Clock::now()) / 1000.0; });
    FakeMovieDecoder::Script script;
    script.network = true;
    script.duration = double(FLT_MAX);
    script.end = 1.0;
    script.moreAfterSeek = 1.0; // the first skip brings a second of pictures
    open(script);
    player->setFramePresentedObserver([&](double position) {
        presented.append(position);
        lastPicture = Clock::now();
    });
    monitor.resetPlayerView(player);
    run(1.5);
    waitForSeeks(1, [&] { return player->playing(); });
    ASSERT_EQ(fake->seeks.size(), 1u);
    fake->setMoreAfterSeek(0); // a later skip finds the end at once
    run(1.5);
    waitForSeeks(2, [&] { return !player->isHUDUpdateDisabled(); });
    EXPECT_GE(presented.size(), 45); // the first second's 25 pictures and the skip's
    run(25);
    VqMovieViewController::setBufferActivityReporter({});
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(fake->seeks.size(), 2u); // and no more: nothing came after the second skip
    EXPECT_FALSE(player->playing());
    EXPECT_FALSE(player->activityIndicatorView()->isHidden());
    EXPECT_EQ(logLines.count("player: live source ended, skipping ahead"), 2);
    EXPECT_EQ(logLines.count("player: live source gave nothing after skipping ahead, waiting for its reload"), 1);
    ASSERT_FALSE(reloads.isEmpty());
    EXPECT_EQ(logLines.count("player: no new pictures for 20 s, reloading the live source"), reloads.size());
    EXPECT_GE(reloads.first(), 20.0);
    EXPECT_LE(reloads.first(), 24.5);
}

TEST_F(PlayerLogicTest, StopBeforeTheOpenCompletesPlaysNothingAndFailsNothing)
{
    FakeMovieDecoder::Script script;
    script.blockOpenUntilInterrupted = true;
    fake = std::make_shared<FakeMovieDecoder>(script);
    VqMovieViewController::setDecoderFactory([f = fake] { return f; });
    player = VqMovieViewController::initWithContentPath(QStringLiteral("http://127.0.0.1:9/live"), {}, QVariantMap());
    player->setDelegate(delegate);
    player->view();
    player->stop();
    ASSERT_TRUE(TestSupport::waitUntil([] { return MainQueue::pendingCount() > 0; }));
    MainQueue::runPending();
    run(0.5);
    EXPECT_EQ(delegate->failed, 0);
    EXPECT_EQ(delegate->prepared, 0);
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(player->isFinishPlay());
}

TEST_F(PlayerLogicTest, FailedOpenReportsToTheDelegateOnce)
{
    FakeMovieDecoder::Script script;
    script.failOpen = true;
    open(script);
    EXPECT_EQ(delegate->failed, 1);
    EXPECT_EQ(delegate->prepared, 0);
    EXPECT_TRUE(player->activityIndicatorView()->isHidden());
    player->play();
    EXPECT_FALSE(player->playing());
}

TEST_F(PlayerLogicTest, MemoryWarningWhilePlayingSwitchesBufferingOff)
{
    FakeMovieDecoder::Script script;
    script.end = script.duration = 30;
    open(script);
    run(0.3);
    player->didReceiveMemoryWarning();
    EXPECT_TRUE(player->playing());
    EXPECT_EQ(player->minBufferedDuration(), 0.0);
    EXPECT_EQ(player->maxBufferedDuration(), 0.0);
    EXPECT_TRUE(logLines.contains("didReceiveMemoryWarning, disable buffering and continue play"));
    run(1.0);
    EXPECT_FALSE(player->buffered());
    EXPECT_TRUE(player->playing());

    player->pause();
    player->didReceiveMemoryWarning();
    EXPECT_TRUE(logLines.contains("didReceiveMemoryWarning, remove frame and pause 2."));
}

TEST_F(PlayerLogicTest, ResumeHistoryKeepsTheFilePositionAcrossDisappearance)
{
    FakeMovieDecoder::Script script;
    script.end = script.duration = 30;
    open(script, {}, false);
    player->beginAppearanceTransition(true, false);
    player->endAppearanceTransition();
    run(1.0);
    const double position = player->moviePosition();
    player->beginAppearanceTransition(false, false);
    player->endAppearanceTransition();
    EXPECT_FALSE(player->playing());
    EXPECT_NEAR(player->gHistory().value(fake->path()).toDouble(), position, 1e-5);
    fake->seeks.clear();
    player->beginAppearanceTransition(true, false);
    player->endAppearanceTransition();
    waitForSeeks(1, [&] { return player->playing(); });
    run(0.3);
    ASSERT_EQ(fake->seeks.size(), 1u);
    EXPECT_NEAR(fake->seeks[0], position, 1e-5);
    EXPECT_TRUE(player->playing());
}

} // namespace
