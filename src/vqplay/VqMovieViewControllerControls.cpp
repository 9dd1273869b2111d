// The visible side of the player: its view and control bars, the button actions, the gestures,
// showing and hiding the controls, full screen with its backdrop and rotation, the banner and the
// info table. Everything here runs on the main thread.
#include "VqMovieViewController.h"

#include "BannerAdAgent.h"
#include "Bundle.h"
#include "ConfigAgent.h"
#include "DispatchQueues.h"
#include "HudView.h"
#include "Log.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "PauseTimeMonitorAgent.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UITableViewCell.h"
#include "UIWindow.h"
#include "UserMonitorAgent.h"
#include "VqAudioManager.h"

#include <QApplication>
#include <QTransform>

#include <cfloat>
#include <cmath>

namespace {
constexpr int kBackdropTag = 9999;
constexpr double kHUDFade = 0.2;
constexpr double kFullscreenFade = 0.3;
constexpr double kRotationDuration = 0.3;
// The distance of one tap on rewind or forward, added to or taken from moviePosition().
constexpr double kSeekStep = 10.0;
// One pan event changes the volume by this much at the most in one direction, however far the
// finger went.
constexpr float kVolumeStep = 0.01f;

// All four margins stretch and the size does not, so a view placed in the middle stays there at
// its own size when its container is resized.
constexpr UIViewAutoresizing kFlexibleMargins = UIViewAutoresizingFlexibleLeftMargin |
                                                UIViewAutoresizingFlexibleRightMargin |
                                                UIViewAutoresizingFlexibleTopMargin |
                                                UIViewAutoresizingFlexibleBottomMargin;

bool isTablet()
{
    return UIDevice::userInterfaceIdiom() == UIDevice::Idiom::Pad;
}

UIImage turnedHalfWay(const UIImage &image)
{
    return UIImage(image.image().transformed(QTransform().rotate(180)), image.scale());
}

// Prefers the key window and falls back to the first top-level UIWindow. The result is null when
// there is neither, and enterFullscreen() then gives up.
UIView *fullscreenWindow()
{
    if (UIWindow *key = UIApplication::sharedApplication().keyWindow())
        return key;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<UIWindow *>(widget))
            return window;
    return nullptr;
}

// The vertical reference of the pan on volume: a whole number, reset as each pan begins.
int g_panReference = 0;

// The values are the table's section indexes, and they also index the identifier array in
// cellForRowAtIndexPath(). A new section therefore needs an entry there at the same place, and
// SectionCount must stay last because it serves as the count.
enum InfoSection { General, Video, Audio, Subtitles, Metadata, SectionCount };
} // namespace

// ---- building the view

void VqMovieViewController::loadView()
{
    // The order of the steps matters. The root must be the view before the helpers run, as they
    // reach it through view(). The bars must exist before the labels and buttons that are measured
    // against them, and full screen comes after everything it shows or hides.
    const QRectF frame = UIScreen::mainScreen().applicationFrame();
    const double W = frame.width(), H = frame.height();
    const bool tablet = isTablet();

    // The backdrop is made once and kept if the view is loaded again. It joins no window until
    // enterFullscreen(), and it starts transparent so that the first entry can fade it in.
    if (!m_movieBackgroundView) {
        m_movieBackgroundView = new UIView();
        m_movieBackgroundView->setBackgroundColor(Qt::black);
        m_movieBackgroundView->setTag(kBackdropTag);
        m_movieBackgroundView->setAlpha(0);
    }
    auto *root = new UIView(frame);
    root->setBackgroundColor(Qt::black);
    setView(root);

    m_activityIndicatorView = new HttpTipView1();
    m_activityIndicatorView->setCenter(QPointF(W / 2, H / 2));
    m_activityIndicatorView->setAutoresizingMask(kFlexibleMargins);
    root->addSubview(m_activityIndicatorView);

    // A square of 100 around the middle: a frame of 400 by 300 puts it at (150, 100). It stays
    // transparent until updatePlayButton() finds the player not playing.
    m_bigPlayButton = makeButton(QRectF(W / 2 - 50, H / 2 - 50, 100, 100),
                                 UIImage::imageNamed(QStringLiteral("play_bigpause")), [this] { playDidTouch(); });
    m_bigPlayButton->setAutoresizingMask(kFlexibleMargins);
    m_bigPlayButton->setAlpha(0);
    root->addSubview(m_bigPlayButton);

    buildBars(W, H, tablet);
    buildTopLabels(W);

    // The button sits in its bar with the same margin on every side. On a tablet that is 10 + 63 +
    // 10 = 83, the bar's width; on a phone it is 6.6 + 41.58 + 6.6 = 54.78.
    const double doneScale = tablet ? 1.0 : 0.66;
    m_doneButton = makeButton(tablet ? QRectF(10, 10, 63, 50) : QRectF(6.6, 6.6, 63 * doneScale, 50 * doneScale),
                              UIImage::imageNamed(QStringLiteral("returnbtn")), [this] { doneDidTouch(); });
    m_donebtnHUD->addSubview(m_doneButton);

    const double barHeight = m_bottomHUD->frame().height();
    buildButtonRow(W, barHeight, tablet);
    buildTimeLine(W);

    // The info button keeps its frame and action but sits in no view: nothing opens the table.
    m_infoButton = makeButton(QRectF(35, (barHeight - 15) / 2 + 15, 15, 15), UIImage(), [this] { infoDidTouch(); });
    m_infoButton->setTitle(QStringLiteral("i"));
    // Without a superview the button still needs an owner. As a child of the root it is destroyed
    // along with it, and hide() keeps it from showing up together with its parent.
    m_infoButton->setParent(root);
    m_infoButton->hide();

    // The flag is read while the view is built, so changing it afterwards neither adds nor removes
    // the button. Without the button m_fullscreenButton stays null, which setFullscreen() allows
    // for.
    if (m_enablefullscreen) {
        m_fullscreenButton = makeButton(QRectF(W - 35, barHeight - 35, 22, 22),
                                        UIImage::imageNamed(QStringLiteral("movieFullscreen")),
                                        [this] { fullscreenDidTouch(); });
        m_fullscreenButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
        m_bottomHUD->addSubview(m_fullscreenButton);
        // Phones are always in full screen while they play, so the button would only leave it.
        m_fullscreenButton->setHidden(!tablet);
    }
    // The helpers only create these parts; they enter the bar here. The casts give the braced list
    // one element type.
    for (UIView *part : {static_cast<UIView *>(m_progressLabel.data()), static_cast<UIView *>(m_progressSlider.data()),
                         static_cast<UIView *>(m_leftLabel.data()), static_cast<UIView *>(m_rewindButton.data()),
                         static_cast<UIView *>(m_playButton.data()), static_cast<UIView *>(m_forwardButton.data()),
                         static_cast<UIView *>(m_lockRotateButton.data()),
                         static_cast<UIView *>(m_refreshButton.data())})
        m_bottomHUD->addSubview(part);

    // The source opens in the background, so the view can be built before or after that ends. With
    // an open source the picture goes in at once; otherwise the parts that need a time line stay
    // hidden for now.
    if (m_opened) {
        setupPresentView();
    } else {
        m_bottomHUD->setHidden(true);
        if (m_bannerAd)
            m_bannerAd->setHidden(true);
        m_progressLabel->setHidden(true);
        m_progressSlider->setHidden(true);
        m_leftLabel->setHidden(true);
        m_infoButton->setHidden(true);
    }

    if (m_moviefullscreen)
        setFullscreen(true); // a request made before the view existed takes effect now

    // shared_from_this() needs a player that a shared pointer already owns, so the view must not
    // be loaded from the constructor.
    auto self = std::static_pointer_cast<VqMovieViewController>(shared_from_this());
    UserMonitorAgent::getInstance().resetPlayerView(self);
    PauseTimeMonitorAgent::getInstance().resetPlayerView(self);
    // Does nothing outside full screen. After a full-screen request above, the banner may be taken
    // here or at the end of the fade, and whichever call comes second finds m_bannerAd set and
    // returns.
    layoutAdView();
}

