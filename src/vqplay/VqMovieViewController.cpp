#include "VqMovieViewController.h"

#include "Bundle.h"
#include "ConfigAgent.h"
#include "DispatchQueues.h"
#include "HttpTipView.h"
#include "Log.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "PauseTimeMonitorAgent.h"
#include "ProcessHeap.h"
#include "RateString.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UISlider.h"
#include "UIWindow.h"
#include "VqAudioManager.h"
#include "VqMovieDecoder.h"
#include "VqMovieGLView.h"
#include "VqPlayerTexts.h"
#include "VqVideoFrameRGB.h"


#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>

namespace {
VqMovieViewController::DecoderFactory &decoderFactory()
{
    static VqMovieViewController::DecoderFactory factory;
    return factory;
}
VqMovieViewController::DateReporter &bufferActivityReporter()
{
    static VqMovieViewController::DateReporter reporter;
    return reporter;
}

// The shared audio output plays one player at a time: the player whose block is installed.
// Another player switching its own sound off must not silence it. Main thread only.
const void *g_audioOwner = nullptr;

constexpr double kFirstTickDelay = 0.1;
constexpr double kSeekDelay = 0.1;
constexpr double kShortestTick = 0.01;
constexpr double kLiveSkipAhead = 10.0;
constexpr quint64 kHUDEveryTicks = 3;
constexpr quint64 kBufferReportEveryTicks = 20;

bool hasEnd(double duration)
{
    return duration < double(FLT_MAX);
}

void logException(const std::exception &exception)
{
    Log::line(QStringLiteral("get exception for play video :exception:%1").arg(QString::fromUtf8(exception.what())));
}
} // namespace

// ---- creation and the open

VqMovieViewController::Ptr VqMovieViewController::movieViewControllerWithContentPath(
    const QString &path, const QVariantMap &parameters, const std::optional<QVariantMap> &avOptions)
{
    VqAudioManager *audio = VqAudioManager::audioManager();
    audio->activateAudioSession();
    return initWithContentPath(path, parameters, avOptions);
}

VqMovieViewController::Ptr VqMovieViewController::movieViewControllerWithContentPath(const QString &path,
                                                                                     const QVariantMap &parameters)
{
    return movieViewControllerWithContentPath(path, parameters, std::nullopt);
}

VqMovieViewController::Ptr VqMovieViewController::initWithContentPath(const QString &path,
                                                                      const QVariantMap &parameters,
                                                                      const std::optional<QVariantMap> &avOptions)
{
    Ptr player(new VqMovieViewController(path, parameters, avOptions));
    player->startOpen();
    return player;
}

VqMovieViewController::VqMovieViewController(const QString &path, const QVariantMap &parameters,
                                             const std::optional<QVariantMap> &avOptions)
    : m_path(QString(path).replace(QStringLiteral("&amp;"), QStringLiteral("&"))),
      m_parameters(parameters),
      m_avOptions(avOptions ? *avOptions : ConfigAgent::getInstance().avoptionsDic)
{
    // The banner lottery's number, 0 to 9, from the draw that the rate strings use.
    m_randOfLoadingBannerAd = qint64(qBound(0, RateStringDraw::next(), 99) / 10);
}

void VqMovieViewController::setDecoderFactory(DecoderFactory factory) { decoderFactory() = std::move(factory); }
void VqMovieViewController::setBufferActivityReporter(DateReporter reporter) { bufferActivityReporter() = std::move(reporter); }

std::weak_ptr<VqMovieViewController> VqMovieViewController::weakSelf()
{
    return std::static_pointer_cast<VqMovieViewController>(shared_from_this());
}

// The open blocks until the source answers or the interrupt callback gives up, so it runs on the
// global queue. The work holds the player until its completion has run on the main queue.
void VqMovieViewController::startOpen()
{
    std::shared_ptr<VqMovieDecoding> decoder =
        decoderFactory() ? decoderFactory()() : std::make_shared<VqMovieDecoderAdapter>();
    std::weak_ptr<VqPlaybackState> state = m_state;
    decoder->setInterruptCallback([state] {
        const auto alive = state.lock();
        return !alive || alive->interrupted.load();
    });
    auto self = std::static_pointer_cast<VqMovieViewController>(shared_from_this());
    VqMovieGLView::prepare(); // meanwhile, on the main thread
    GlobalQueue::async([self = std::move(self), decoder, path = m_path, options = m_avOptions]() mutable {
        VqMovieError error;
        const bool opened = decoder->openFile(path, options, &error);
        MainQueue::post([self = std::move(self), decoder = std::move(decoder), opened, error] {
            self->setMovieDecoder(opened ? decoder : nullptr,
                                  opened ? std::nullopt : std::optional<VqMovieError>(error));
        });
    });
}

