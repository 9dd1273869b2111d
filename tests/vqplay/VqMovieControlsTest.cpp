// The player's controls on virtual time with a scripted decoder: the frames of the bars and
// buttons per device and orientation, the labels, live and file layouts, the buttons and their
// notifications, the gestures, full screen and the banner lottery.
#include "AdBannerView.h"
#include "ConfigAgent.h"
#include "Device.h"
#include "FakeMovieDecoder.h"
#include "LayoutChecks.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "PauseTimeMonitorAgent.h"
#include "PlayerTestSupport.h"
#include "QtPrinting.h"
#include "RateString.h"
#include "TestSupport.h"
#include "UIApplication.h"
#include "UIDriver.h"
#include "UITableViewCell.h"
#include "UIWindow.h"
#include "UserMonitorAgent.h"
#include "VqAudioManager.h"
#include "VqMovieViewController.h"

#include <QApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// Drives a real VqMovieViewController against a FakeMovieDecoder. A test calls makeWindow() first
// and then open(), which puts the player into that window. After that it moves virtual time with
// settle() and reads the results from the player, the fake and the recording delegate.
// makeWindow() also drops the previous player, so one test can run several cases in a row.
class VqMovieControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty inhibitor takes the place of the real one, so the idle-timer changes that come
        // with hiding the controls end here.
        UIApplication::setIdleInhibitor([](bool) {});
    }
    void TearDown() override
    {
        // The player goes while its decoder factory is still the fake one. The factory, the draw
        // source and the idiom are static state that outlives the fixture, so they are put back
        // for whatever runs next in the process.
        release();
        VqMovieViewController::setDecoderFactory({});
        RateStringDraw::setDrawSource({});
        Device::setIdiom(Device::Idiom::Phone);
    }

    // Must run before open(), which adds the player's view to this window. The ASSERT inside
    // returns from this helper alone, so a failed rotation is recorded but the calling test
    // carries on.
    void makeWindow(Device::Idiom idiom, UIInterfaceOrientation orientation = UIInterfaceOrientation::Unknown)
    {
        // The player is released before the window that may contain its view, and both are gone
        // before the idiom changes, so the old pair never lives under the new idiom.
        release();
        window.reset();
        Device::setIdiom(idiom);
        window = std::make_unique<UIWindow>();
        window->makeKeyAndVisible();
        // Rotation is requested only when the window is not already that way round, because the
        // call's result is asserted.
        if (orientation != UIInterfaceOrientation::Unknown && orientation != window->interfaceOrientation())
            ASSERT_TRUE(window->rotateToInterfaceOrientation(orientation));
        // A root view, as the application always has one: leaving full screen must never take it.
        rootView = new UIView(window->bounds());
        // movieBackgroundView() carries the same tag, 9999. Code that looked up the full-screen
        // backdrop by tag alone would find this view first, and the tests that leave full screen
        // check that it is still the window's first subview.
        rootView->setTag(9999);
        window->addSubview(rootView);
    }

    // A player whose open has completed, its view built (and, unless full screen, in the window).
    void open(FakeMovieDecoder::Script script = {}, bool fullscreen = false)
    {
        // The fake is shared between the fixture, the factory and whatever takes it from the
        // factory, so a test can read seekCount and seeks while the player is using it. The
        // factory's lambda holds its own reference, which lasts until the factory is replaced.
        fake = std::make_shared<FakeMovieDecoder>(std::move(script));
        VqMovieViewController::setDecoderFactory([f = fake] { return f; });
        player = VqMovieViewController::initWithContentPath(QStringLiteral("/media/a.mp4"), {}, QVariantMap());
        player->setDelegate(delegate);
        player->setTitleString(title);
        player->setSourceString(QStringLiteral("Mirror 2"));
        // The screens show the player at once; the open completes later.
        if (fullscreen)
            player->setFullscreen(true);
        // In full screen the call to view() merely builds the view. Adding it to the window here
        // would take it away from the full-screen backdrop, which is to be its parent.
        if (fullscreen)
            player->view();
        else
            window->addSubview(player->view());
        // The open result comes first, then 0.7 s of virtual time, the same span the tests allow
        // for a full-screen fade. Callers therefore start from a settled layout and a position
        // that has already moved on from the start.
        ASSERT_TRUE(waitForOpenResult(*player, *delegate));
        settle(0.7);
    }

    // Read by open(), so a test that wants another title sets it before that call.
    QString title = QStringLiteral("News");

    // Runs virtual time in small steps, letting the decoding queue keep up.
    void settle(double seconds)
    {
        // settle(0.2) makes four steps of 0.05. The 1e-9 stops a fifth one when the added-up steps
        // land a hair below the target. A single large jump would let the clock run ahead of the
        // decoding done on another thread.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) {
            MainQueue::advance(0.05);
            // This wait is in real time, up to 5 s per step, and its result is ignored: a decoder
            // that stays busy shows up in the test's own checks. A missing player counts as
            // finished.
            TestSupport::waitUntil([&] { return !player || !player->decoding(); }, 5000);
        }
        // Runs what is already due without moving the clock any further.
        MainQueue::runPending();
    }

    // Can be called again at no cost, since it returns at once without a player; makeWindow(),
    // TearDown() and the banner test rely on that.
    void release()
    {
        if (!player)
            return;
        // Both watchdogs are singletons that outlive the player, so they are unbound before it is
        // stopped and destroyed.
        UserMonitorAgent::getInstance().resetPlayerView(nullptr);
        PauseTimeMonitorAgent::getInstance().resetPlayerView(nullptr);
        player->stop();
        player->setDelegate(nullptr);
        player.reset();
        // Work that stopping or destroying the player left in the main queue runs now and not in
        // the middle of the next case.
        MainQueue::runPending();
    }

    // Imitates a pinch with one Ctrl+wheel event at the middle of the picture. Values above 1
    // spread the fingers, values below 1 close them.
    void pinch(double scale)
    {
        UIView *picture = player->frameView();
        // Solves scale = 1.0015^delta for delta and rounds to a whole number: 1.3 gives 175, 0.7
        // gives -238. The rounding moves the scale by less than a tenth of a percent, far from the
        // thresholds under test.
        const int delta = int(std::lround(std::log(scale) / std::log(1.0015)));
        const QPointF at = picture->bounds().center();
        QWheelEvent wheel(at, picture->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picture, &wheel);
        settle(1.0); // the pinch ends after a quiet spell; full-screen fades finish
    }

    // A network source without an end.
    static FakeMovieDecoder::Script liveScript()
    {
        // FLT_MAX as the duration is how a source without an end is expressed. The scripted end at
        // 1000 s lies far beyond the few seconds a test plays, so the stream does not run dry on
        // the way.
        FakeMovieDecoder::Script live;
        live.network = true;
        live.duration = double(FLT_MAX);
        live.end = 1000;
        return live;
    }

    static QString imageName(UIButton *button) { return button->imageForState(UIControlStateNormal).name(); }

    // Members are destroyed in reverse order, so being declared first keeps virtual time in force
    // until the player, the delegate, the fake and the window are gone.
    VirtualTimeScope time;
    std::unique_ptr<UIWindow> window;
    // Turns null if the view is destroyed, which is how a test notices that leaving full screen
    // took the root view with it.
    QPointer<UIView> rootView;
    std::shared_ptr<FakeMovieDecoder> fake;
    // Counts calls such as willMove across players. Tests that expect a count per case put a fresh
    // delegate here before open().
    std::shared_ptr<RecordingPlayerDelegate> delegate = std::make_shared<RecordingPlayerDelegate>();
    VqMovieViewController::Ptr player;
};

