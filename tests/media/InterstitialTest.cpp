// The house interstitial and the second ad network, with pictures from a loopback server.
#include "AdInterstitial.h"
#include "LoopbackHttpServer.h"
#include "MediaTestSupport.h"
#include "SecondAdNetwork.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "UIImageView.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Runs the house ad and the second network's banner and interstitial on a picture drawn in memory,
// served by a loopback server and fetched through an image loader the fixture installs. The
// delegates append a line for each callback, so a test can check the order of calls as well as
// their presence. Addresses sit in Settings and the loader in UIImageView, both shared by the
// process, so the fixture resets them after each test. An address has to be set before an ad is
// made or loaded, and a test waits, or turns the virtual queue, before it relies on the outcome.
QByteArray adPicture()
{
    QImage picture(300, 500, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("精彩节目\n每晚八点"));
    // Ends the drawing before the picture is encoded, so the PNG is taken from a finished image.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Writes down the callbacks and gives the ad its two answers: whether an unseen ad may expire, and
// which screen to present from.
struct RecordingDelegate : AdInterstitialDelegate
{
    void interstitialDidReceiveAd(AdInterstitial *) override { events << "received"; }
    void interstitialDidFailToReceiveAd(AdInterstitial *) override { events << "failed"; }
    void interstitialWillPresent(AdInterstitial *) override { events << "will present"; }
    void interstitialDidDismiss(AdInterstitial *) override { events << "dismissed"; }
    bool interstitialShouldExpire(AdInterstitial *) override
    {
        // The question is recorded too, so an ad that was asked and kept differs from one that was
        // never asked.
        events << "expire?";
        return expire;
    }
    UIViewController *viewControllerForPresentingInterstitial() override { return screen; }
    QStringList events;
    bool expire = false;
    // Not owned. It stays null in the expiry test, which never shows its ad.
    UIViewController *screen = nullptr;
};

// Codes become part of the event text, so code 1 reads "banner failed 1" or "load failed 1". The
// publisher is empty until a test fills it in.
struct RecordingSecondDelegate : SecondAdDelegate
{
    QString adPublisherId() override { return publisher; }
    void adBannerWillDisplayAd(SecondAdBannerView *) override { events << "banner shown"; }
    void adBannerFailedDisplayAd(SecondAdBannerView *, int code) override { events << QString("banner failed %1").arg(code); }
    void adInterstitialDidLoad(SecondAdInterstitial *) override { events << "loaded"; }
    void adInterstitialFailedToLoad(SecondAdInterstitial *, int code) override { events << QString("load failed %1").arg(code); }
    void adInterstitialDidDismiss(SecondAdInterstitial *) override { events << "dismissed"; }
    QString publisher;
    QStringList events;
};

// The server is a member, so each test gets a new one and its request counts start from zero.
class Interstitial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.route("GET", "/ad.png", {.headers = {{"Content-Type", "image/png"}}, .body = adPicture()});
        // Pictures come over HTTP, as the application's logo loader brings them.
        UIImageView::setURLImageLoader([this](QObject *, const QString &url, UIImageView::ImageCallback done) {
            // A failed reply is passed on as a null image, so the callback hears of failures too.
            // The reply is deleted through deleteLater because it is still emitting its own signal
            // here.
            QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
                reply->deleteLater();
                done(reply->error() == QNetworkReply::NoError ? QImage::fromData(reply->readAll()) : QImage());
            });
        });
    }
    void TearDown() override
    {
        // The installed loader captures this fixture, so it must be dropped before the fixture
        // goes.
        UIImageView::setURLImageLoader({});
        Settings::set("AdInterstitialAddress", "");
        Settings::set("AdBannerAddress", "");
    }

    QNetworkAccessManager network;
    LoopbackHttpServer server;
};

// Searches the whole view tree by object name and gives null when there is no such button. The
// screen itself must not be null, which callers assert first.
UIButton *closeButton(UIViewController *screen)
{
    return screen->view()->findChild<UIButton *>(QStringLiteral("interstitialClose"));
}

} // namespace

// The failure is awaited first, so both ways of showing are tried on an ad known to have failed.
// The list still holding just "failed" proves that neither told the delegate of a presentation.
TEST_F(Interstitial, WithoutAnAddressTheAdFailsAndShowDoesNothing)
{
    Settings::set("AdInterstitialAddress", "");
    PhoneWindow phone;
    RecordingDelegate delegate;
    delegate.screen = phone.root.get();
    AdInterstitial ad("0123456789abcdef0123456789abcdef");
    ad.setDelegate(&delegate);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !delegate.events.isEmpty(); }));

    ad.show();
    ad.presentFromRootViewController(phone.root.get());
    EXPECT_EQ(delegate.events, QStringList{"failed"});
    EXPECT_FALSE(ad.isReady());
    EXPECT_EQ(phone.root->presentedViewController(), nullptr);
}