bool VqMovieViewController::isViewInWindow() const
{
    auto *self = const_cast<VqMovieViewController *>(this);
    return isViewLoaded() && qobject_cast<UIWindow *>(self->view()->window()) != nullptr;
}

bool VqMovieViewController::isTabletOutOfWindow() const
{
    return UIDevice::userInterfaceIdiom() == UIDevice::Idiom::Pad && !isViewInWindow();
}

void VqMovieViewController::setMovieDecoder(std::shared_ptr<VqMovieDecoding> decoder,
                                            const std::optional<VqMovieError> &error)
{
    if (!decoder || error) {
        const VqMovieError failure = error.value_or(VqMovieError{});
        Log::line(QStringLiteral("player: open failed (%1 %2)").arg(failure.code).arg(failure.localizedDescription));
        if (isTabletOutOfWindow())
            return;
        if (m_activityIndicatorView)
            m_activityIndicatorView->hideUsingAnimation(true);
        if (!m_state->interrupted)
            handleDecoderMovieError(failure);
        return;
    }
    try {
        openSucceeded(std::move(decoder));
    } catch (const std::exception &exception) {
        logException(exception);
        return;
    }
    fillTopBarLabels();
}

void VqMovieViewController::openSucceeded(std::shared_ptr<VqMovieDecoding> decoder)
{
    m_decoder = std::move(decoder);
    m_dispatchQueue = std::make_unique<SerialQueue>(QStringLiteral("VqMovie"));
    m_state->validVideo = m_decoder->validVideo();
    m_state->validAudio = m_decoder->validAudio();
    m_state->validSubtitles = m_decoder->validSubtitles();
    m_state->hasSubtitleQueue = m_decoder->subtitleStreamsCount() > 0;
    m_isNetwork = m_decoder->isNetwork();
    m_decoderPath = m_decoder->path();
    m_selectedAudioStream = m_decoder->selectedAudioStream();
    m_selectedSubtitleStream = m_decoder->selectedSubtitleStream();
    m_isLocalVideo = !m_isNetwork;
    m_isLiveStream = m_isNetwork;
    m_duration = m_decoder->duration();
    m_startTime = m_decoder->startTime();

    const QVariantMap info = m_decoder->info();
    m_window = VqBufferWindow::initial(m_isNetwork, m_state->validVideo);
    m_window.applyResolution(info.value(QStringLiteral("video")).toList());

    const QVariantMap metadata = info.value(QStringLiteral("metadata")).toMap();
    const QVariant title = metadata.contains(QStringLiteral("Title")) ? metadata.value(QStringLiteral("Title"))
                                                                       : metadata.value(QStringLiteral("title"));
    const QVariant artist = metadata.contains(QStringLiteral("Artist")) ? metadata.value(QStringLiteral("Artist"))
                                                                         : metadata.value(QStringLiteral("artist"));
    m_videoTitleDesction.clear();
    if (title.isValid())
        m_videoTitleDesction += title.toString() + QStringLiteral("    ");
    if (artist.isValid())
        m_videoTitleDesction += artist.toString();

    if (const std::optional<bool> disable = m_window.applyParameters(m_parameters))
        m_decoder->setDisableDeinterlacing(*disable);
    m_state->maxBufferedDuration = m_window.maxBufferedDuration;
    m_opened = true;

    if (!isViewLoaded())
        return; // loading the view sets up the picture; its appearance starts playback
    setupPresentView();
    showPlaybackControls();
    if (m_activityIndicatorView)
        m_activityIndicatorView->hideUsingAnimation(true);
    updateHUD(); // the file's length shows from the first picture on
    if (!isTabletOutOfWindow())
        restorePlay();
    prePareToPlay();
}