// Expected geometry for one device form. W and H are the size of the player's view, which starts
// 20 points down: 1024 x 748 belongs to a screen 768 high. The button rectangles are relative to
// the bar that holds them.
struct LayoutCase
{
    const char *name;
    Device::Idiom idiom;
    UIInterfaceOrientation orientation;
    double W, H;
    QRectF done, doneButton, bottom;
    double spacing;
    QRectF lock, rewind, play, forward, refresh;
    bool fullscreenButtonShown;
};

TEST_F(VqMovieControlsTest, FramesPerIdiomAndOrientation)
{
    using O = UIInterfaceOrientation;
    // The rows can be checked against one another. Lock, rewind, play and forward start one
    // spacing apart, as in 262, 362, 462, 562 for 100. Phone buttons are 0.66 of the tablet size,
    // so 83 x 70 becomes 54.78 x 46.2. The bottom bar ends at the view's lower edge: 628 + 120 =
    // 748.
    const LayoutCase cases[] = {
        {"tablet landscape", Device::Idiom::Tablet, O::LandscapeRight, 1024, 748, {20, 20, 83, 70}, {10, 10, 63, 50},
         {0, 628, 1024, 120}, 100, {262, 28, 92, 94}, {362, 28, 102, 94}, {462, 28, 102, 94}, {562, 28, 100, 94},
         {700, 56, 40, 37}, true},
        {"tablet portrait", Device::Idiom::Tablet, O::Portrait, 768, 1004, {20, 20, 83, 70}, {10, 10, 63, 50},
         {0, 884, 768, 120}, 82, {170, 28, 92, 94}, {252, 28, 102, 94}, {334, 28, 102, 94}, {416, 28, 100, 94},
         {536, 56, 40, 37}, true},
        {"phone portrait", Device::Idiom::Phone, O::Portrait, 375, 647, {10, 20, 54.78, 46.2}, {6.6, 6.6, 41.58, 33},
         {0, 557, 375, 90}, 45, {72.5, 28.5, 60.72, 62.04}, {117.5, 28.5, 67.32, 62.04}, {162.5, 28.5, 67.32, 62.04},
         {207.5, 28.5, 66, 62.04}, {271.5, 46.5, 26.4, 24.42}, false},
        {"phone landscape", Device::Idiom::Phone, O::LandscapeRight, 667, 355, {10, 20, 54.78, 46.2},
         {6.6, 6.6, 41.58, 33}, {0, 265, 667, 90}, 90, {128.5, 28.5, 60.72, 62.04}, {218.5, 28.5, 67.32, 62.04},
         {308.5, 28.5, 67.32, 62.04}, {398.5, 28.5, 66, 62.04}, {507.5, 46.5, 26.4, 24.42}, false},
    };
    // Phone sizes are products such as 83 x 0.66, which need not come out as the same double as
    // the literal 54.78, so each coordinate may differ by up to 1e-6.
    auto near = [](const QRectF &a, const QRectF &b) {
        return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6 &&
               std::abs(a.width() - b.width()) < 1e-6 && std::abs(a.height() - b.height()) < 1e-6;
    };
    for (const LayoutCase &c : cases) {
        makeWindow(c.idiom, c.orientation);
        // The player is set up by hand because open() waits for the source, and the first checks
        // need the state before the open has completed.
        fake = std::make_shared<FakeMovieDecoder>(FakeMovieDecoder::Script{});
        VqMovieViewController::setDecoderFactory([f = fake] { return f; });
        player = VqMovieViewController::initWithContentPath(QStringLiteral("/media/a.mp4"), {}, QVariantMap());
        const double b = c.bottom.height();
        EXPECT_EQ(player->view()->frame(), QRectF(0, 20, c.W, c.H)) << c.name;
        EXPECT_TRUE(near(player->donebtnHUD()->frame(), c.done)) << c.name;
        EXPECT_TRUE(near(player->doneButton()->frame(), c.doneButton)) << c.name;
        EXPECT_EQ(player->topHUD()->frame(), QRectF(0, 0, c.W, 90)) << c.name;
        EXPECT_EQ(player->bottomHUD()->frame(), c.bottom) << c.name;
        EXPECT_TRUE(near(player->lockRotateButton()->frame(), c.lock)) << c.name;
        EXPECT_TRUE(near(player->rewindButton()->frame(), c.rewind)) << c.name;
        EXPECT_TRUE(near(player->playButton()->frame(), c.play)) << c.name;
        EXPECT_TRUE(near(player->forwardButton()->frame(), c.forward)) << c.name;
        EXPECT_TRUE(near(player->refreshButton()->frame(), c.refresh)) << c.name;
        EXPECT_EQ(player->progressSlider()->frame(), QRectF(84, 15, c.W - 168, 5)) << c.name;
        EXPECT_EQ(player->leftLabel()->frame(), QRectF(c.W - 70, 17, 70, 20)) << c.name;
        // The bar's height b places this button and the info button: for b = 120 they start at y =
        // 85 and y = 67.5, for b = 90 at 55 and 52.5.
        EXPECT_EQ(player->fullscreenButton()->frame(), QRectF(c.W - 35, b - 35, 22, 22)) << c.name;
        EXPECT_EQ(player->fullscreenButton()->isHidden(), !c.fullscreenButtonShown) << c.name;
        EXPECT_EQ(player->infoButton()->frame(), QRectF(35, (b - 15) / 2 + 15, 15, 15)) << c.name;
        EXPECT_EQ(player->movieBackgroundView()->tag(), 9999) << c.name;
        EXPECT_EQ(player->movieBackgroundView()->alpha(), 0.0) << c.name;
        // Before the open completes only the back button is offered.
        EXPECT_TRUE(player->bottomHUD()->isHidden()) << c.name;
        // Up to here the bottom bar was hidden; the completed open is what reveals it.
        ASSERT_TRUE(waitForOpenResult(*player, *delegate));
        EXPECT_FALSE(player->bottomHUD()->isHidden()) << c.name;
        // The bars stay with the edges when the view is resized.
        player->view()->setFrame(QRectF(0, 0, c.W + 100, c.H + 50));
        // The bar keeps its height, moves down by the 50 points gained and takes the extra width:
        // on the portrait phone y goes from 557 to 607 and the width from 375 to 475.
        EXPECT_EQ(player->bottomHUD()->frame(), QRectF(0, c.bottom.y() + 50, c.W + 100, b)) << c.name;
    }
}