TEST_F(Interstitial, LoadsFromTheAddressShowsAndTheCloseButtonReachesTheDelegate)
{
    Settings::set("AdInterstitialAddress", server.url("/ad.png"));
    PhoneWindow phone;
    RecordingDelegate delegate;
    delegate.screen = phone.root.get();
    AdInterstitial *ad = AdInterstitialManager::shared().interstitialForKey("phone-key");
    // The manager keeps one ad per key: asking twice gives the same pointer.
    EXPECT_EQ(AdInterstitialManager::shared().interstitialForKey("phone-key"), ad);
    // Set after the manager hands the ad out, yet "received" is still heard, because the outcome
    // of the load comes later, from the event loop.
    ad->setDelegate(&delegate);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ad->isReady(); }));

    ad->show();
    UIViewController *shown = phone.root->presentedViewController();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(MediaTestSupport::saveScreenshot(phone.window->grab().toImage(), "interstitial-phone.png"));
    EXPECT_FALSE(ad->isReady()); // one showing at a time

    UIDriver::tap(closeButton(shown));
    EXPECT_EQ(phone.root->presentedViewController(), nullptr);
    EXPECT_EQ(delegate.events, QStringList({"received", "will present", "dismissed"}));
    // A shown ad is spent: the next one is fetched for the next show.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ad->isReady(); }));
    // One request for the picture that was shown and one for its replacement; a needless extra
    // fetch would make it 3.
    EXPECT_EQ(server.requestCount("/ad.png"), 2);

    // The old pointer is not used past this point. Asking for the key again must still give an ad,
    // and the second removal keeps that one from staying in the shared manager for later tests.
    AdInterstitialManager::shared().removeInterstitialForKey("phone-key");
    EXPECT_NE(AdInterstitialManager::shared().interstitialForKey("phone-key"), nullptr);
    AdInterstitialManager::shared().removeInterstitialForKey("phone-key");
}

TEST_F(Interstitial, AnUnseenAdExpiresOnlyWhenTheDelegateSaysSo)
{
    // Time moves only by advance() here, so whole ad lifetimes pass without waiting.
    VirtualTimeScope scope;
    // The address only has to be present: the loader below answers without contacting it.
    Settings::set("AdInterstitialAddress", "http://127.0.0.1:1/ad.png");
    int loads = 0;
    UIImageView::setURLImageLoader([&](QObject *, const QString &, UIImageView::ImageCallback done) {
        ++loads;
        QImage picture(10, 10, QImage::Format_RGB32);
        picture.fill(Qt::red);
        done(picture);
    });
    RecordingDelegate delegate;
    AdInterstitial ad("key");
    ad.setDelegate(&delegate);
    // Runs the queued load. The loader answers on the spot, so the ad is ready straight
    // afterwards.
    MainQueue::runPending();
    ASSERT_TRUE(ad.isReady());

    // First lifetime: the delegate refuses, so the ad stays ready and loads stays 1.
    MainQueue::advance(AdInterstitial::kAdLifetime);
    EXPECT_EQ(delegate.events, QStringList({"received", "expire?"}));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(ad.isReady());

    delegate.expire = true;
    // Second lifetime: being asked again shows that a refusal only lasts one lifetime. This time
    // the answer is yes, so loads goes to 2 and a second "received" follows.
    MainQueue::advance(AdInterstitial::kAdLifetime);
    EXPECT_EQ(delegate.events, QStringList({"received", "expire?", "expire?", "received"}));
    EXPECT_EQ(loads, 2);
}

TEST_F(Interstitial, SecondNetworkNeedsAPublisherIdThenShowsBannerAndInterstitial)
{
    Settings::set("AdBannerAddress", server.url("/ad.png"));
    Settings::set("AdInterstitialAddress", server.url("/ad.png"));
    PhoneWindow phone;
    RecordingSecondDelegate delegate;
    SecondAdBannerView silent(0, QRectF(-320, 667, 320, 48), &delegate);
    silent.start();
    SecondAdInterstitial unloaded(&delegate);
    unloaded.load();
    // Both failures are told within start() and load(), so nothing is waited for.
    EXPECT_EQ(delegate.events, QStringList({"banner failed 1", "load failed 1"}));

    // Emptied so that the count of 2 below covers the new banner and interstitial alone.
    delegate.events.clear();
    delegate.publisher = "0a1b2c3d";
    auto *banner = new SecondAdBannerView(0, QRectF(-320, 667, 320, 48), &delegate);
    phone.root->view()->addSubview(banner);
    banner->start();
    SecondAdInterstitial interstitial(&delegate);
    interstitial.load();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate.events.size() == 2; }));
    // The two pictures may arrive in either order, so the entries are looked up rather than
    // compared as a list.
    EXPECT_TRUE(delegate.events.contains("banner shown"));
    EXPECT_TRUE(delegate.events.contains("loaded"));
    EXPECT_TRUE(banner->hasAd());

    interstitial.presentFromRootViewController(phone.root.get());
    ASSERT_NE(phone.root->presentedViewController(), nullptr);
    UIDriver::tap(closeButton(phone.root->presentedViewController()));
    EXPECT_EQ(delegate.events.last(), "dismissed");
}
