// The system movie player, the web view and the interstitial on their headless engines: what
// screens ask of them, and what a test can make the media or the page do.
#include "AdInterstitial.h"
#include "Device.h"
#include "MPMoviePlayerController.h"
#include "MPMoviePlayerViewController.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "UIImageView.h"
#include "UIWebView.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Gives null when the player runs on any other engine; the tests can steer playback through the
// recording one alone.
RecordingMoviePlaybackEngine *recorder(MPMoviePlayerController &player)
{
    return dynamic_cast<RecordingMoviePlaybackEngine *>(player.engine());
}

// Writes down the prepared and finish notifications as short lines in the order they arrive,
// whichever player sent them. A finish carries its reason and, if there is one, the error text:
// "finish 1 no route".
struct Heard
{
    Heard()
    {
        for (const QString &name : {MPMediaPlaybackIsPreparedToPlayDidChangeNotification,
                                    MPMoviePlayerPlaybackDidFinishNotification})
            NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification &n) {
                QString line = n.name.startsWith("MPMedia") ? "prepared" : "finish";
                if (n.userInfo.contains(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey))
                    line += " " + n.userInfo.value(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey).toString();
                if (n.userInfo.contains("error"))
                    line += " " + n.userInfo.value("error").toString();
                events << line;
            });
    }
    // The handlers capture this, so they have to be removed before the object goes.
    ~Heard() { NotificationCenter::defaultCenter().removeObserver(this); }
    QStringList events;
};

// A window of the idiom with a plain screen at its root.
struct Shell
{
    // Members are built in declaration order, so the idiom is set before the window is made and
    // the root exists by the time this body installs it.
    explicit Shell(Device::Idiom form)
        : idiom(form)
    {
        window.setRootViewController(root);
        window.makeKeyAndVisible();
    }
    struct IdiomScope
    {
        explicit IdiomScope(Device::Idiom form) { Device::setIdiom(form); }
        // Runs last of the members, after the root and the window are gone, and leaves the phone
        // idiom for the tests that follow.
        ~IdiomScope() { Device::setIdiom(Device::Idiom::Phone); }
    } idiom; // first: the window takes the idiom's size
    UIWindow window;
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
};

} // namespace

TEST(MoviePlayerSeam, AutoplayStartsOnPreparedAtTheInitialTimeAndStopTellsNothing)
{
    Heard heard;
    MPMoviePlayerController player(QUrl("http://127.0.0.1:1/live.m3u8"));
    RecordingMoviePlaybackEngine *engine = recorder(player);
    ASSERT_NE(engine, nullptr);
    player.setInitialPlaybackTime(12.5);
    player.setShouldAutoplay(true);
    player.prepareToPlay();
    // Preparing hands over the address and no more. The start time and the autoplay wish wait
    // until the engine says it is ready.
    EXPECT_EQ(engine->calls(), QStringList{"source http://127.0.0.1:1/live.m3u8"});

    engine->firePrepared();
    // The seek comes before play, so that playback begins at 12.5 and not at the start of the
    // stream.
    EXPECT_EQ(engine->calls(), QStringList({"source http://127.0.0.1:1/live.m3u8", "seek 12.5", "play"}));
    EXPECT_TRUE(player.isPreparedToPlay());
    EXPECT_TRUE(player.isPlaying());

    // A new address stops the old one and is loaded only when asked to play.
    player.setContentURL(QUrl("http://127.0.0.1:1/other.m3u8"));
    EXPECT_FALSE(player.isPreparedToPlay());
    player.play();
    // The first three calls were checked above. The engine was playing the old stream, so it is
    // told to stop before it gets the new source.
    EXPECT_EQ(engine->calls().mid(3), QStringList({"stop", "source http://127.0.0.1:1/other.m3u8", "play"}));
    // Stopping posts no finish. The two finishes below come from the engine events fired after it:
    // reason 1 for a failure, 0 for reaching the end.
    player.stop();
    engine->fireFailed("no route");
    engine->fireEnded();
    EXPECT_EQ(heard.events, QStringList({"prepared", "finish 1 no route", "finish 0"}));
}