void VqMovieViewController::buildBars(double W, double H, bool tablet)
{
    // The bar is pinned to the lower edge: its width and its top margin stretch while its height
    // stays. A tablet view 768 high gives it y = 768 - 120 = 648.
    const double barHeight = tablet ? 120 : 90;
    auto *done = new HudView(tablet ? QRectF(20, 20, 83, 70) : QRectF(10, 20, 54.78, 46.2));
    done->setGradient({{0.3, UIColorRGB(170, 170, 170, 0.4)}, {0.9, UIColorRGB(85, 85, 85, 0.4)}});
    auto *bottom = new HudView(QRectF(0, H - barHeight, W, barHeight));
    bottom->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    bottom->setGradient({{0.3, UIColorRGB(85, 85, 85, 0.4)}, {0.9, UIColorRGB(0, 0, 0, 0.4)}});
    m_donebtnHUD = done;
    m_bottomHUD = bottom;
    m_topHUD = new UIView(QRectF(0, 0, W, 90));
    m_topHUD->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // This strip is added last and covers the top 90 points, the back button's bar included. If it
    // took touches, it would swallow the taps meant for that button.
    m_topHUD->setUserInteractionEnabled(false);
    view()->addSubview(m_donebtnHUD);
    view()->addSubview(m_bottomHUD);
    view()->addSubview(m_topHUD);
}

void VqMovieViewController::buildTopLabels(double W)
{
    const QColor labelColour = UIColorRGB(222, 219, 222);
    const ConfigAgent &config = ConfigAgent::getInstance();
    // Each label exists only when its configuration flag is set, so code that fills the labels
    // must expect null pointers.
    if (config.isShowTitleinPlayer) {
        // Between the back button and as far from the right edge, so that it stays centred; a
        // name too long for that is cut with an ellipsis instead of running over the button.
        const double inset = std::ceil(m_donebtnHUD->frame().right()) + 6;
        // On a phone the back button's bar ends at 64.78, so the inset is 65 + 6 = 71 and a view
        // 320 wide leaves 178 for the title. The lower bound of 0 keeps a very narrow view from
        // producing a negative width.
        m_titleLable = new UILabel(QRectF(inset, 25, qMax(0.0, W - 2 * inset), 21));
        m_titleLable->setTextColor(labelColour);
        m_titleLable->setFont(UIFont::systemFontOfSize(21));
        m_titleLable->setTextAlignment(NSTextAlignment::Center);
        m_titleLable->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_topHUD->addSubview(m_titleLable);
    }
    if (config.isShowResoureinPlayer) {
        // Wider than 280, the label takes half the view: 1024 gives a width of 512 at x = 256. Up
        // to 280 it has the fixed width of 280.
        const double d = W > 280 ? std::floor(W / 2) : 280;
        m_souretitlesLabel = new UILabel(QRectF((W - d) / 2, 49, d, 15));
        m_souretitlesLabel->setTextColor(labelColour);
        m_souretitlesLabel->setFont(UIFont::systemFontOfSize(12));
        m_souretitlesLabel->setTextAlignment(NSTextAlignment::Center);
        m_souretitlesLabel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                                UIViewAutoresizingFlexibleRightMargin);
        m_topHUD->addSubview(m_souretitlesLabel);
    }
}