TEST_F(VqMovieControlsTest, TitleAndSourceLabels)
{
    // The source label is centred, x = (W - width) / 2. At 320 and 768 it takes half the bar. At
    // 280 and 200 it is 280 wide, so on the narrowest bar it starts at (200 - 280) / 2 = -40 and
    // sticks out on both sides.
    struct Case
    {
        double W;
        double sourceX, sourceWidth;
    } widths[] = {{320, 80, 160}, {768, 192, 384}, {280, 0, 280}, {200, -40, 280}};
    for (const Case &c : widths) {
        makeWindow(Device::Idiom::Phone);
        // The width has to be set before open(), which builds the view and its labels.
        window->setFrame(QRectF(0, 0, c.W, 480));
        open();
        EXPECT_EQ(player->souretitlesLabel()->frame(), QRectF(c.sourceX, 49, c.sourceWidth, 15)) << c.W;
        // Clear of the back button's bar (10 to 64.8), as far from the right edge.
        EXPECT_EQ(player->titleLable()->frame(), QRectF(71, 25, c.W - 142, 21)) << c.W;
        EXPECT_EQ(player->titleLable()->text(), "News");
        EXPECT_TRUE(player->souretitlesLabel()->text().endsWith("Mirror 2"));
        EXPECT_EQ(player->titleLable()->superview(), player->topHUD());
    }
    // Without a source label the title moves down to the middle of the bar.
    ConfigAgent::getInstance().isShowResoureinPlayer = false;
    // A changed setting is tested on a new player, since the labels are made along with its view.
    // The source label stays off for the second round too.
    makeWindow(Device::Idiom::Phone);
    open();
    EXPECT_EQ(player->souretitlesLabel(), nullptr);
    EXPECT_EQ(player->titleLable()->frame().y(), 32);
    ConfigAgent::getInstance().isShowTitleinPlayer = false;
    makeWindow(Device::Idiom::Phone);
    open();
    EXPECT_EQ(player->titleLable(), nullptr);
}