void VqMovieViewController::fillTopBarLabels()
{
    const ConfigAgent &config = ConfigAgent::getInstance();
    const bool noSource = m_sourceString.isEmpty();
    if (m_titleLable && (noSource || !config.isShowResoureinPlayer)) {
        QRectF frame = m_titleLable->frame();
        frame.moveTop(32);
        m_titleLable->setFrame(frame);
    }
    if (m_titleLable && config.isShowTitleinPlayer)
        m_titleLable->setText(m_titleString);
    if (m_souretitlesLabel && config.isShowResoureinPlayer)
        m_souretitlesLabel->setText(noSource ? QString()
                                             : Bundle::localizedString(QStringLiteral("SourePrefix")) + m_sourceString);
}

// The error is not shown: the screen that made the player tries its next stream.
void VqMovieViewController::handleDecoderMovieError(const VqMovieError &)
{
    const auto delegate = m_delegate.lock();
    if (delegate && delegate->answersMoviePlayFail())
        delegate->moviePlayFail();
}

void VqMovieViewController::prePareToPlay()
{
    const auto delegate = m_delegate.lock();
    if (delegate && delegate->answersMoviePreparedToPlay())
        delegate->moviePreparedToPlay();
}

// ---- views

void VqMovieViewController::showPlaybackControls()
{
    for (UIView *view : {m_bottomHUD.data(), static_cast<UIView *>(m_progressLabel.data()),
                         static_cast<UIView *>(m_progressSlider.data()), static_cast<UIView *>(m_leftLabel.data())})
        if (view)
            view->setHidden(false);
}

UIView *VqMovieViewController::frameView() const
{
    if (m_glView)
        return m_glView;
    return m_imageView;
}

void VqMovieViewController::setupPresentView()
{
    if (!m_decoder || frameView())
        return;
    UIView *root = view();
    if (m_state->validVideo)
        m_glView = VqMovieGLView::create(root->bounds(), m_decoder);
    UIView *picture = m_glView;
    if (!m_glView) {
        m_decoder->setupVideoFrameFormat(VqMovieDecoder::FrameFormatRGB);
        m_imageView = new UIImageView(root->bounds());
        m_imageView->setBackgroundColor(Qt::black);
        picture = m_imageView;
    }
    if (m_glView)
        m_glView->setContentMode(UIViewContentMode::ScaleAspectFit);
    else
        m_imageView->setContentMode(UIViewContentMode::ScaleAspectFit);
    picture->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin |
                                 UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->insertSubview(picture, 0);
    setupUserInteraction();
    if (!m_state->validVideo && m_imageView) {
        m_imageView->setImage(UIImage::imageNamed(QStringLiteral("vqplay.bundle/music_icon.png")));
        m_imageView->setContentMode(UIViewContentMode::Center);
    }
    root->setBackgroundColor(QColor());

    if (hasEnd(m_duration)) {
        if (m_progressSlider)
            m_progressSlider->addTarget([this](UIControl *) { progressDidChange(m_progressSlider->value()); },
                                        UIControlEventValueChanged);
    } else if (m_leftLabel) {
        m_leftLabel->setText(QStringLiteral("∞"));
        m_leftLabel->setFont(UIFont::systemFontOfSize(14));
        QRectF left = m_leftLabel->frame();
        m_leftLabel->setFrame(QRectF(left.x() + 40, left.y(), left.width() - 40, left.height()));
        if (m_progressSlider) {
            QRectF slider = m_progressSlider->frame();
            slider.setWidth(slider.width() + 40);
            m_progressSlider->setFrame(slider);
        }
    }

    if (m_decoder->subtitleStreamsCount() > 0) {
        const QRectF bounds = root->bounds();
        m_subtitlesLabel = new UILabel(QRectF(0, bounds.height(), bounds.width(), 0));
        m_subtitlesLabel->setNumberOfLines(0);
        m_subtitlesLabel->setTextAlignment(NSTextAlignment::Center);
        m_subtitlesLabel->setTextColor(Qt::white);
        m_subtitlesLabel->setFont(UIFont::systemFontOfSize(16));
        m_subtitlesLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_subtitlesLabel->setHidden(true);
        root->addSubview(m_subtitlesLabel);
    }
}

// ---- playback control