// The row of buttons, centred on the play button.
void VqMovieViewController::buildButtonRow(double W, double barHeight, bool tablet)
{
    // A bar 120 high puts the tablet's row at 13 + 15 = 28, and a bar 90 high puts the phone's at
    // 21.5 + 7 = 28.5. The time line lies above it.
    const double top = tablet ? (barHeight - 94) / 2 + 15 : (barHeight - 47) / 2 + 7;
    const double k = tablet ? 1.0 : 0.66; // the phone's row is the tablet's at two thirds
    const double h = 94 * k;
    // One picture serves both directions: rewind shows it as it is, forward shows it turned by 180
    // degrees.
    const UIImage fw = UIImage::imageNamed(QStringLiteral("playh_fw_btn"));

    // The buttons are all made at x = 0. Here they get their height, size and action, and
    // placeButtonRow() alone decides where they stand horizontally.
    m_lockRotateButton = makeButton(QRectF(0, top, 92 * k, h), UIImage::imageNamed(QStringLiteral("playh_lock_btn")),
                                    [this] { lockRotateDidTouch(); });
    m_rewindButton = makeButton(QRectF(0, top, 102 * k, h), fw, [this] { rewindDidTouch(); });
    m_playButton = makeButton(QRectF(0, top, 102 * k, h), UIImage::imageNamed(QStringLiteral("playh_play_btn")),
                              [this] { playDidTouch(); });
    m_forwardButton = makeButton(QRectF(0, top, 100 * k, h), turnedHalfWay(fw), [this] { forwardDidTouch(); });
    const QRectF refresh = tablet ? QRectF(0, 56, 40, 37) : QRectF(0, 46.5, 26.4, 24.42);
    m_refreshButton = makeButton(refresh, UIImage::imageNamed(QStringLiteral("vqplay.bundle/refresh_btn")),
                                 [this] { refreshBtnDidTouch(); });
    // The first placement is done by hand; later ones follow from the observer below whenever the
    // bar changes its size.
    placeButtonRow(W);
    // The bar may outlive the player until the next turn of the event loop.
    m_bottomHUD->addSizeObserver([player = weak_from_this(), bar = QPointer<UIView>(m_bottomHUD)] {
        if (const auto self = std::static_pointer_cast<VqMovieViewController>(player.lock()); self && bar)
            self->placeButtonRow(bar->frame().width());
    });
}

void VqMovieViewController::placeButtonRow(double W)
{
    const bool tablet = isTablet();
    // The player's own shape, not the interface's orientation: a player that turns with the
    // device takes its new size before the interface has turned.
    const QSizeF room = view()->bounds().size();
    // A square player counts as portrait.
    const bool landscape = room.width() > room.height();
    // The step between buttons. A tablet in landscape with W = 1024 has x = 462 and s = 100, so
    // the row starts at 262, 362, 462, 562 and 462 + 200 + 38 = 700. A phone in portrait with W =
    // 320 has x = 135 and s = 45, which gives 45, 90, 135, 180 and 244.
    const double s = tablet ? (landscape ? 100 : 82) : (landscape ? 90 : 45);
    const double x = tablet ? W / 2 - 50 : W / 2 - 25;
    const double refreshGap = tablet ? 38 : 19;
    const std::pair<UIButton *, double> lefts[] = {{m_lockRotateButton, x - 2 * s}, {m_rewindButton, x - s}, {m_playButton, x},
                                                   {m_forwardButton, x + s}, {m_refreshButton, x + 2 * s + refreshGap}};
    // Just the left edge changes. The row can be placed again at any time because the top and the
    // size are read back from the button itself, and a button that no longer exists is skipped.
    for (const auto &[button, left] : lefts)
        if (button)
            button->setFrame(QRectF(QPointF(left, button->frame().y()), button->frame().size()));
}

void VqMovieViewController::buildTimeLine(double W)
{
    m_progressLabel = new UILabel(QRectF(0, 17, 70, 20));
    m_progressLabel->setTextAlignment(NSTextAlignment::Right);
    m_progressLabel->setTextColor(Qt::white);
    m_progressLabel->setText(QStringLiteral("00:00:00"));
    m_progressLabel->setFont(UIFont::systemFontOfSize(14));
    // 84 points stay free on both sides for the time labels, which are 70 wide. A bar of 320 gives
    // the slider 152, and from then on the slider takes up each change of width.
    m_progressSlider = new UISlider(QRectF(84, 15, W - 168, 5));
    m_progressSlider->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The slider reports its value when the drag ends and not while it moves, so one drag leads to
    // one new position instead of a stream of them.
    m_progressSlider->setContinuous(false);
    m_progressSlider->setValue(0);
    m_leftLabel = new UILabel(QRectF(W - 70, 17, 70, 20));
    m_leftLabel->setTextAlignment(NSTextAlignment::Left);
    m_leftLabel->setTextColor(Qt::white);
    m_leftLabel->setText(QStringLiteral("-99:59:59"));
    m_leftLabel->setFont(UIFont::systemFontOfSize(14));
    m_leftLabel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
}

UIButton *VqMovieViewController::makeButton(const QRectF &frame, const UIImage &image, std::function<void()> action)
{
    // The button comes back without a superview, and the caller must put it into one or give it an
    // owner.
    auto *button = new UIButton(frame, UIButton::Type::Custom);
    // A null image is allowed: the info button is made that way and gets a title instead.
    if (!image.isNull())
        button->setImage(image);
    button->setContentMode(UIViewContentMode::ScaleAspectFit);
    button->setShowsTouchWhenHighlighted(true);
    button->addTarget([action = std::move(action)](UIControl *) { action(); }, UIControlEventTouchUpInside);
    return button;
}

// ---- gestures

void VqMovieViewController::setupUserInteraction()
{
    // There is no picture view before the decoder exists, and then no gesture is attached. Each
    // call adds a fresh set of recognizers, so it must run once for a picture view.
    UIView *picture = frameView();
    if (!picture)
        return;
    picture->setUserInteractionEnabled(true);

    m_doubleTapGestureRecognizer = new UITapGestureRecognizer([this](UIGestureRecognizer *recognizer) {
        if (recognizer->state() != UIGestureRecognizer::State::Ended)
            return;
        UIView *frame = frameView();
        auto *image = qobject_cast<UIImageView *>(frame);
        // With no GL view the picture is the image view, so the cast result is used without a
        // check in that case alone.
        const UIViewContentMode mode = m_glView ? m_glView->contentMode() : image->contentMode();
        // Any mode other than aspect fit goes back to aspect fit, so the double tap switches
        // between two modes even if the view started in a third.
        const UIViewContentMode next = mode == UIViewContentMode::ScaleAspectFit ? UIViewContentMode::ScaleAspectFill
                                                                                 : UIViewContentMode::ScaleAspectFit;
        if (m_glView)
            m_glView->setContentMode(next);
        else
            image->setContentMode(next);
    });
    m_doubleTapGestureRecognizer->setNumberOfTapsRequired(2);
    picture->addGestureRecognizer(m_doubleTapGestureRecognizer);

    // The current hidden state is passed as the wish to show: hidden bars give showHUD(true),
    // visible ones showHUD(false).
    m_tapGestureRecognizer = new UITapGestureRecognizer([this](UIGestureRecognizer *recognizer) {
        if (recognizer->state() == UIGestureRecognizer::State::Ended)
            showHUD(m_hiddenHUD);
    });
    m_tapGestureRecognizer->setNumberOfTapsRequired(1);
    // Without this wait the first tap of a double tap would already toggle the bars. The price is
    // that a single tap acts a little later.
    m_tapGestureRecognizer->requireGestureRecognizerToFail(m_doubleTapGestureRecognizer);
    picture->addGestureRecognizer(m_tapGestureRecognizer);

    if (m_enablefullscreen) {
        m_pinchGestureRecognizer = new UIPinchGestureRecognizer([this](UIGestureRecognizer *) { handlePinch(); });
        picture->addGestureRecognizer(m_pinchGestureRecognizer);
    }

    // The start and the end of the pan change nothing; each movement in between is handed on.
    m_panGestureRecognizer = new UIPanGestureRecognizer([this](UIGestureRecognizer *recognizer) {
        if (recognizer->state() == UIGestureRecognizer::State::Changed)
            handlePan();
    });
    // The player is the delegate of this recognizer alone among those made here, so
    // gestureRecognizerShouldBegin() can reset the pan's reference without asking which gesture is
    // starting.
    m_panGestureRecognizer->setDelegate(this);
    picture->addGestureRecognizer(m_panGestureRecognizer);
}

