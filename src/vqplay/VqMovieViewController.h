#pragma once

#include "HttpTipView.h"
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

class SerialQueue;

// The application's own stream and file player: it opens one source (a network address or a
// file path) on a background queue, decodes on its own serial queue "VqMovie", shows the
// pictures from a display loop on the main queue, feeds the shared audio output from its audio
// queue and keeps a small window of decoded frames. One player per source; a stopped player
// never plays again.
//
// Threads: every public method is for the main thread. The decoding queue and the audio render
// thread reach only the shared VqPlaybackState; they hold it, the decoder and the player weakly.
class VqMovieViewController : public UIViewController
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
    static void setBufferActivityReporter(DateReporter reporter);
    static void setUserActionReporter(DateReporter reporter);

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

    // Read by the watchdogs (any thread).
    bool playing() const { return m_state->playing; }
    bool isFinishPlay() const { return m_state->interrupted; }
    bool interruptDecoder() const { return m_state->interrupted; }
    bool isLiveStream() const { return m_isLiveStream; }
    bool isLocalVideo() const { return m_isLocalVideo; }
    bool isUserPauseActioning() const { return m_isUserPauseActioning; }
    bool getHiddenHud() const { return m_hiddenHUD; }

    // The controls: shows or hides the bars (the full set of controls builds on this).
    void showHUD(bool show);
    void updatePlayButton();
    // The slider's value as a share of the source's time line.
    void progressDidChange(double value);
    // Records a user action for the user-activity watchdog.
    void recordUserActionDate();

    // Playback state, for the controls and for tests.
    QString path() const { return m_path; }
    QVariantMap parameters() const { return m_parameters; }
    std::shared_ptr<VqMovieDecoding> decoder() const { return m_decoder; }
    double moviePosition() const { return m_state->moviePosition; }
    double bufferedDuration() const { return m_state->bufferedDuration; }
    double minBufferedDuration() const { return m_window.minBufferedDuration; }
    double maxBufferedDuration() const { return m_window.maxBufferedDuration; }
    const VqBufferWindow &bufferWindow() const { return m_window; }
    bool buffered() const { return m_state->buffered; }
    bool decoding() const { return m_state->decoding; }
    quint64 tickCounter() const { return m_tickCounter; }
    qint64 randOfLoadingBannerAd() const { return m_randOfLoadingBannerAd; }
    QVariantMap gHistory() const { return m_gHistory; }
    bool isHUDUpdateDisabled() const { return m_disableUpdateHUD; }
    // Told the position of every picture shown (tests follow the display loop with it).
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
    // Where the full set of controls hooks in: after the player's own views are built.
    virtual void buildControls() {}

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

    void asyncDecodeFrames();
    void decodeFramesAfterSeek();
    void scheduleTick(double seconds);
    void tick();
    double tickCorrection();
    double presentFrame();
    double presentVideoFrame(const VqPlaybackState::VideoFrame &frame);
    void presentSubtitles();
    void updateHUD();
    void reportBufferRate();
    void freeBufferedFrames();
    void updatePosition(double position, bool playMode);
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
    // Asked once at the open: the decoder's own queries wait for a running decoding pass.
    bool m_isNetwork = false;
    double m_duration = 0;
    double m_startTime = 0;
    bool m_isLiveStream = false;
    bool m_isLocalVideo = false;
    std::atomic<bool> m_isUserPauseActioning = false;
    std::atomic<bool> m_hiddenHUD = false;
    bool m_disableUpdateHUD = false;
    bool m_savedIdleTimer = false;
    quint64 m_tickCounter = 0;
    double m_tickCorrectionTime = 0;
    double m_tickCorrectionPosition = 0;
    quint64 m_tickTask = 0;
    float m_lastbufferRate = 0;
    qint64 m_randOfLoadingBannerAd = 0;
    QVariantMap m_gHistory;
    QString m_videoTitleDesction;
    QString m_titleString, m_sourceString;
    std::weak_ptr<RwMoviePlayerControllerDelegate> m_delegate;
    std::function<void(double)> m_framePresented;

    QPointer<UIView> m_movieBackgroundView;
    QPointer<HttpTipView1> m_activityIndicatorView;
    QPointer<UIButton> m_bigPlayButton;
    QPointer<UIView> m_donebtnHUD, m_topHUD, m_bottomHUD;
    QPointer<UILabel> m_titleLable, m_souretitlesLabel, m_progressLabel, m_leftLabel, m_subtitlesLabel;
    QPointer<UISlider> m_progressSlider;
    QPointer<UIButton> m_playButton;
    QPointer<VqMovieGLView> m_glView;
    QPointer<UIImageView> m_imageView;
};