void VqMovieViewController::play()
{
    m_isUserPauseActioning = false;
    if (playing() || !m_decoder || (!m_state->validVideo && !m_state->validAudio) || m_state->interrupted)
        return;
    m_state->playing = true;
    m_state->interrupted = false;
    m_disableUpdateHUD = false;
    m_tickCorrectionTime = 0;
    m_tickCounter = 0;
    m_window.tickCounterFromlastBufferTip = 0;
    // A live source that never shows a picture would never give the watchdog a date: its stall
    // clock starts at the first play. Later plays (a skip ahead, a resume) do not restart it, so
    // a source that keeps failing to show anything is still reloaded.
    if (m_isLiveStream && !m_stallClockStarted) {
        m_stallClockStarted = true;
        reportBufferActivity();
    }
    asyncDecodeFrames();
    updatePlayButton();
    scheduleTick(kFirstTickDelay);
    if (m_state->validAudio)
        enableAudio(true);
}

void VqMovieViewController::pause()
{
    ++m_pauseRequests;
    if (!playing())
        return;
    m_state->playing = false;
    enableAudio(false);
    updatePlayButton();
}

void VqMovieViewController::stop()
{
    m_state->interrupted = true;
    pause();
    m_state->buffered = false;
}

void VqMovieViewController::enableAudio(bool on)
{
    VqAudioManager *audio = VqAudioManager::audioManager();
    if (on && m_state->validAudio) {
        std::weak_ptr<VqPlaybackState> weakState = m_state;
        audio->setOutputBlock([weakState](float *data, quint32 numFrames, quint32 numChannels) {
            if (const auto state = weakState.lock())
                state->audioCallbackFillData(data, numFrames, numChannels);
            else
                std::fill(data, data + size_t(numFrames) * numChannels, 0.0f);
        });
        g_audioOwner = this;
        audio->play();
    } else if (g_audioOwner == this || g_audioOwner == nullptr) {
        g_audioOwner = nullptr;
        audio->setOutputBlock({});
        audio->pause();
    }
    if (!on) // the block is no longer called: what it last played says nothing about the sound now
        m_state->audioClock.reset();
}

// ---- decoding

void VqMovieViewController::asyncDecodeFrames()
{
    if (m_state->decoding.exchange(true))
        return;
    const double batch = m_isNetwork ? 0.0 : double(0.1f);
    std::weak_ptr<VqPlaybackState> weakState = m_state;
    std::weak_ptr<VqMovieDecoding> weakDecoder = m_decoder;
    m_dispatchQueue->async([weakState, weakDecoder, weak = weakSelf(), batch] {
        if (const auto state = weakState.lock(); state && state->playing) {
            // With no picture queued (a start, a seek, a stall) the first one is handed over
            // alone and shown at once, without waiting for the display loop's next turn.
            bool firstAlone = state->validVideo && state->videoFrameCount() == 0;
            bool goOn = true;
            while (goOn) {
                const auto decoder = weakDecoder.lock();
                if (!decoder || !(state->validVideo || state->validAudio))
                    break;
                const std::optional<VqMovieFrameList> frames = decoder->decodeFrames(firstAlone ? 0.0 : batch);
                goOn = frames && !frames->isEmpty() && state->addFrames(*frames);
                if (firstAlone && frames)
                    showFirstOf(weak, *frames);
                firstAlone = false;
            }
        }
        if (const auto state = weakState.lock())
            state->decoding = false;
    });
}

// Decoding queue: has the main queue show the batch's first picture, if it is still the next
// one to play when the main queue comes to it.
void VqMovieViewController::showFirstOf(const std::weak_ptr<VqMovieViewController> &player,
                                        const VqMovieFrameList &frames)
{
    for (const VqMovieFramePtr &frame : frames) {
        if (frame->type() != VqMovieFrame::Video)
            continue;
        MainQueue::post([player, picture = std::weak_ptr(std::static_pointer_cast<const VqVideoFrame>(frame))] {
            const auto self = player.lock();
            if (const auto shown = picture.lock(); self && shown)
                self->showUpcomingPicture(shown);
        });
        return;
    }
}

// ---- the display loop

void VqMovieViewController::scheduleTick(double seconds)
{
    // One loop per player: a play shortly after a pause must not leave two loops running.
    MainQueue::cancel(m_tickTask);
    m_tickTask = MainQueue::postAfter(seconds, [weak = weakSelf()] {
        if (const auto self = weak.lock())
            self->tick();
    });
}