void VqMovieViewController::handlePinch()
{
    // Scales from 0.8 to 1.2 do nothing, so a slight pinch does not switch. The handler runs
    // repeatedly during one pinch, but setFullscreen() turns m_moviefullscreen at once, so further
    // events beyond the same limit find the switch already made.
    const double scale = m_pinchGestureRecognizer->scale();
    if (scale > 1.2 && !m_moviefullscreen)
        setFullscreen(true);
    else if (m_moviefullscreen && scale < 0.8)
        setFullscreen(false);
    recordUserActionDate();
}

bool VqMovieViewController::gestureRecognizerShouldBegin(UIGestureRecognizer *)
{
    // The translation is counted from the start of each pan, so a reference left from the last one
    // would cause a false step on the first movement.
    g_panReference = 0;
    return true;
}

// Up raises the output volume by one step, down lowers it; at most one step each way per event.
void VqMovieViewController::handlePan()
{
    // Upward movement makes y negative. From reference 0, y = -5 gives a difference of 5: the
    // volume rises by 0.01 and the reference becomes -5. At y = -6 the difference is 1 and nothing
    // happens; back at y = -3 it is -2 and the volume falls by one step.
    const double y = m_panGestureRecognizer->translationInView(view()).y();
    VqAudioManager *audio = VqAudioManager::audioManager();
    if (g_panReference - y >= 2) {
        audio->setOutputVolume(audio->outputVolume() + kVolumeStep);
        // The reference moves to the finger and not by a fixed 2 points, so a fast jump counts as
        // one step. It also leaves less than 1 point of difference, so the test below cannot undo
        // the step in the same event.
        g_panReference = int(y);
    }
    if (g_panReference - y <= -2) {
        audio->setOutputVolume(audio->outputVolume() - kVolumeStep);
        g_panReference = int(y);
    }
    recordUserActionDate();
}

// ---- the controls

void VqMovieViewController::showHUD(bool show)
{
    // The state is set before anything else, as the idle timer below is derived from it and the
    // watchdogs read it through getHiddenHud().
    m_hiddenHUD = !show;
    // The info table belongs to the controls and must not stay over the picture once they are
    // gone.
    if (!show && m_infoMode)
        showInfoView(false, true);
    // Hidden bars mean that someone is watching, so the screen is kept awake. While the bars show,
    // the system may dim and lock it as usual.
    UIApplication::sharedApplication().setIdleTimerDisabled(m_hiddenHUD);
    // The bars take their new alpha at once (a hidden bar takes no touch) and fade to it.
    const double alpha = show ? 1.0 : 0.0;
    for (UIView *bar : {m_donebtnHUD.data(), m_topHUD.data(), m_bottomHUD.data()})
        if (bar)
            bar->setAlpha(alpha, kHUDFade);
    // Outside full screen the banner is left as it is, so showing the bars there does not bring it
    // back.
    if (m_moviefullscreen && m_bannerAd)
        m_bannerAd->setHidden(!show);
    recordUserActionDate();
}

void VqMovieViewController::updatePlayButton()
{
    // The small button shows what a tap would do: the pause picture while playing, the play
    // picture otherwise. The large button is visible only while playback is halted.
    const bool isPlaying = playing();
    if (m_playButton)
        m_playButton->setImage(UIImage::imageNamed(isPlaying ? QStringLiteral("playh_pause_btn")
                                                              : QStringLiteral("playh_play_btn")));
    if (!m_bigPlayButton)
        return;
    m_bigPlayButton->setAlpha(isPlaying ? 0 : 1);
    if (isPlaying)
        return;
    // Each call puts its view on top of the earlier ones, so the list runs from back to front. The
    // large button ends up over the picture but under the bars, which keeps their buttons within
    // reach.
    UIView *root = view();
    for (UIView *front : {static_cast<UIView *>(m_bigPlayButton.data()), m_bottomHUD.data(), m_donebtnHUD.data(),
                          m_topHUD.data()})
        if (front)
            root->bringSubviewToFront(front);
    // The banner is shared, so it is raised only while it still sits in this player's view.
    if (m_moviefullscreen && m_bannerAd && m_bannerAd->superview() == root)
        root->bringSubviewToFront(m_bannerAd);
}

void VqMovieViewController::recordUserActionDate()
{
    UserMonitorAgent::getInstance().updateUserActionDate(Clock::now());
}

// ---- button actions

