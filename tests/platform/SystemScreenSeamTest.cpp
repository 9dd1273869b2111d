// The system movie player, the web view and the interstitial on their headless engines: what
// screens ask of them, and what a test can make the media or the page do.
#include "AdInterstitial.h"
#include "MPMoviePlayerController.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIImageView.h"
#include "UIWebView.h"

#include <gtest/gtest.h>

namespace {

RecordingMoviePlaybackEngine *recorder(MPMoviePlayerController &player)
{
    return dynamic_cast<RecordingMoviePlaybackEngine *>(player.engine());
}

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
    ~Heard() { NotificationCenter::defaultCenter().removeObserver(this); }
    QStringList events;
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
    EXPECT_EQ(engine->calls(), QStringList{"source http://127.0.0.1:1/live.m3u8"});

    engine->firePrepared();
    EXPECT_EQ(engine->calls(), QStringList({"source http://127.0.0.1:1/live.m3u8", "seek 12.5", "play"}));
    EXPECT_TRUE(player.isPreparedToPlay());
    EXPECT_TRUE(player.isPlaying());

    // A new address stops the old one and is loaded only when asked to play.
    player.setContentURL(QUrl("http://127.0.0.1:1/other.m3u8"));
    EXPECT_FALSE(player.isPreparedToPlay());
    player.play();
    EXPECT_EQ(engine->calls().mid(3), QStringList({"stop", "source http://127.0.0.1:1/other.m3u8", "play"}));
    player.stop();
    engine->fireFailed("no route");
    engine->fireEnded();
    EXPECT_EQ(heard.events, QStringList({"prepared", "finish 1 no route", "finish 0"}));
}

TEST(WebViewSeam, DelegateDecidesEveryNavigationAndAnEmptyAddressLoadsNothing)
{
    struct Delegate : UIWebViewDelegate
    {
        bool webViewShouldStartLoadWithRequest(UIWebView *, const QUrl &url, UIWebViewNavigationType type) override
        {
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

    view.loadRequest(QUrl());
    view.loadRequest(QUrl("http://127.0.0.1:1/help.html"));
    engine->finish();
    EXPECT_FALSE(engine->tapLink(QUrl("http://127.0.0.1:1/refused?ch=x")));
    EXPECT_TRUE(engine->tapLink(QUrl("http://127.0.0.1:1/next.html")));
    engine->fail("gone");

    const int link = int(UIWebViewNavigationType::LinkClicked), other = int(UIWebViewNavigationType::Other);
    EXPECT_EQ(delegate.asked, QStringList({QString("%1 /help.html").arg(other), QString("%1 /refused").arg(link),
                                           QString("%1 /next.html").arg(link)}));
    EXPECT_EQ(delegate.events, QStringList({"start", "finish", "start", "fail gone"}));
    EXPECT_EQ(view.request().path(), "/next.html");
    EXPECT_TRUE(view.canGoBack());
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
    UIImageView::setURLImageLoader([&](QObject *, const QString &, UIImageView::ImageCallback done) { deliver = done; });
    {
        PageDelegate pageDelegate(told);
        AdDelegate adDelegate(told);
        view.setDelegate(&pageDelegate);
        ad.setDelegate(&adDelegate);
        view.loadRequest(QUrl("http://127.0.0.1:1/help.html"));
        MainQueue::runPending();
        ASSERT_TRUE(deliver);
    }
    dynamic_cast<RecordingWebPageEngine *>(view.engine())->finish();
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    deliver(picture);

    EXPECT_TRUE(told.isEmpty()) << told.join(", ").toStdString();
    EXPECT_EQ(view.delegate(), nullptr);
    EXPECT_EQ(ad.delegate(), nullptr);
    EXPECT_TRUE(ad.isReady());
    UIImageView::setURLImageLoader({});
    Settings::set("AdInterstitialAddress", "");
}