// A channel's name far longer than the bar: the title is cut with an ellipsis between the bar's
// buttons, and nothing of it is drawn over the back button, in either form.
TEST_F(VqMovieControlsTest, ALongTitleStaysBetweenTheBarsButtons)
{
    // Without this setting titleLable() is null, as the test above shows, and there would be
    // nothing to measure.
    ConfigAgent::getInstance().isShowTitleinPlayer = true;
    for (Device::Idiom idiom : {Device::Idiom::Phone, Device::Idiom::Tablet}) {
        makeWindow(idiom);
        title = QString(200, QLatin1Char('N'));
        open();
        ASSERT_NE(player->titleLable(), nullptr);
        const QStringList lines = player->titleLable()->shownLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().endsWith(QChar(0x2026))) << lines.first().toStdString();
        EXPECT_GE(player->titleLable()->frame().left(), player->donebtnHUD()->frame().right());
        EXPECT_TRUE(LayoutChecks::notCovered(player->doneButton()));
        ScreenChecks::Options cutWithAnEllipsis;
        // Shortened text would otherwise count against the label. Here the cut is the wanted
        // result, so it is permitted and the check is left to look at the rest of the fit.
        cutWithAnEllipsis.mayElide = [](const QWidget *) { return true; };
        EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::textFitsOf(player->titleLable(), cutWithAnEllipsis)));
    }
}

TEST_F(VqMovieControlsTest, LiveSourceShowsInfinityAndItsSliderDoesNotSeek)
{
    makeWindow(Device::Idiom::Phone);
    open(liveScript());
    const double W = 375;
    EXPECT_EQ(player->leftLabel()->text(), QString::fromUtf8("∞"));
    // The infinity sign needs less room than a time: the label shrinks from 70 to 30 points with
    // its right edge still at 375, and the slider gains the 40 points, 207 to 247.
    EXPECT_EQ(player->leftLabel()->frame(), QRectF(W - 70 + 40, 17, 30, 20));
    EXPECT_EQ(player->progressSlider()->frame(), QRectF(84, 15, W - 168 + 40, 5));
    player->progressSlider()->setValue(0.5);
    player->progressSlider()->sendActionsForControlEvents(UIControlEventValueChanged);
    settle(0.3);
    // The 0.3 s waited is longer than the 0.2 s after which the file below is expected to seek, so
    // a late seek would have been seen.
    EXPECT_EQ(fake->seekCount, 0);

    makeWindow(Device::Idiom::Phone);
    FakeMovieDecoder::Script file;
    file.duration = file.end = 30;
    open(file);
    EXPECT_EQ(player->leftLabel()->frame(), QRectF(W - 70, 17, 70, 20));
    player->progressSlider()->setValue(0.5);
    player->progressSlider()->sendActionsForControlEvents(UIControlEventValueChanged);
    settle(0.2);
    // settle() covers the virtual delay before the seek; the wait covers the decoding thread,
    // which runs in real time. The target is the slider's fraction of the duration, 0.5 x 30 = 15
    // s.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return fake->seekCount == 1; }, 5000));
    EXPECT_DOUBLE_EQ(fake->seeks.at(0), 15.0);
}