void VqMovieViewController::doneDidTouch()
{
    auto keepAlive = shared_from_this(); // the screens may drop the player from inside these steps
    recordUserActionDate();
    // Done undoes just one level, the outermost that applies: full screen first, then a modal
    // presentation, then the place in a navigation stack. Dismissing is the last resort when none
    // of these is found.
    if (m_moviefullscreen) {
        setFullscreen(false, true);
    } else if (presentingViewController()) {
        dismissViewController(true);
    } else if (UINavigationController *navigation = navigationController()) {
        navigation->popViewController(true);
    } else {
        dismissViewController(true);
    }
    // On a phone Done ends playback as well. The watchdogs are detached before stop(), so they do
    // not go on watching a player that cannot play again. A tablet's player is not stopped here.
    if (!isTablet()) {
        UserMonitorAgent::getInstance().resetPlayerView(nullptr);
        PauseTimeMonitorAgent::getInstance().resetPlayerView(nullptr);
        stop();
    }
    // Posted last, so on a phone stop() has already been called when the listeners hear of it.
    NotificationCenter::defaultCenter().post(QStringLiteral("tapDoneByUser"));
}

void VqMovieViewController::playDidTouch()
{
    recordUserActionDate();
    // The end is tested first because at that point neither resuming nor pausing has anything left
    // to work on.
    if (atEnd()) {
        seek(m_startTime, true); // played to its end: Play starts it again
    } else if (!playing()) {
        play();
    } else {
        pause();
        // Marks the halt as the user's own wish, which the watchdogs can read through
        // isUserPauseActioning().
        m_isUserPauseActioning = true;
    }
}

void VqMovieViewController::rewindDidTouch()
{
    recordUserActionDate();
    setMoviePosition(moviePosition() - kSeekStep);
}

void VqMovieViewController::forwardDidTouch()
{
    recordUserActionDate();
    setMoviePosition(moviePosition() + kSeekStep);
}

void VqMovieViewController::lockRotateDidTouch()
{
    recordUserActionDate();
    // The picture offers the next action: a player that may turn becomes locked and now shows the
    // unlock picture. The flag governs both shouldAutorotate() and the turn made in full screen.
    const bool wasAllowed = m_supportRotate;
    m_supportRotate = !m_supportRotate;
    if (m_lockRotateButton)
        m_lockRotateButton->setImage(
            UIImage::imageNamed(wasAllowed ? QStringLiteral("playh_unlock_btn") : QStringLiteral("playh_lock_btn")));
}

void VqMovieViewController::refreshBtnDidTouch()
{
    recordUserActionDate();
    // The player does not reopen its source itself, since a player serves one source; it asks for
    // a replay by notification. The name depends on m_isLocalVideo alone and not on
    // m_isLiveStream.
    NotificationCenter::defaultCenter().post(m_isLocalVideo ? QStringLiteral("Notification_RePlayForRefreshBtn_LocalVideo")
                                                            : QStringLiteral("Notification_RePlayForRefreshBtn_LiveVideo"));
}

void VqMovieViewController::fullscreenDidTouch()
{
    recordUserActionDate();
    setFullscreen(!m_moviefullscreen);
}

void VqMovieViewController::infoDidTouch()
{
    recordUserActionDate();
    showInfoView(!m_infoMode, true);
}

// ---- full screen

void VqMovieViewController::setFullscreen(bool fullscreen)
{
    setFullscreen(fullscreen, true);
}

void VqMovieViewController::setFullscreen(bool fullscreen, bool animated)
{
    // The flag turns at once while the views follow through several fades. The completion steps
    // check it again, so a request that is reversed midway makes the older one drop its remaining
    // steps.
    m_moviefullscreen = fullscreen;
    if (m_fullscreenButton)
        m_fullscreenButton->setImage(UIImage::imageNamed(fullscreen ? QStringLiteral("movieEndFullscreen")
                                                                    : QStringLiteral("movieFullscreen")));
    if (!isViewLoaded())
        return; // building the view enters full screen itself
    // The delegate is called on the way out of full screen and may release the last reference to
    // the player.
    auto keepAlive = shared_from_this();
    if (fullscreen)
        enterFullscreen(animated);
    else
        leaveFullscreen(animated);
}

void VqMovieViewController::enterFullscreen(bool animated)
{
    UIView *window = fullscreenWindow();
    if (!window) {
        Log::line(QStringLiteral("player: no window for full screen"));
        return;
    }
    // The window may have taken another size since the backdrop last covered it.
    m_movieBackgroundView->setFrame(window->bounds());
    // The backdrop goes in while still transparent, and the player's view moves into it after the
    // fade. If it was in the window already, adding it again brings it to the top.
    window->addSubview(m_movieBackgroundView);
    const double duration = animated ? kFullscreenFade : 0;
    // The completion holds the player weakly, since the player may be released or sent back out of
    // full screen before the fade is over.
    UIView::animate(
        duration, [backdrop = m_movieBackgroundView] { backdrop->setAlpha(1); },
        [weak = weakSelf(), animated](bool) {
            if (const auto self = weak.lock(); self && self->m_moviefullscreen)
                self->finishEnteringFullscreen(animated);
        });
}

void VqMovieViewController::finishEnteringFullscreen(bool animated)
{
    // leaveFullscreen() hides both of these bars, so they have to be brought back before the view
    // appears again.
    m_donebtnHUD->setHidden(false);
    m_topHUD->setHidden(false);
    m_movieBackgroundView->addSubview(view());
    // The view has just changed its parent and still has its old frame. It is fitted without
    // animation, so that the fade-in starts at the final size.
    rotateMoviePlayerForOrientation(UIApplication::sharedApplication().statusBarOrientation(), false, {});
    // The view can still be transparent from an earlier exit, so it is faded in here and not
    // simply left as it is.
    UIView::animate(
        animated ? kFullscreenFade : 0, [root = view()] { root->setAlpha(1); },
        [weak = weakSelf()](bool) {
            const auto self = weak.lock();
            if (!self || !self->m_moviefullscreen)
                return;
            // Leaving and entering again during the fade hides the bars once more while the flag
            // is true at the end, so they are shown a second time.
            self->m_donebtnHUD->setHidden(false);
            self->m_topHUD->setHidden(false);
            // The banner waits until now because it is placed from the view's bounds, which are
            // right only after the view was fitted to the window.
            self->layoutAdView();
            if (self->m_bannerAd)
                self->m_bannerAd->setHidden(false);
            // Registered under the player's own address, the key with which leaveFullscreen()
            // removes it. The callback holds a plain pointer, so it does not keep the player
            // alive.
            NotificationCenter::defaultCenter().addObserver(
                self.get(), UIApplicationNotification::WillChangeStatusBarOrientation,
                [raw = self.get()](const Notification &notification) { raw->statusBarOrientationWillChange(notification); });
        });
}