TEST(WebViewSeam, DelegateDecidesEveryWebNavigationAndOtherAddressesLoadNothing)
{
    struct Delegate : UIWebViewDelegate
    {
        bool webViewShouldStartLoadWithRequest(UIWebView *, const QUrl &url, UIWebViewNavigationType type) override
        {
            // Just the navigation type and the path are noted, so the query of "/refused?ch=x"
            // does not show up in the expected list.
            asked << QString("%1 %2").arg(int(type)).arg(url.path());
            return !url.path().startsWith("/refused");
        }
        void webViewDidStartLoad(UIWebView *) override { events << "start"; }
        void webViewDidFinishLoad(UIWebView *) override { events << "finish"; }
        void webViewDidFailLoadWithError(UIWebView *, const QString &e) override { events << "fail " + e; }
        QStringList asked, events;
    } delegate;
    UIWebView view(QRectF(0, 0, 320, 400));
    view.setDelegate(&delegate);
    auto *engine = dynamic_cast<RecordingWebPageEngine *>(view.engine());
    ASSERT_NE(engine, nullptr);

    // Neither the empty address nor the file address reaches the delegate: asked and events below
    // hold no trace of them.
    view.loadRequest(QUrl());
    view.loadRequest(QUrl("file:///etc/passwd")); // addresses from documents never open local files
    view.loadRequest(QUrl("http://127.0.0.1:1/help.html"));
    engine->finish();
    // Refused by the delegate, so there is no start event for it, while the next file link is
    // turned down without the delegate being asked.
    EXPECT_FALSE(engine->tapLink(QUrl("http://127.0.0.1:1/refused?ch=x")));
    EXPECT_FALSE(engine->tapLink(QUrl("file:///etc/passwd")));
    EXPECT_TRUE(engine->tapLink(QUrl("http://127.0.0.1:1/next.html")));
    engine->fail("gone");

    const int link = int(UIWebViewNavigationType::LinkClicked), other = int(UIWebViewNavigationType::Other);
    EXPECT_EQ(delegate.asked, QStringList({QString("%1 /help.html").arg(other), QString("%1 /refused").arg(link),
                                           QString("%1 /next.html").arg(link)}));
    EXPECT_EQ(delegate.events, QStringList({"start", "finish", "start", "fail gone"}));
    // The request follows the last navigation that was allowed, even though that page then failed.
    EXPECT_EQ(view.request().path(), "/next.html");
    EXPECT_TRUE(view.canGoBack());
    // Tapped links are navigations within the engine, so the one recorded load is the request made
    // through the view.
    EXPECT_EQ(engine->calls(), QStringList{"load http://127.0.0.1:1/help.html"});
}