TEST_F(VqMovieControlsTest, ButtonsDoTheirJobAndPostTheirNotifications)
{
    // The observers write into this local list, so they are removed before the test returns.
    QStringList posted;
    for (const char *name : {"Notification_RePlayForRefreshBtn_LiveVideo", "Notification_RePlayForRefreshBtn_LocalVideo"})
        NotificationCenter::defaultCenter().addObserver(this, name, [&posted](const Notification &n) { posted << n.name; });

    // A tablet, because the full-screen button tapped further down is hidden on phones.
    makeWindow(Device::Idiom::Tablet);
    FakeMovieDecoder::Script file;
    file.duration = file.end = 60;
    open(file);
    // Real taps on the buttons where they are drawn: nothing covers them.
    UIDriver::tap(player->refreshButton());
    EXPECT_EQ(posted, QStringList{"Notification_RePlayForRefreshBtn_LocalVideo"});

    EXPECT_TRUE(player->shouldAutorotate());
    UIDriver::tap(player->lockRotateButton());
    EXPECT_FALSE(player->shouldAutorotate());
    // The picture names what the next tap will do and not the present state: a locked player
    // offers unlocking, and a paused one shows the play button.
    EXPECT_EQ(imageName(player->lockRotateButton()), "playh_unlock_btn");
    UIDriver::tap(player->lockRotateButton());
    EXPECT_TRUE(player->shouldAutorotate());
    EXPECT_EQ(imageName(player->lockRotateButton()), "playh_lock_btn");

    ASSERT_TRUE(player->playing());
    UIDriver::tap(player->playButton());
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(player->isUserPauseActioning());
    EXPECT_EQ(imageName(player->playButton()), "playh_play_btn");
    EXPECT_EQ(player->bigPlayButton()->alpha(), 1.0);
    UIDriver::tap(player->bigPlayButton());
    EXPECT_TRUE(player->playing());
    EXPECT_FALSE(player->isUserPauseActioning());
    EXPECT_EQ(imageName(player->playButton()), "playh_pause_btn");

    // The position is read right before the tap. Virtual time stands still in between, so the seek
    // target can be compared almost exactly with that position plus 10 s.
    const double before = player->moviePosition();
    UIDriver::tap(player->forwardButton());
    settle(0.2);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return fake->seekCount == 1; }, 5000));
    EXPECT_NEAR(fake->seeks.at(0), before + 10, 1e-9);
    settle(0.05);
    const double atRewind = player->moviePosition();
    UIDriver::tap(player->rewindButton());
    settle(0.2);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return fake->seekCount == 2; }, 5000));
    EXPECT_NEAR(fake->seeks.at(1), std::max(0.0, atRewind - 10), 1e-9); // never before the start

    UIDriver::tap(player->fullscreenButton());
    // The state and the button's picture switch with the tap, while the backdrop is checked after
    // the 0.7 s its fade is given.
    EXPECT_TRUE(player->moviefullscreen());
    EXPECT_EQ(imageName(player->fullscreenButton()), "movieEndFullscreen");
    settle(0.7);
    EXPECT_EQ(player->view()->superview(), player->movieBackgroundView());
    EXPECT_EQ(player->movieBackgroundView()->superview(), window.get());
    EXPECT_EQ(player->movieBackgroundView()->alpha(), 1.0);

    // Releases the tablet's player and goes on with an endless source, for which the same button
    // must post the live notification.
    makeWindow(Device::Idiom::Phone);
    open(liveScript());
    player->refreshButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(posted.last(), "Notification_RePlayForRefreshBtn_LiveVideo");
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(VqMovieControlsTest, PinchEntersAndLeavesFullScreenPastItsThresholds)
{
    makeWindow(Device::Idiom::Phone);
    open();
    ASSERT_TRUE(player->fullscreenButton()->isHidden());
    pinch(1.1);
    EXPECT_FALSE(player->moviefullscreen());
    pinch(1.3);
    EXPECT_TRUE(player->moviefullscreen());
    EXPECT_EQ(player->view()->superview(), player->movieBackgroundView());
    pinch(0.9);
    EXPECT_TRUE(player->moviefullscreen());
    pinch(0.7);
    EXPECT_FALSE(player->moviefullscreen());
    EXPECT_EQ(delegate->willMove, 1);
    EXPECT_EQ(player->movieBackgroundView()->superview(), nullptr);
    ASSERT_FALSE(rootView.isNull()); // the window's own first view stays, tag or not
    EXPECT_EQ(window->subviews().value(0), rootView.data());
}