// Phones hear moviePlayerWillMoveFromWindow as the fade-out starts, tablets once it is over.
// Only this player's backdrop goes: another player may have entered full screen meanwhile (a
// channel tapped while a closed local video still fades out), and its backdrop stays.
void VqMovieViewController::leaveFullscreen(bool animated)
{
    // Removed before the fade begins, so that a turn of the device cannot resize a view that is on
    // its way out.
    NotificationCenter::defaultCenter().removeObserver(this, UIApplicationNotification::WillChangeStatusBarOrientation);
    auto hideBars = [this] {
        view()->setAlpha(0);
        m_donebtnHUD->setHidden(true);
        m_topHUD->setHidden(true);
    };
    // Without animation the steps run in one go: the delegate hears of the exit on phones and
    // tablets alike, while the backdrop is still in the window, and the backdrop goes after that.
    if (!animated) {
        hideBars();
        if (const auto delegate = m_delegate.lock())
            delegate->moviePlayerWillMoveFromWindow();
        removeBackdrop(m_movieBackgroundView);
        hiddenAds();
        return;
    }
    const bool tablet = isTablet();
    // The first of two fades of 0.3 seconds: the player disappears, and then the backdrop does.
    // The changes block refers to local variables and relies on running before animate() returns;
    // the completion runs later and therefore holds copies.
    UIView::animate(
        kFullscreenFade,
        [&] {
            hideBars();
            if (!tablet)
                if (const auto delegate = m_delegate.lock())
                    delegate->moviePlayerWillMoveFromWindow();
        },
        [weak = weakSelf(), tablet, backdrop = QPointer<UIView>(m_movieBackgroundView)](bool) {
            const auto self = weak.lock();
            if (tablet && self) {
                if (const auto delegate = self->m_delegate.lock())
                    delegate->moviePlayerWillMoveFromWindow();
                // The delegate has had its say by now, so the view becomes visible again. The
                // check keeps view() from building a new view just for that.
                if (self->isViewLoaded())
                    self->view()->setAlpha(1);
            }
            // A player that went away took its backdrop along; one that entered again uses it.
            if (!backdrop || (self && self->m_moviefullscreen))
                return;
            // Here the black backdrop itself fades and uncovers the window, and the banner is
            // hidden along with it.
            UIView::animate(
                kFullscreenFade,
                [&] {
                    backdrop->setAlpha(0);
                    if (self)
                        self->hiddenAds();
                },
                [backdrop, weak](bool) {
                    if (const auto self = weak.lock(); self && self->m_moviefullscreen)
                        return; // entered again meanwhile: the backdrop is in use
                    removeBackdrop(backdrop);
                });
        });
}

void VqMovieViewController::removeBackdrop(UIView *backdrop)
{
    // The backdrop can be destroyed while a fade is still running, and the guarded pointer is then
    // null.
    if (!backdrop)
        return;
    // It is detached but not deleted: the next entry adds the same view again, and the alpha of 0
    // lets that entry fade in from transparent.
    backdrop->setAlpha(0);
    backdrop->removeFromSuperview();
}

double VqMovieViewController::statusBarHeightInOrientation(UIInterfaceOrientation)
{
    // From version 7 on, content extends under the status bar and needs no offset. Before that, a
    // visible bar takes 20 points.
    if (UIDevice::iOSVersion() >= 7)
        return 0;
    return UIApplication::sharedApplication().isStatusBarHidden() ? 0 : 20;
}

void VqMovieViewController::rotateMoviePlayerForOrientation(UIInterfaceOrientation orientation, bool animated,
                                                            std::function<void()> completion)
{
    const QSizeF size = UIApplication::sizeInOrientation(orientation);
    const double w = size.width(), h = size.height();
    // Nonzero only before version 7. In the modern branches below t is therefore 0, and backdrop
    // and player both cover the whole area from the origin.
    const double t = statusBarHeightInOrientation(orientation);
    // From version 8 on, the window's coordinates turn with the interface. Before that they stayed
    // in portrait, so the backdrop of a 1024 by 768 landscape screen has to be 768 wide and 1024
    // high, while the player inside it keeps 1024 by 768.
    const bool modern = UIDevice::iOSVersion() >= 8;
    QRectF backdrop, player(0, 0, w, h);
    switch (orientation) {
    case UIInterfaceOrientation::LandscapeRight:
        backdrop = modern ? QRectF(0, 0, w, h) : QRectF(0, 0, h, w);
        break;
    case UIInterfaceOrientation::LandscapeLeft:
        backdrop = modern ? QRectF(t, 0, w, h) : QRectF(t, 0, h, w);
        if (modern)
            player = QRectF(t, 0, w, h);
        break;
    case UIInterfaceOrientation::PortraitUpsideDown:
        backdrop = QRectF(0, 0, w, h);
        break;
    // Covers upright portrait and any value that is not a known orientation.
    default:
        backdrop = QRectF(0, t, w, h);
        if (modern)
            player = QRectF(0, t, w, h);
        break;
    }
    // Both ways below use the same changes. The block copies the frames and guards the views, so
    // it needs nothing from the player itself when it runs.
    auto changes = [backdropView = m_movieBackgroundView, root = QPointer<UIView>(view()), backdrop, player] {
        if (backdropView)
            backdropView->setFrame(backdrop);
        if (root)
            root->setFrame(player);
    };
    if (animated) {
        // The completion may be empty, as it is for the callers in full screen and on rotation.
        UIView::animate(kRotationDuration, changes, [completion = std::move(completion)](bool) {
            if (completion)
                completion();
        });
        return;
    }
    changes();
    if (completion)
        completion();
}

void VqMovieViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation)
{
    // Between the request and the end of the first fade the view still sits elsewhere and must not
    // be resized. finishEnteringFullscreen() fits it once it is in the backdrop.
    if (m_moviefullscreen && isViewLoaded() && m_movieBackgroundView && view()->superview() == m_movieBackgroundView)
        rotateMoviePlayerForOrientation(UIApplication::sharedApplication().statusBarOrientation(), false, {});
}