void VqMovieViewController::tick()
{
    VqPlaybackState &state = *m_state;
    if (state.buffered && (state.bufferedDuration > m_window.minBufferedDuration || m_decoder->isEOF())) {
        m_tickCorrectionTime = 0;
        state.buffered = false;
        if (m_activityIndicatorView)
            m_activityIndicatorView->hideUsingAnimation(true);
    }
    double interval = 0;
    if (state.buffered)
        showUpcomingPicture(state.nextVideoFrame());
    else
        interval = presentFrame();

    if (state.playing) {
        const qsizetype leftFrames = (state.validVideo ? state.videoFrameCount() : 0) +
                                     (state.validAudio ? state.audioFrameCount() : 0);
        if (leftFrames > 0) {
            if (state.bufferedDuration <= m_window.minBufferedDuration)
                asyncDecodeFrames();
        } else if (m_decoder->isEOF()) {
            pause();
            // The controls come back, as on every pause: Back and Play are there to be tapped,
            // also where the watchdog had hidden them.
            showHUD(true);
            // Only a source without an end goes on. A network file or a finished playlist ends
            // like a local file.
            if (m_isNetwork && (!hasEnd(m_duration) || m_duration < 0.1))
                liveSourceEnded();
            updateHUD();
            return;
        } else {
            if (m_window.minBufferedDuration > 0 && !state.buffered) {
                showLoading();
                m_window.enterBuffering(m_tickCounter);
                state.maxBufferedDuration = m_window.maxBufferedDuration;
            }
            asyncDecodeFrames();
        }
        const double next = interval + tickCorrection();
        scheduleTick(next < kShortestTick ? kShortestTick : next);
    }
    // Every few ticks, and whenever the picture has entered another second: at a few pictures a
    // second the counter would otherwise trail the picture by seconds.
    if (m_tickCounter++ % kHUDEveryTicks == 0)
        updateHUD();
    else if (!m_disableUpdateHUD && wholeSeconds(state.moviePosition) != m_timesShownFor)
        showTimes(state.moviePosition);
}

// A live source that ends is skipped ahead and played on, once: the skip is tried again only
// after it brought new frames. A skip that brought nothing leaves the source paused under the
// loading tip, and the stall watchdog, which counts frames played, reloads it.
void VqMovieViewController::liveSourceEnded()
{
    showLoading();
    const quint64 played = m_state->framesPlayed;
    if (m_framesAtSkip != played) {
        m_framesAtSkip = played;
        m_skipBroughtNothingTold = false;
        Log::line(QStringLiteral("player: live source ended, skipping ahead"));
        seek(m_state->moviePosition + kLiveSkipAhead, true);
        return;
    }
    if (!m_skipBroughtNothingTold) {
        m_skipBroughtNothingTold = true;
        Log::line(QStringLiteral("player: live source gave nothing after skipping ahead, waiting for its reload"));
    }
}

// The buffering state: the loading tip over the picture, and silence, until frames come.
void VqMovieViewController::showLoading()
{
    m_state->buffered = true;
    if (m_activityIndicatorView)
        m_activityIndicatorView->showUsingAnimation(true);
}

// Keeps the loop in step with its clock: where sound plays, the sound the device is playing
// (the picture waits for it or hurries after it); otherwise the wall clock, pictures shown
// minus time passed since the reference, up to a second either way, a larger drift starting a
// new reference. Sound more than the sync limit away is being dropped or held back by the
// audio fill: the wall clock paces the picture until the two meet again.
double VqMovieViewController::tickCorrection()
{
    if (m_state->buffered)
        return 0;
    if (const std::optional<double> heard = m_state->audioClock.position(std::chrono::steady_clock::now())) {
        const double ahead = m_state->moviePosition - *heard;
        if (std::abs(ahead) <= VqPlaybackState::kAudioSyncLimit) {
            m_tickCorrectionTime = 0; // the wall clock starts afresh whenever it takes over
            return ahead;
        }
    }
    const double now = Clock::secondsSince1970();
    if (m_tickCorrectionTime == 0) {
        m_tickCorrectionTime = now;
        m_tickCorrectionPosition = m_state->moviePosition;
        return 0;
    }
    const double correction =
        (m_state->moviePosition - m_tickCorrectionPosition) - (now - m_tickCorrectionTime);
    if (correction > 1.0 || correction < -1.0) {
        m_tickCorrectionTime = 0;
        return 0;
    }
    return correction;
}