// The controls that the user-activity watchdog hid while the source played come back when it
// ends (a file at its end, a live source waiting for its reload), so Back is there to be tapped,
// and a tap on it closes the player, on both forms.
TEST_F(VqMovieControlsTest, TheEndShowsTheControlsAndBackClosesThePlayer)
{
    struct EndCase
    {
        const char *name;
        Device::Idiom idiom;
        bool live;
    };
    const EndCase cases[] = {{"phone file", Device::Idiom::Phone, false},
                             {"tablet file", Device::Idiom::Tablet, false},
                             {"phone live source", Device::Idiom::Phone, true}};
    for (const EndCase &c : cases) {
        makeWindow(c.idiom);
        // A fresh delegate per case, so that the final count of 1 belongs to this player's Back
        // button.
        delegate = std::make_shared<RecordingPlayerDelegate>();
        FakeMovieDecoder::Script script;
        script.network = c.live;
        script.duration = c.live ? double(FLT_MAX) : 3.0;
        open(script, true);
        settle(0.5);
        player->play(); // a tablet's player in full screen plays once its screen shows it
        ASSERT_TRUE(player->playing()) << c.name;
        player->showHUD(false); // as the watchdog does after 6 s without a touch
        // Runs past the 3 s file, so playback ends with the controls still hidden from the line
        // before.
        settle(5);
        EXPECT_FALSE(player->playing()) << c.name;
        EXPECT_FALSE(player->getHiddenHud()) << c.name;
        EXPECT_EQ(player->donebtnHUD()->alpha(), 1) << c.name;
        UIDriver::tap(player->doneButton());
        // Tablets tell the delegate once the fade is over, so the count is read after 0.7 s on
        // both forms.
        settle(0.7);
        EXPECT_EQ(delegate->willMove, 1) << c.name;
    }
}

// The back button in full screen: on phones the screen hears moviePlayerWillMoveFromWindow as
// the fade starts and the player is stopped and unbound before "tapDoneByUser"; tablets hear it
// only when the fade is over and keep the player playing and bound.
TEST_F(VqMovieControlsTest, BackButtonOrderAndFullScreenDelegateTiming)
{
    for (const Device::Idiom idiom : {Device::Idiom::Phone, Device::Idiom::Tablet}) {
        const bool phone = idiom == Device::Idiom::Phone;
        makeWindow(idiom);
        delegate = std::make_shared<RecordingPlayerDelegate>();
        FakeMovieDecoder::Script file;
        file.duration = file.end = 60;
        open(file, true);
        ASSERT_TRUE(player->moviefullscreen());
        ASSERT_EQ(player->view()->superview(), player->movieBackgroundView());
        // The number of holders before the tap, as the baseline for the count taken inside the
        // notification.
        const long bound = player.use_count();
        // Starts at -1, a value neither form expects, so a notification that never arrives fails
        // the check below.
        int willMoveAtPost = -1;
        bool stoppedAtPost = false;
        long useCountAtPost = 0;
        NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("tapDoneByUser"), [&](const Notification &) {
            willMoveAtPost = delegate->willMove;
            stoppedAtPost = player->isFinishPlay();
            useCountAtPost = player.use_count();
        });
        UIDriver::tap(player->doneButton());
        // The post happens during the tap itself, so the observer can go at once; it refers to
        // variables that end with this round of the loop.
        NotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_FALSE(player->moviefullscreen());
        EXPECT_EQ(willMoveAtPost, phone ? 1 : 0);
        EXPECT_EQ(stoppedAtPost, phone);
        EXPECT_EQ(useCountAtPost, bound + 1); // the button's own hold; the watchdogs own none
        // By now the tablet has heard it too. The view's opacity tells the forms apart: 0 on the
        // phone, back at 1 on the tablet.
        settle(0.35);
        EXPECT_EQ(delegate->willMove, 1);
        EXPECT_EQ(player->view()->alpha(), phone ? 0.0 : 1.0);
        settle(0.35);
        EXPECT_EQ(player->movieBackgroundView()->superview(), nullptr);
        EXPECT_EQ(window->subviews().value(0), rootView.data());

        // Without animation every device hears it at once.
        player->setFullscreen(true, false);
        settle(0.1);
        ASSERT_EQ(player->movieBackgroundView()->superview(), window.get());
        player->setFullscreen(false, false);
        // No time passes between the call and this check, so the second call to the delegate must
        // have come from within setFullscreen().
        EXPECT_EQ(delegate->willMove, 2);
        EXPECT_EQ(player->movieBackgroundView()->superview(), nullptr);
    }
}

