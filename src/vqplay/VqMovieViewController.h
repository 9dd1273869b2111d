#pragma once

#include "AdBannerView.h"
#include "HttpTipView.h"
#include "MonitoredPlayer.h"
#include "NotificationCenter.h"
#include "UIGestureRecognizer.h"
#include "UITableView.h"
#include "RwAirplayView.h"
#include "RwMoviePlayerControllerDelegate.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UISlider.h"
#include "UIViewController.h"
#include "VqMovieGLView.h"
#include "VqBufferWindow.h"
#include "VqMovieDecoding.h"
#include "VqPlaybackState.h"

#include <QDateTime>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class HudView;
class SerialQueue;

// The application's own stream and file player: it opens one source (a network address or a
// file path) on a background queue, decodes on its own serial queue "VqMovie", shows the
// pictures from a display loop on the main queue, feeds the shared audio output from its audio
// queue and keeps a small window of decoded frames. One player per source; a stopped player
// never plays again.
//
// Its controls: a back button bar, a title bar and a bottom bar with the time labels, the slider
// and the button row; tap, double tap, pinch and pan gestures on the picture; a full-screen
// presentation in a black backdrop over the window; the shared banner in full screen. The
// user-activity and stall watchdogs watch it through MonitoredPlayer.
//
// Threads: every public method is for the main thread. The decoding queue and the audio render
// thread reach only the shared VqPlaybackState; they hold it, the decoder and the player weakly.
class VqMovieViewController : public UIViewController,
                              public MonitoredPlayer,
                              public UIGestureRecognizerDelegate,
                              public AdBannerViewDelegate,
                              public UITableViewDataSource,
                              public UITableViewDelegate
{
public:
    using Ptr = std::shared_ptr<VqMovieViewController>;
    using DecoderFactory = std::function<std::shared_ptr<VqMovieDecoding>()>;
    using DateReporter = std::function<void(const QDateTime &)>;

    // Activates the shared audio output, then makes a player whose open starts at once.
    // Without options the configuration's FFmpeg options (avoptionsDic) apply.
    static Ptr movieViewControllerWithContentPath(const QString &path, const QVariantMap &parameters,
                                                  const std::optional<QVariantMap> &avOptions);
    static Ptr movieViewControllerWithContentPath(const QString &path, const QVariantMap &parameters);
    // The same without activating the audio output.
    static Ptr initWithContentPath(const QString &path, const QVariantMap &parameters,
                                   const std::optional<QVariantMap> &avOptions = std::nullopt);
    ~VqMovieViewController() override;

    // Tests give the player a scripted decoder; an empty factory restores the real one.
    static void setDecoderFactory(DecoderFactory factory);
    // The watchdogs take these reports: the buffer moved (or is full), and the user acted.
    // The stall watchdog takes the buffer reports unless a test listens instead.
    static void setBufferActivityReporter(DateReporter reporter);

    std::shared_ptr<RwMoviePlayerControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<RwMoviePlayerControllerDelegate> &delegate) { m_delegate = delegate; }
    QString titleString() const { return m_titleString; }
    void setTitleString(const QString &title) { m_titleString = title; }
    QString sourceString() const { return m_sourceString; }
    void setSourceString(const QString &source) { m_sourceString = source; }
    QString videoTitleDesction() const { return m_videoTitleDesction; }

    // Playback control.
    void play();
    void pause();
    void stop();
    void setMoviePosition(double position);
    void restorePlay();
    void didReceiveMemoryWarning() override;

    // Read by the watchdogs.
    bool playing() const override { return m_state->playing; }
    bool isFinishPlay() const override { return m_state->interrupted; }
    bool interruptDecoder() const { return m_state->interrupted; }
    bool isLiveStream() const override { return m_isLiveStream; }
    bool isLocalVideo() const { return m_isLocalVideo; }
    bool isUserPauseActioning() const override { return m_isUserPauseActioning; }
    bool getHiddenHud() const override { return m_hiddenHUD; }

    // Shows or hides the bars (and, in full screen, the banner).
    void showHUD(bool show) override;
    void updatePlayButton();
    // The slider's value as a share of the source's time line.
    void progressDidChange(double value);
    // Tells the user-activity watchdog that the user acted now.
    void recordUserActionDate();

    // Full screen: the player's view in a black backdrop over the key window.
    void setFullscreen(bool fullscreen);
    void setFullscreen(bool fullscreen, bool animated);
    bool moviefullscreen() const { return m_moviefullscreen; }
    bool enablefullscreen() const { return m_enablefullscreen; }
    void setEnablefullscreen(bool enable) { m_enablefullscreen = enable; }
    void rotateMoviePlayerForOrientation(UIInterfaceOrientation orientation, bool animated,
                                         std::function<void()> completion);
    static double statusBarHeightInOrientation(UIInterfaceOrientation orientation);
    // The window lays its screens out as a turn after every change of its size, also one that
    // keeps its shape: in full screen the player then covers the window at the size it has.
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation) override;
    bool shouldAutorotate() override { return m_supportRotate; }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) override { return m_supportRotate; }
    bool supportRotate() const { return m_supportRotate; }

    // The banner (full screen only, by lottery) and the info table.
    void layoutAdView();
    void hiddenAds();
    void showInfoView(bool show, bool animated);
    bool infoMode() const { return m_infoMode; }
    RwAirplayView *airplayView() const { return m_airplayView; }
    void setAirplayView(RwAirplayView *view) { m_airplayView = view; }

    // Gestures, the banner's calls and the info table.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer *recognizer) override;
    void adViewDidReceiveAd(AdBannerView *banner) override;
    UIViewController *viewControllerForPresentingModalView() override;
    int numberOfSectionsInTableView(UITableView *tableView) override;
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;
    QString titleForHeaderInSection(UITableView *tableView, int section) override;
    void didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;

    // Button actions (touch up inside).
    void doneDidTouch();
    void playDidTouch();
    void rewindDidTouch();
    void forwardDidTouch();
    void lockRotateDidTouch();
    void refreshBtnDidTouch();
    void fullscreenDidTouch();
    void infoDidTouch();

    // Playback state, for the controls and for tests.
    QString path() const { return m_path; }
    QVariantMap parameters() const { return m_parameters; }
    std::shared_ptr<VqMovieDecoding> decoder() const { return m_decoder; }
    double moviePosition() const { return m_state->moviePosition; }
    double bufferedDuration() const { return m_state->bufferedDuration; }
    qsizetype queuedAudioFrames() const { return m_state->audioFrameCount(); }
    double minBufferedDuration() const { return m_window.minBufferedDuration; }
    double maxBufferedDuration() const { return m_window.maxBufferedDuration; }
    const VqBufferWindow &bufferWindow() const { return m_window; }
    bool buffered() const { return m_state->buffered; }
    bool decoding() const { return m_state->decoding; }
    quint64 tickCounter() const { return m_tickCounter; }
    qint64 randOfLoadingBannerAd() const { return m_randOfLoadingBannerAd; }
    QVariantMap gHistory() const { return m_gHistory; }
    bool isHUDUpdateDisabled() const { return m_disableUpdateHUD; }
    // Told the position of every picture shown, once, as it first shows: while the buffer fills
    // that is before its turn (tests follow the display loop with it).
    void setFramePresentedObserver(std::function<void(double position)> observer)
    {
        m_framePresented = std::move(observer);
    }

    // Views that the playback updates; whichever picture view exists is the frame view.
    UIView *movieBackgroundView() const { return m_movieBackgroundView; }
    HttpTipView1 *activityIndicatorView() const { return m_activityIndicatorView; }
    UIButton *bigPlayButton() const { return m_bigPlayButton; }
    UIView *donebtnHUD() const { return m_donebtnHUD; }
    UIView *topHUD() const { return m_topHUD; }
    UIView *bottomHUD() const { return m_bottomHUD; }
    UILabel *titleLable() const { return m_titleLable; }
    UILabel *souretitlesLabel() const { return m_souretitlesLabel; }
    UILabel *progressLabel() const { return m_progressLabel; }
    UILabel *leftLabel() const { return m_leftLabel; }
    UISlider *progressSlider() const { return m_progressSlider; }
    UIButton *playButton() const { return m_playButton; }
    UIButton *doneButton() const { return m_doneButton; }
    UIButton *lockRotateButton() const { return m_lockRotateButton; }
    UIButton *rewindButton() const { return m_rewindButton; }
    UIButton *forwardButton() const { return m_forwardButton; }
    UIButton *refreshButton() const { return m_refreshButton; }
    UIButton *fullscreenButton() const { return m_fullscreenButton; }
    UIButton *infoButton() const { return m_infoButton; }
    UITableView *tableView() const { return m_tableView; }
    AdBannerView *bannerAd() const { return m_bannerAd; }
    UITapGestureRecognizer *tapGestureRecognizer() const { return m_tapGestureRecognizer; }
    UITapGestureRecognizer *doubleTapGestureRecognizer() const { return m_doubleTapGestureRecognizer; }
    UIPinchGestureRecognizer *pinchGestureRecognizer() const { return m_pinchGestureRecognizer; }
    UIPanGestureRecognizer *panGestureRecognizer() const { return m_panGestureRecognizer; }
    UILabel *subtitlesLabel() const { return m_subtitlesLabel; }
    VqMovieGLView *glView() const { return m_glView; }
    UIImageView *imageView() const { return m_imageView; }
    UIView *frameView() const;