void VqMovieViewController::statusBarOrientationWillChange(const Notification &notification)
{
    // The notification carries the coming orientation, whereas the application still reports the
    // present one at this moment. With rotation locked the player keeps its frame.
    if (m_supportRotate)
        rotateMoviePlayerForOrientation(static_cast<UIInterfaceOrientation>(notification.object.toInt()), true, {});
}

// ---- the banner

void VqMovieViewController::layoutAdView()
{
    // A banner already taken is kept, so repeated calls are harmless and the lottery is not asked
    // again after a win.
    if (m_bannerAd || !m_moviefullscreen)
        return;
    const ConfigAgent &config = ConfigAgent::getInstance();
    const float rate = isTablet() ? config.loadPlayerAdRate_ipad : config.loadPlayerAdRate_ip;
    // The rate counts in whole tenths with the rest cut off: 0.5 lets draws below 5 win, 0.25 lets
    // draws below 2 win. At rate 0 no draw from 0 upwards wins.
    if (!(m_randOfLoadingBannerAd < qint64(rate * 10.0f)))
        return;
    m_bannerAd = BannerAdAgent::getInstance().getBannerAd(this);
    if (!m_bannerAd)
        return;
    // With the side and top margins stretching, the banner keeps its size, its centring and its
    // distance from the lower edge when the view is resized.
    m_bannerAd->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                    UIViewAutoresizingFlexibleTopMargin);
    placeBanner();
    view()->addSubview(m_bannerAd);
}

void VqMovieViewController::placeBanner()
{
    // Centred right above the bottom bar. A banner of 728 by 90 in a view of 1024 by 768 with a
    // bar of 120 lands at x = 148 and y = 768 - 120 - 90 = 558. Both the banner and the bar must
    // exist.
    const QSizeF banner = m_bannerAd->frame().size();
    const QRectF bounds = view()->bounds();
    m_bannerAd->setFrame(QRectF((bounds.width() - banner.width()) / 2,
                                bounds.height() - m_bottomHUD->frame().height() - banner.height(), banner.width(),
                                banner.height()));
}

void VqMovieViewController::adViewDidReceiveAd(AdBannerView *banner)
{
    // Reports of a banner this player does not hold are ignored, and so are those that come
    // without a view to place it in.
    if (!m_bannerAd || banner != m_bannerAd || !isViewLoaded())
        return;
    // An advertisement may arrive while the controls are hidden, and it must not appear on its own
    // over the picture. showHUD() brings it back with the bars.
    if (m_bottomHUD->isHidden() || m_bottomHUD->alpha() == 0)
        m_bannerAd->setHidden(true);
    // The new content can have another size, so the position is worked out afresh.
    placeBanner();
}

UIViewController *VqMovieViewController::viewControllerForPresentingModalView()
{
    UIWindow *key = UIApplication::sharedApplication().keyWindow();
    return key ? key->rootViewController().get() : nullptr;
}

void VqMovieViewController::hiddenAds()
{
    if (m_bannerAd)
        m_bannerAd->setHidden(true);
}

// ---- the info table

void VqMovieViewController::createTableView()
{
    // The table takes 80 percent of each side: a view of 1000 by 500 gives 800 by 400. It starts
    // hidden, and showInfoView() decides when it appears.
    const QRectF bounds = view()->bounds();
    m_tableView = new UITableView(QRectF(0, 0, bounds.width() * 0.8, bounds.height() * 0.8), UITableView::Style::Grouped);
    m_tableView->setAutoresizingMask(kFlexibleMargins);
    m_tableView->setSeparatorStyle(UITableView::SeparatorStyle::None);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setHidden(true);
    m_tableView->setCenter(QPointF(bounds.width() / 2, bounds.height() / 2));
    view()->addSubview(m_tableView);
}

void VqMovieViewController::showInfoView(bool show, bool)
{
    // The table is built at the first call, whether that shows or hides it, so the view must be
    // ready by then.
    if (!m_tableView)
        createTableView();
    m_tableView->setHidden(!show);
    // The rows are read again each time the table opens; changes that happen while it is hidden
    // need no reload for its next showing.
    if (show)
        m_tableView->reloadData();
    m_infoMode = show;
}

namespace {
QVariantList infoList(const std::shared_ptr<VqMovieDecoding> &decoder, const char *key)
{
    // No decoder, a missing key or a value that is not a list all give an empty list, so the
    // section simply has no rows.
    return decoder ? decoder->info().value(QString::fromLatin1(key)).toList() : QVariantList();
}
} // namespace

int VqMovieViewController::numberOfSectionsInTableView(UITableView *)
{
    return SectionCount;
}

int VqMovieViewController::numberOfRowsInSection(UITableView *, int section)
{
    switch (section) {
    case General:
        return 2;
    case Video:
        return int(infoList(m_decoder, "video").size());
    case Audio:
        return int(infoList(m_decoder, "audio").size());
    case Subtitles: {
        const qsizetype count = infoList(m_decoder, "subtitles").size();
        // One extra row on top switches subtitles off: three streams give four rows. Without
        // streams there is nothing to switch off, so that row goes too.
        return count ? int(count) + 1 : 0;
    }
    case Metadata:
        return m_decoder ? int(m_decoder->info().value(QStringLiteral("metadata")).toMap().size()) : 0;
    default:
        return 0;
    }
}

QString VqMovieViewController::titleForHeaderInSection(UITableView *, int section)
{
    switch (section) {
    case General:
        return Bundle::localizedString(QStringLiteral("General"));
    case Video:
        return infoList(m_decoder, "video").isEmpty() ? QString() : Bundle::localizedString(QStringLiteral("Video"));
    case Audio:
        return infoList(m_decoder, "audio").isEmpty() ? QString() : Bundle::localizedString(QStringLiteral("Audio"));
    case Subtitles:
        return infoList(m_decoder, "subtitles").isEmpty() ? QString()
                                                          : Bundle::localizedString(QStringLiteral("Subtitles"));
    case Metadata:
        return Bundle::localizedString(QStringLiteral("Metadata"));
    default:
        return {};
    }
}