TEST_F(VqMovieControlsTest, ShowHUDTapDoubleTapAndTheWatchdog)
{
    makeWindow(Device::Idiom::Tablet);
    FakeMovieDecoder::Script file;
    file.duration = file.end = 60;
    open(file);
    player->showHUD(false);
    EXPECT_TRUE(player->getHiddenHud());
    // Hidden controls mean someone is watching, so the idle timer is off for as long as they are
    // hidden and back on when they return.
    EXPECT_TRUE(UIApplication::sharedApplication().isIdleTimerDisabled());
    for (UIView *bar : {player->donebtnHUD(), player->topHUD(), player->bottomHUD()})
        EXPECT_EQ(bar->alpha(), 0.0);

    UIView *picture = player->frameView();
    UIDriver::tap(picture, QPointF(200, 300)); // a single tap waits for a double tap to fail
    EXPECT_TRUE(player->getHiddenHud());
    settle(0.4);
    EXPECT_FALSE(player->getHiddenHud());
    EXPECT_FALSE(UIApplication::sharedApplication().isIdleTimerDisabled());
    EXPECT_EQ(player->bottomHUD()->alpha(), 1.0);

    // The picture is drawn by a GL view if the player has one and by an image view otherwise; the
    // scaling mode is read from whichever is in use.
    const auto modeOf = [&] {
        return player->glView() ? player->glView()->contentMode()
                                : player->imageView()->contentMode();
    };
    EXPECT_EQ(modeOf(), UIViewContentMode::ScaleAspectFit);
    UIDriver::tap(picture, QPointF(200, 300));
    // Virtual time does not move between the two taps, so they count as one double tap. The 0.4 s
    // that follow would let a pending single tap fire and hide the controls.
    UIDriver::tap(picture, QPointF(200, 300));
    settle(0.4);
    EXPECT_EQ(modeOf(), UIViewContentMode::ScaleAspectFill);
    EXPECT_FALSE(player->getHiddenHud()); // the double tap is not also a single tap

    // The user-activity watchdog hides the controls once nobody has acted for 6 s.
    settle(5.0);
    EXPECT_FALSE(player->getHiddenHud());
    // At this point 0.4 + 5.0 = 5.4 s have gone since the last tap, still below the limit of 6;
    // another 6 s bring it to 11.4.
    settle(6.0);
    EXPECT_TRUE(player->getHiddenHud());
}

TEST_F(VqMovieControlsTest, PanUpAndDownStepsTheOutputVolume)
{
    makeWindow(Device::Idiom::Phone);
    open();
    VqAudioManager *audio = VqAudioManager::audioManager();
    // Starting halfway leaves room for the volume to move in both directions without reaching an
    // end of its range.
    audio->setOutputVolume(0.5f);
    UIView *picture = player->frameView();
    const QPointF middle = picture->bounds().center();
    UIDriver::drag(picture, middle, middle - QPointF(0, 60), 12); // 5 points per move
    const float up = audio->outputVolume();
    EXPECT_GT(up, 0.5f + 0.05f);
    // Twelve moves at no more than 0.01 each give 0.12; the 1e-4 absorbs float rounding. The check
    // before it asks for more than five such steps.
    EXPECT_LE(up, 0.5f + 0.12f + 1e-4f); // one step per event at most
    UIDriver::drag(picture, middle, middle + QPointF(0, 60), 12);
    EXPECT_LT(audio->outputVolume(), up - 0.05f);
}