protected:
    explicit VqMovieViewController(const QString &path, const QVariantMap &parameters,
                                   const std::optional<QVariantMap> &avOptions);
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Picture view and gestures, once the decoder exists.
    virtual void setupPresentView();


private:
    void startOpen();
    void setMovieDecoder(std::shared_ptr<VqMovieDecoding> decoder, const std::optional<VqMovieError> &error);
    void openSucceeded(std::shared_ptr<VqMovieDecoding> decoder);
    void fillTopBarLabels();
    void handleDecoderMovieError(const VqMovieError &error);
    void prePareToPlay();
    bool isTabletOutOfWindow() const;
    bool isViewInWindow() const;
    void showPlaybackControls();
    void buildBars(double W, double H, bool tablet);
    void buildTopLabels(double W);
    void buildButtonRow(double W, double barHeight, bool tablet);
    // Centres the row in a bar of width W with the spacing of the player's shape (wider when
    // the player is wider than tall): at each size of the bar, so a bar narrowed and widened
    // again shows the row as a player started at that size does.
    void placeButtonRow(double W);
    void buildTimeLine(double W);
    UIButton *makeButton(const QRectF &frame, const UIImage &image, std::function<void()> action);
    void setupUserInteraction();
    void handlePinch();
    void handlePan();
    void enterFullscreen(bool animated);
    void leaveFullscreen(bool animated);
    void finishEnteringFullscreen(bool animated);
    static void removeBackdrop(UIView *backdrop);
    void statusBarOrientationWillChange(const Notification &notification);
    void placeBanner();
    void createTableView();

    void asyncDecodeFrames();
    void scheduleTick(double seconds);
    void tick();
    double tickCorrection();
    void skipPicturesTheSoundHasPassed();
    double presentFrame();
    double presentVideoFrame(const VqPlaybackState::VideoFrame &frame);
    void showUpcomingPicture(const VqPlaybackState::VideoFrame &frame);
    static void showFirstOf(const std::weak_ptr<VqMovieViewController> &player, const VqMovieFrameList &frames);
    void showPicture(const VqPlaybackState::VideoFrame &frame);
    void presentSubtitles();
    void updateHUD();
    void showTimes(double moviePosition);
    std::pair<qint64, qint64> wholeSeconds(double moviePosition) const;
    void reportPlaybackProgress();
    void reportBufferActivity();
    void liveSourceEnded();
    void showLoading();
    void freeBufferedFrames();
    // Play mode plays on only when no pause came in since the seek was asked for (pausesAtRequest).
    void updatePosition(double position, bool playMode, quint64 pausesAtRequest);
    void seek(double position, bool thenPlay);
    void seekLanded(bool playOn);
    // A file (or a network source with an end) played to its end, with nothing left to show.
    bool atEnd() const;
    void selectStream(bool audio, qint64 selected);
    void streamSelected(bool audio, qint64 taken, bool valid);
    double seekTarget(double position) const;
    void enableAudio(bool on);
    void updateResumeHistory();
    void applicationWillResignActive();
    void applicationWillBecomeActive();
    std::weak_ptr<VqMovieViewController> weakSelf();

    QString m_path;
    QVariantMap m_parameters;
    QVariantMap m_avOptions;
    std::shared_ptr<VqMovieDecoding> m_decoder;
    std::unique_ptr<SerialQueue> m_dispatchQueue;
    std::shared_ptr<VqPlaybackState> m_state = std::make_shared<VqPlaybackState>();
    VqBufferWindow m_window;
    bool m_opened = false;
    // Asked once at the open: the decoder's own queries wait for a running decoding pass, which
    // on a stalled stream waits for the network.
    bool m_isNetwork = false;
    QString m_decoderPath; // the resume history's key
    // The streams in use, as the decoder last reported them; the info table reads these, so it
    // never waits for a decoding pass.
    qint64 m_selectedAudioStream = -1;
    qint64 m_selectedSubtitleStream = -1;
    double m_duration = 0;
    double m_startTime = 0;
    bool m_isLiveStream = false;
    bool m_isLocalVideo = false;
    std::atomic<bool> m_isUserPauseActioning = false;
    std::atomic<bool> m_hiddenHUD = false;
    bool m_disableUpdateHUD = false;
    bool m_savedIdleTimer = false;
    quint64 m_tickCounter = 0;
    std::pair<qint64, qint64> m_timesShownFor{-1, -1}; // the whole seconds the time labels show
    // Every pause request, also one that finds playback already halted by a pending seek: the
    // seek must not start playing again after the screen left or the application went away.
    quint64 m_pauseRequests = 0;
    double m_tickCorrectionTime = 0;
    double m_tickCorrectionPosition = 0;
    quint64 m_tickTask = 0;
    // Frames played at the last report to the stall watchdog.
    quint64 m_framesAtLastReport = 0;
    bool m_stallClockStarted = false;
    // Frames played when a live source that ended was last skipped ahead; whether the end of the
    // skip, which brought nothing new, was told.
    std::optional<quint64> m_framesAtSkip;
    bool m_skipBroughtNothingTold = false;
    qint64 m_randOfLoadingBannerAd = 0;
    QVariantMap m_gHistory;
    QString m_videoTitleDesction;
    QString m_titleString, m_sourceString;
    std::weak_ptr<RwMoviePlayerControllerDelegate> m_delegate;
    std::function<void(double)> m_framePresented;
    std::weak_ptr<const VqVideoFrame> m_shownAhead; // shown while buffering, before its turn

    QPointer<UIView> m_movieBackgroundView;
    QPointer<HttpTipView1> m_activityIndicatorView;
    QPointer<UIButton> m_bigPlayButton;
    QPointer<UIView> m_donebtnHUD, m_topHUD, m_bottomHUD;
    QPointer<UILabel> m_titleLable, m_souretitlesLabel, m_progressLabel, m_leftLabel, m_subtitlesLabel;
    QPointer<UISlider> m_progressSlider;
    QPointer<UIButton> m_playButton, m_doneButton, m_lockRotateButton, m_rewindButton, m_forwardButton,
        m_refreshButton, m_fullscreenButton, m_infoButton;
    QPointer<UITableView> m_tableView;
    QPointer<AdBannerView> m_bannerAd;
    QPointer<RwAirplayView> m_airplayView;
    QPointer<UITapGestureRecognizer> m_tapGestureRecognizer, m_doubleTapGestureRecognizer;
    QPointer<UIPinchGestureRecognizer> m_pinchGestureRecognizer;
    QPointer<UIPanGestureRecognizer> m_panGestureRecognizer;
    bool m_infoMode = false;
    bool m_supportRotate = true;
    bool m_moviefullscreen = false;
    bool m_enablefullscreen = true;
    QPointer<VqMovieGLView> m_glView;
    QPointer<UIImageView> m_imageView;
};