// Pictures whose time passed while the display loop was held up (a busy machine, a slow
// drawing) are passed over rather than shown late one after another, so the picture is back
// with the sound at once. The last queued picture always stays.
void VqMovieViewController::skipPicturesTheSoundHasPassed()
{
    const std::optional<double> heard = m_state->audioClock.position(std::chrono::steady_clock::now());
    if (!heard || std::abs(m_state->moviePosition - *heard) > VqPlaybackState::kAudioSyncLimit)
        return;
    while (m_state->videoFrameCount() > 1) {
        const VqPlaybackState::VideoFrame next = m_state->nextVideoFrame();
        if (!next || next->position + next->duration > *heard)
            return;
        m_state->takeVideoFrame();
    }
}

double VqMovieViewController::presentFrame()
{
    double interval = 0;
    if (m_state->validVideo) {
        skipPicturesTheSoundHasPassed();
        if (const auto frame = m_state->takeVideoFrame())
            interval = presentVideoFrame(frame);
    } else if (m_state->validAudio) {
        if (const auto artwork = m_state->takeArtworkFrame(); artwork && m_imageView) {
            m_imageView->setImage(UIImage(artwork->asImage()));
            m_imageView->setContentMode(UIViewContentMode::ScaleAspectFit);
        }
    }
    if (m_state->validSubtitles)
        presentSubtitles();
    return interval;
}

double VqMovieViewController::presentVideoFrame(const VqPlaybackState::VideoFrame &frame)
{
    if (m_shownAhead.lock() != frame)
        showPicture(frame);
    m_shownAhead.reset();
    m_state->moviePosition = frame->position;
    return frame->duration;
}

// The picture that playback will go on with is shown as soon as it is decoded, rather than at
// the display loop's next turn or, while the buffer fills, once the buffer is full. The clock
// stays where it is until the picture's turn comes, and then it is not drawn again. Nothing is
// shown if the picture is no longer the next one.
void VqMovieViewController::showUpcomingPicture(const VqPlaybackState::VideoFrame &frame)
{
    if (!m_state->validVideo || !frame || frame != m_state->nextVideoFrame() || m_shownAhead.lock() == frame)
        return;
    m_shownAhead = frame;
    showPicture(frame);
}

void VqMovieViewController::showPicture(const VqPlaybackState::VideoFrame &frame)
{
    if (m_glView) {
        m_glView->render(frame);
    } else if (m_imageView && frame->format() == VqVideoFrame::RGB) {
        m_imageView->setImage(UIImage(static_cast<const VqVideoFrameRGB &>(*frame).asImage()));
    }
    if (m_framePresented)
        m_framePresented(frame->position);
}

void VqMovieViewController::presentSubtitles()
{
    try {
        std::vector<VqPlaybackState::SubtitleFrame> actual, outdated;
        if (!m_state->subtitleForPosition(m_state->moviePosition, actual, outdated))
            return;
        m_state->removeSubtitles(outdated);
        if (!m_subtitlesLabel)
            return;
        if (actual.empty()) {
            m_subtitlesLabel->setText(QString());
            m_subtitlesLabel->setHidden(true);
            return;
        }
        QStringList texts;
        for (auto it = actual.rbegin(); it != actual.rend(); ++it)
            texts.append((*it)->text);
        const QString text = texts.join(QLatin1Char('\n'));
        if (text == m_subtitlesLabel->text())
            return;
        const QRectF bounds = view()->bounds();
        const QSizeF size = UIFont::sizeOfText(text, m_subtitlesLabel->font(), bounds.width(), 0);
        const double height = std::min(size.height(), bounds.height() / 2);
        m_subtitlesLabel->setText(text);
        m_subtitlesLabel->setFrame(QRectF(0, bounds.height() - height - 10, bounds.width(), height));
        m_subtitlesLabel->setHidden(false);
    } catch (const std::exception &exception) {
        logException(exception);
    }
}

void VqMovieViewController::updateHUD()
{
    if (m_disableUpdateHUD || !m_decoder)
        return;
    showTimes(m_state->moviePosition);
    if (m_activityIndicatorView)
        m_activityIndicatorView->updateTipString(VqPlayerTexts::loadingTipText(
            m_state->buffered, m_state->bufferedDuration, m_window.minBufferedDuration));
    if (m_tickCounter % kBufferReportEveryTicks == 0)
        reportPlaybackProgress();
}

// The whole seconds that the labels show for a position: elapsed and remaining, which turn at
// different moments when the length is not a whole number of seconds.
std::pair<qint64, qint64> VqMovieViewController::wholeSeconds(double moviePosition) const
{
    const double elapsed = moviePosition - m_startTime;
    const double remaining = hasEnd(m_duration) ? m_duration - elapsed : 0;
    return {qint64(std::floor(elapsed)), qint64(std::floor(remaining))};
}