TEST(WeakDelegates, ADelegateThatIsGoneIsToldNothing)
{
    VirtualTimeScope scope;
    QStringList told;
    struct PageDelegate : UIWebViewDelegate
    {
        explicit PageDelegate(QStringList &t) : told(t) {}
        void webViewDidFinishLoad(UIWebView *) override { told << "page finished"; }
        QStringList &told;
    };
    struct AdDelegate : AdInterstitialDelegate
    {
        explicit AdDelegate(QStringList &t) : told(t) {}
        void interstitialDidReceiveAd(AdInterstitial *) override { told << "ad received"; }
        QStringList &told;
    };
    // The screen goes while its web view (handed to deleteLater) and its ad still load.
    UIWebView view;
    AdInterstitial ad("key");
    Settings::set("AdInterstitialAddress", "http://127.0.0.1:1/ad.png");
    UIImageView::ImageCallback deliver;
    // Keeps the callback instead of fetching anything, so the test decides when the picture
    // arrives.
    UIImageView::setURLImageLoader([&](QObject *, const QString &, UIImageView::ImageCallback done) { deliver = done; });
    {
        // Both delegates live in this inner block and are destroyed at its end, with the page and
        // the picture still on their way.
        PageDelegate pageDelegate(told);
        AdDelegate adDelegate(told);
        view.setDelegate(&pageDelegate);
        ad.setDelegate(&adDelegate);
        view.loadRequest(QUrl("http://127.0.0.1:1/help.html"));
        MainQueue::runPending();
        // The picture must have been asked for while the delegates are alive; otherwise nothing
        // would be under way when they go.
        ASSERT_TRUE(deliver);
    }
    dynamic_cast<RecordingWebPageEngine *>(view.engine())->finish();
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    deliver(picture);

    EXPECT_TRUE(told.isEmpty()) << told.join(", ").toStdString();
    EXPECT_EQ(view.delegate(), nullptr);
    EXPECT_EQ(ad.delegate(), nullptr);
    // The ad takes in its picture as usual; it just has nobody to tell.
    EXPECT_TRUE(ad.isReady());
    // The loader is shared by all image views and refers to a local of this test, so it must be
    // cleared before returning. The address setting is put back for the same reason of shared
    // state.
    UIImageView::setURLImageLoader({});
    Settings::set("AdInterstitialAddress", "");
}

TEST(MoviePlayerSeam, ModalPlayerGoesAtTheEndAndIsPresentedAgainForTheNextStream)
{
    Shell shell(Device::Idiom::Phone);
    UIViewController *root = shell.root.get();
    Heard heard;
    auto screen = std::make_shared<MPMoviePlayerViewController>(QUrl("http://127.0.0.1:1/a.m3u8"));
    MPMoviePlayerController *player = screen->moviePlayer();
    player->play();
    root->presentViewController(screen, false);
    recorder(*player)->firePrepared();
    // Reaching the end dismisses the modal screen without any call from the presenter.
    recorder(*player)->fireEnded();
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // The play flow reuses the one player for the next entry.
    player->stop();
    player->setContentURL(QUrl("http://127.0.0.1:1/b.m3u8"));
    player->setShouldAutoplay(true);
    player->play();
    root->presentViewController(screen, false);
    EXPECT_EQ(root->presentedViewController(), screen.get());
    player->setFullscreen(true, true); // the modal screen is full screen already
    // The view stays inside the modal screen and is not moved into the window, unlike the inline
    // player in the next test.
    EXPECT_TRUE(player->view()->isDescendantOfView(screen->view()));
    recorder(*player)->firePrepared();
    UIDriver::tap(screen->doneButton());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The first showing ends by itself with reason 0, the second through the Done button with
    // reason 2. The stop between them adds no line.
    EXPECT_EQ(heard.events, QStringList({"prepared", "finish 0", "prepared", "finish 2"}));
    EXPECT_EQ(recorder(*player)->source(), QUrl("http://127.0.0.1:1/b.m3u8"));
}

TEST(MoviePlayerSeam, InlinePlayerFullScreenCoversTheWindowAndGoesBackToItsPlace)
{
    Shell shell(Device::Idiom::Tablet);
    UIViewController *page = shell.root.get();
    UIWindow &window = shell.window;
    MPMoviePlayerController player(QUrl("http://127.0.0.1:1/a.m3u8"));
    const QRectF inPage(0, 64, 600, 400);
    player.view()->setFrame(inPage);
    // The page is the place to go back to, so the view must be in it with its frame set before
    // full screen is asked for.
    page->view()->addSubview(player.view());

    player.setFullscreen(true, true);
    EXPECT_TRUE(player.isFullscreen());
    // The move is expected at once, although an animated change was asked for.
    EXPECT_EQ(player.view()->superview(), &window);
    EXPECT_EQ(player.view()->frame(), window.bounds());

    player.setFullscreen(false, false);
    // Both the former parent and the former frame have to be restored; the frame alone would put
    // the view at the right spot in the wrong parent.
    EXPECT_EQ(player.view()->superview(), page->view());
    EXPECT_EQ(player.view()->frame(), inPage);
}