UITableViewCell *VqMovieViewController::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    static const char *const identifiers[] = {"ValueCell", "VideoCell", "AudioCell", "SubtitleCell", "ValueCell"};
    // The section is limited to 0 to 4 before it indexes the array. The general and metadata
    // sections share one kind of cell, as both show a name and a value.
    const QString identifier = QString::fromLatin1(identifiers[qBound(0, indexPath.section, int(SectionCount) - 1)]);
    UITableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new UITableViewCell(UITableViewCell::Style::Value1, identifier);
    // A reused cell still carries what its last row showed. Without this reset, a check mark or a
    // value could turn up on a row it does not belong to.
    cell->setSelectionStyle(UITableViewCell::SelectionStyle::None);
    cell->setAccessoryType(UITableViewCell::Accessory::None);
    cell->detailTextLabel()->setText(QString());
    const QVariantMap info = m_decoder ? m_decoder->info() : QVariantMap();
    UILabel *text = cell->textLabel();
    switch (indexPath.section) {
    case General:
        if (indexPath.row == 0) {
            text->setText(Bundle::localizedString(QStringLiteral("Format")));
            const QString format = info.value(QStringLiteral("format")).toString();
            cell->detailTextLabel()->setText(format.isEmpty() ? QStringLiteral("-") : format);
        } else {
            text->setText(Bundle::localizedString(QStringLiteral("Bitrate")));
            // Whole kilobits with the remainder cut off: 1537999 shows as 1537 kb/s. A missing
            // entry shows as 0.
            cell->detailTextLabel()->setText(
                QStringLiteral("%1 kb/s").arg(info.value(QStringLiteral("bitrate")).toLongLong() / 1000));
        }
        break;
    case Video:
    case Audio:
        // value() returns an empty entry for a row beyond the list, so a list that shrank since
        // the rows were counted gives a blank cell and not a crash.
        text->setText(info.value(indexPath.section == Video ? QStringLiteral("video") : QStringLiteral("audio"))
                          .toList()
                          .value(indexPath.row)
                          .toString());
        text->setFont(UIFont::systemFontOfSize(14));
        text->setNumberOfLines(2);
        if (indexPath.section == Audio && m_selectedAudioStream == indexPath.row)
            cell->setAccessoryType(UITableViewCell::Accessory::Checkmark);
        break;
    case Subtitles:
        // Row 0 is the switch-off row, so row n stands for stream n - 1. The same shift makes a
        // selected stream of -1 put the check mark on row 0.
        text->setText(indexPath.row == 0 ? Bundle::localizedString(QStringLiteral("Disable"))
                                         : info.value(QStringLiteral("subtitles")).toList().value(indexPath.row - 1).toString());
        text->setFont(UIFont::systemFontOfSize(14));
        text->setNumberOfLines(1);
        if (m_selectedSubtitleStream == indexPath.row - 1)
            cell->setAccessoryType(UITableViewCell::Accessory::Checkmark);
        break;
    case Metadata: {
        const QVariantMap metadata = info.value(QStringLiteral("metadata")).toMap();
        // A QVariantMap returns its keys sorted, so a row number means the same key at each call
        // while the metadata is unchanged.
        const QString key = metadata.keys().value(indexPath.row);
        // The change of case is for display only, so "ALBUM" reads "Album". The lookup below needs
        // the key as the map holds it.
        text->setText(key.isEmpty() ? key : key.left(1).toUpper() + key.mid(1).toLower());
        cell->detailTextLabel()->setText(metadata.value(key).toString());
        break;
    }
    default:
        break;
    }
    return cell;
}

void VqMovieViewController::didSelectRowAtIndexPath(UITableView *, const NSIndexPath &indexPath)
{
    // Tapping the stream in use does nothing, which spares the decoder a pointless switch.
    if (indexPath.section == Audio && indexPath.row != m_selectedAudioStream)
        selectStream(true, indexPath.row);
    else if (indexPath.section == Subtitles && indexPath.row - 1 != m_selectedSubtitleStream)
        selectStream(false, indexPath.row - 1); // the first row switches subtitles off
}

// The decoder switches streams between decoding passes, on the decoding queue: a pass waiting
// on a stalled source must not hold up the screen. The check mark then follows what the
// decoder took.
void VqMovieViewController::selectStream(bool audio, qint64 selected)
{
    if (!m_decoder || !m_dispatchQueue)
        return;
    // The task may wait behind a long decoding pass. A weak reference keeps it from holding on to
    // a decoder that nobody else uses any more.
    std::weak_ptr<VqMovieDecoding> weakDecoder = m_decoder;
    m_dispatchQueue->async([weakDecoder, weak = weakSelf(), audio, selected] {
        const auto decoder = weakDecoder.lock();
        if (!decoder)
            return;
        audio ? decoder->setSelectedAudioStream(selected) : decoder->setSelectedSubtitleStream(selected);
        // The selection is read back because the decoder may not have taken the requested stream.
        // This also happens on the decoding queue, so the main thread does not wait for it.
        const qint64 taken = audio ? decoder->selectedAudioStream() : decoder->selectedSubtitleStream();
        const bool valid = audio ? decoder->validAudio() : decoder->validSubtitles();
        // The player's members belong to the main thread, so the results are carried there, and
        // the player may be gone by the time they arrive.
        MainQueue::post([weak, audio, taken, valid] {
            if (const auto self = weak.lock())
                self->streamSelected(audio, taken, valid);
        });
    });
}

void VqMovieViewController::streamSelected(bool audio, qint64 taken, bool valid)
{
    if (audio) {
        m_selectedAudioStream = taken;
        m_state->validAudio = valid;
        if (playing())
            enableAudio(true); // the output stops when the new stream could not be opened
    } else {
        m_selectedSubtitleStream = taken;
        m_state->validSubtitles = valid;
        // The label starts over with the new stream's texts.
        if (m_subtitlesLabel) {
            m_subtitlesLabel->setText(QString());
            m_subtitlesLabel->setHidden(true);
        }
        // Texts of the old stream that are still waiting would otherwise come up under the new
        // one, or after subtitles were switched off.
        m_state->clearSubtitles();
    }
    // Moves the check mark to the stream the decoder reported. The table does not exist until it
    // was first asked for.
    if (m_tableView)
        m_tableView->reloadData();
}