// The handle and the time labels at a position of the source's time line.
void VqMovieViewController::showTimes(double moviePosition)
{
    m_timesShownFor = wholeSeconds(moviePosition);
    const double position = moviePosition - m_startTime;
    if (m_progressSlider && !m_progressSlider->isTracking() && m_duration > 0)
        m_progressSlider->setValue(position / m_duration);
    if (m_progressLabel)
        m_progressLabel->setText(VqPlayerTexts::formatTime(position, false));
    if (m_leftLabel && hasEnd(m_duration))
        m_leftLabel->setText(VqPlayerTexts::formatTime(m_duration - position, true));
}

// The stall watchdog reloads a live stream that stands still: feed it while frames are played.
// A buffer that fills and a position that a skip moves show nothing to the user, so they do not
// count.
void VqMovieViewController::reportPlaybackProgress()
{
    const quint64 played = m_state->framesPlayed;
    if (played != m_framesAtLastReport)
        reportBufferActivity();
    m_framesAtLastReport = played;
}

void VqMovieViewController::reportBufferActivity()
{
    if (bufferActivityReporter())
        bufferActivityReporter()(Clock::now());
    else
        PauseTimeMonitorAgent::getInstance().updateActionDate(Clock::now());
}

// ---- seeking

void VqMovieViewController::progressDidChange(double value)
{
    recordUserActionDate();
    setMoviePosition(m_startTime + value * m_duration);
}

void VqMovieViewController::setMoviePosition(double position)
{
    seek(position, playing());
}

// The handle and the times go to the target at once and stay there until its picture is shown;
// the display loop stops, so no picture from before the seek is shown meanwhile.
void VqMovieViewController::seek(double position, bool thenPlay)
{
    if (!m_decoder)
        return;
    m_state->playing = false;
    MainQueue::cancel(m_tickTask);
    enableAudio(false);
    showTimes(seekTarget(position));
    m_disableUpdateHUD = true;
    MainQueue::postAfter(kSeekDelay, [weak = weakSelf(), position, thenPlay, pauses = m_pauseRequests] {
        if (const auto self = weak.lock())
            self->updatePosition(position, thenPlay, pauses);
    });
}

// Positions live on the source's time line, which starts at startTime; the last second is the
// furthest a seek goes, so there is always something left to show. A source whose length is
// unknown (below 0.1 s) has no last second.
double VqMovieViewController::seekTarget(double position) const
{
    if (m_duration >= 0.1)
        position = std::min(position, m_startTime + m_duration - 1.0);
    return std::max(m_startTime, position);
}

bool VqMovieViewController::atEnd() const
{
    return m_decoder && hasEnd(m_duration) && m_duration >= 0.1 && m_decoder->isEOF()
        && m_state->videoFrameCount() == 0 && m_state->audioFrameCount() == 0;
}

void VqMovieViewController::freeBufferedFrames()
{
    m_state->freeBufferedFrames();
}

// The queues are emptied on the decoding queue, between passes: a pass that was decoding when
// the seek came cannot add frames from before it afterwards. The target's first frames are
// decoded there too, so its picture shows at once, playing or paused.
void VqMovieViewController::updatePosition(double position, bool playMode, quint64 pausesAtRequest)
{
    if (!m_decoder || !m_dispatchQueue)
        return;
    const double target = seekTarget(position);
    std::weak_ptr<VqMovieDecoding> weakDecoder = m_decoder;
    std::weak_ptr<VqPlaybackState> weakState = m_state;
    m_dispatchQueue->async([weakDecoder, weakState, weak = weakSelf(), target, playMode, pausesAtRequest] {
        const auto decoder = weakDecoder.lock();
        const auto state = weakState.lock();
        if (!decoder || !state)
            return;
        state->emptyQueues();
        decoder->setPosition(target);
        if (const auto frames = decoder->decodeFrames(0); frames && !frames->isEmpty())
            state->addFrames(*frames);
        MainQueue::post([weak, playMode, pausesAtRequest] {
            if (const auto self = weak.lock())
                self->seekLanded(playMode && self->m_pauseRequests == pausesAtRequest);
        });
    });
}