TEST_F(VqMovieControlsTest, BannerLotteryWithAFixedDraw)
{
    // A banner appears in full screen when the draw from 0 to 99 is below the rate times 100: at
    // 0.3 a draw of 29 wins and 30 loses. 0.7f is slightly less than 0.7, so the draw of 69 would
    // be lost if the product were cut down to 69.
    struct Case
    {
        float rate;
        int draw;
        bool fullscreen;
        bool shown;
    } cases[] = {
        {0.3f, 0, true, true},   {0.3f, 29, true, true},  {0.3f, 30, true, false}, {0.3f, 95, true, false},
        {0.0f, 0, true, false},  {1.0f, 99, true, true},  {1.0f, 0, false, false}, {0.7f, 69, true, true},
    };
    for (const Case &c : cases) {
        makeWindow(Device::Idiom::Phone);
        ConfigAgent::getInstance().loadPlayerAdRate_ip = c.rate;
        RateStringDraw::setDrawSource([draw = c.draw] { return draw; });
        open({}, c.fullscreen);
        // The player keeps the tens of the draw by integer division: 29 gives 2, 95 gives 9.
        EXPECT_EQ(player->randOfLoadingBannerAd(), c.draw / 10);
        EXPECT_EQ(player->bannerAd() != nullptr, c.shown) << c.rate << " " << c.draw;
        if (!player->bannerAd())
            continue;
        AdBannerView *banner = player->bannerAd();
        EXPECT_EQ(banner->superview(), player->view());
        // The cast picks out the delegate part of the player, whose address can differ from that
        // of the whole object.
        EXPECT_EQ(banner->delegate(), static_cast<AdBannerViewDelegate *>(player.get()));
        const QRectF bounds = player->view()->bounds();
        // The banner stands directly on the bottom bar, centred, and the next lines show that it
        // hides and returns with the controls.
        EXPECT_EQ(banner->frame().bottom(), bounds.height() - player->bottomHUD()->frame().height());
        EXPECT_NEAR(banner->frame().center().x(), bounds.width() / 2, 0.5);
        player->showHUD(false);
        EXPECT_TRUE(banner->isHidden());
        player->showHUD(true);
        EXPECT_FALSE(banner->isHidden());
        // The banner is shared: it outlives the player and forgets it.
        QPointer<AdBannerView> kept(banner);
        // Released here and not by the next makeWindow(), so the banner can be examined after its
        // player has gone.
        release();
        ASSERT_FALSE(kept.isNull());
        EXPECT_EQ(kept->delegate(), nullptr);
        EXPECT_EQ(kept->superview(), nullptr);
    }
}

TEST_F(VqMovieControlsTest, RotationFramesInFullScreen)
{
    makeWindow(Device::Idiom::Tablet);
    open({}, true);
    UIView *backdrop = player->movieBackgroundView();
    ASSERT_EQ(player->view()->superview(), backdrop);
    // The tablet's window comes up in landscape without being asked, and the backdrop covers the
    // whole screen from its corner, without the 20 points left free outside full screen.
    EXPECT_EQ(backdrop->frame(), QRectF(QPointF(0, 0), UIApplication::sizeInOrientation(UIInterfaceOrientation::LandscapeRight)));
    ASSERT_TRUE(window->rotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    settle(0.4);
    const QSizeF portrait = UIApplication::sizeInOrientation(UIInterfaceOrientation::Portrait);
    EXPECT_EQ(backdrop->frame(), QRectF(QPointF(0, 0), portrait));
    EXPECT_EQ(player->view()->frame(), QRectF(QPointF(0, 0), portrait));
    // Locked, the player keeps its layout whatever the status bar does.
    player->lockRotateDidTouch();
    // Just the notification is posted and the window itself stays in portrait, so a changed frame
    // could come from nothing but the player's own handler, which the lock must hold back.
    NotificationCenter::defaultCenter().post(UIApplicationNotification::WillChangeStatusBarOrientation,
                                             int(UIInterfaceOrientation::LandscapeLeft));
    settle(0.4);
    EXPECT_EQ(player->view()->frame(), QRectF(QPointF(0, 0), portrait));
}

TEST_F(VqMovieControlsTest, InfoTableListsTheSource)
{
    makeWindow(Device::Idiom::Tablet);
    FakeMovieDecoder::Script script;
    script.metadata = {{QStringLiteral("title"), QStringLiteral("Song")}};
    open(script);
    player->infoDidTouch();
    ASSERT_NE(player->tableView(), nullptr);
    EXPECT_TRUE(player->infoMode());
    EXPECT_FALSE(player->tableView()->isHidden());
    UITableView *table = player->tableView();
    // The player is asked directly, in its role as the table's data source, so no row has to be
    // drawn first.
    EXPECT_EQ(player->numberOfRowsInSection(table, 0), 2);
    EXPECT_EQ(player->numberOfRowsInSection(table, 1), 1);
    EXPECT_EQ(player->numberOfRowsInSection(table, 3), 0); // no subtitle streams: no rows at all
    EXPECT_EQ(player->titleForHeaderInSection(table, 3), QString());
    // Row 0 of section 4, the metadata. The key is shown with a capital, "title" as "Title", and
    // its value unchanged.
    UITableViewCell *metadata = player->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 4));
    EXPECT_EQ(metadata->textLabel()->text(), "Title");
    EXPECT_EQ(metadata->detailTextLabel()->text(), "Song");
    player->showHUD(false); // hiding the controls closes the table
    EXPECT_FALSE(player->infoMode());
    EXPECT_TRUE(player->tableView()->isHidden());
}

} // namespace