// The position is the landed picture's (the decoder's for a source without pictures); it shows
// now, and playback goes on from it.
void VqMovieViewController::seekLanded(bool playOn)
{
    if (!m_decoder)
        return;
    const VqPlaybackState::VideoFrame landed = m_state->validVideo ? m_state->nextVideoFrame() : nullptr;
    m_state->moviePosition = landed ? landed->position : m_decoder->position();
    m_disableUpdateHUD = false;
    if (landed)
        showUpcomingPicture(landed);
    if (m_state->validSubtitles)
        presentSubtitles();
    updateHUD();
    if (playOn)
        play();
}

// ---- resume history, appearance, memory

void VqMovieViewController::restorePlay()
{
    if (!m_decoder)
        return;
    const QVariant saved = m_gHistory.value(m_decoderPath);
    if (saved.isValid())
        updatePosition(saved.toDouble(), true, m_pauseRequests);
    else
        play();
}

void VqMovieViewController::updateResumeHistory()
{
    if (!m_decoder)
        return;
    const QString &key = m_decoderPath;
    if (m_state->moviePosition == 0 || m_decoder->isEOF())
        m_gHistory.remove(key);
    else if (!m_isNetwork)
        m_gHistory.insert(key, float(m_state->moviePosition));
}

void VqMovieViewController::viewDidAppear(bool)
{
    m_savedIdleTimer = UIApplication::sharedApplication().isIdleTimerDisabled();
    // Embedded, the player has no way back of its own and no title: its screen shows both.
    if (m_enablefullscreen) {
        m_donebtnHUD->setHidden(!m_moviefullscreen);
        m_topHUD->setHidden(!m_moviefullscreen);
    }
    showHUD(true);
    if (m_decoder)
        restorePlay();
    else if (m_activityIndicatorView)
        m_activityIndicatorView->showUsingAnimation(true);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, UIApplicationNotification::WillResignActive,
                       [this](const Notification &) { applicationWillResignActive(); });
    center.addObserver(this, UIApplicationNotification::DidBecomeActive,
                       [this](const Notification &) { applicationWillBecomeActive(); });
}

void VqMovieViewController::viewWillDisappear(bool)
{
    NotificationCenter::defaultCenter().removeObserver(this);
    updateResumeHistory();
    UIApplication::sharedApplication().setIdleTimerDisabled(m_savedIdleTimer);
    if (m_activityIndicatorView)
        m_activityIndicatorView->hideUsingAnimation(true);
    pause();
}

void VqMovieViewController::applicationWillResignActive()
{
    showHUD(true);
    pause();
}

void VqMovieViewController::applicationWillBecomeActive()
{
    showHUD(true);
    play();
}

void VqMovieViewController::didReceiveMemoryWarning()
{
    if (playing()) {
        pause();
        freeBufferedFrames();
        if (m_window.maxBufferedDuration > 0) {
            m_window.minBufferedDuration = m_window.maxBufferedDuration = 0;
            m_state->maxBufferedDuration = 0;
            play();
            Log::line(QStringLiteral("didReceiveMemoryWarning, disable buffering and continue play"));
        } else {
            Log::line(QStringLiteral("didReceiveMemoryWarning, remove frame and pause 1."));
            freeBufferedFrames();
            m_state->clearVideoFrames();
        }
    } else {
        Log::line(QStringLiteral("didReceiveMemoryWarning, remove frame and pause 2."));
        pause();
        freeBufferedFrames();
        m_state->clearVideoFrames();
    }
}

// ---- teardown

VqMovieViewController::~VqMovieViewController()
{
    stop();
    MainQueue::cancel(m_tickTask);
    NotificationCenter::defaultCenter().removeObserver(this);
    // The queue finishes what it holds: passes end at once now that the player does not play,
    // and a blocking read gives up through the interrupt callback.
    m_dispatchQueue.reset();
    m_state->freeBufferedFrames();
    m_state->clearVideoFrames();
    m_decoder.reset();
    // The banner is shared by every player and lives for the run: it must not go with our view.
    if (m_bannerAd) {
        if (m_bannerAd->delegate() == this)
            m_bannerAd->setDelegate(nullptr);
        m_bannerAd->removeFromSuperview();
    }
    // The views go with the root view, which the base class releases.
    if (m_movieBackgroundView) {
        m_movieBackgroundView->removeFromSuperview();
        m_movieBackgroundView->deleteLater();
    }
    // What this player's threads freed goes back to the system, not only to the allocator.
    ProcessHeap::releaseFreePagesSoon();
}
