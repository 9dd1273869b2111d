/*
 * Checks that every asker gets the same banner object and that a banner tells its delegate whether
 * a picture arrived. The loading waits on the main queue, so a delegate set after the banner is
 * made still hears the result, provided it is set before MainQueue::runPending().
 */
#include "AdBannerView.h"
#include "BannerAdAgent.h"
#include "Device.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIImageView.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

struct RecordingDelegate : AdBannerViewDelegate
{
    QStringList events;
    void adViewDidReceiveAd(AdBannerView *) override { events << "received"; }
    void adViewDidFailToReceiveAd(AdBannerView *) override { events << "failed"; }
};

} // namespace

TEST(BannerAdAgent, OneSharedBannerWhoseDelegateIsTheLatestAsker)
{
    VirtualTimeScope scope;
    Device::setIdiom(Device::Idiom::Tablet);
    Settings::set("AdKeyTablet", "0123456789abcdef0123456789abcdef");
    Settings::set("AdBannerAddress", "");
    RecordingDelegate first, second;
    AdBannerView *banner = BannerAdAgent::getInstance().getBannerAd(&first);
    EXPECT_EQ(BannerAdAgent::getInstance().getBannerAd(&second), banner);
    EXPECT_EQ(banner->delegate(), &second);
    EXPECT_EQ(banner->applicationKey(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(banner->adType(), 2);
    EXPECT_EQ(banner->viewPointType(), 512);

    // With no ad address the banner reports a failed ad to its delegate of that moment.
    MainQueue::runPending();
    // The second request replaced the delegate before the queue ran, so the first asker hears
    // nothing of the failure.
    EXPECT_TRUE(first.events.isEmpty());
    EXPECT_EQ(second.events, QStringList{"failed"});
    EXPECT_FALSE(banner->hasAd());
}

TEST(AdBannerView, LoadsItsPictureThroughTheImageLoader)
{
    VirtualTimeScope scope;
    Settings::set("AdBannerAddress", "http://127.0.0.1:1/banner.png");
    QStringList asked;
    UIImageView::setURLImageLoader([&](QObject *, const QString &url, UIImageView::ImageCallback done) {
        asked << url;
        QImage picture(320, 50, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The answer comes before the loader returns, so one runPending() carries the load to its
        // end. An address with another ending, such as "/missing", gets a null image, which the
        // banner must report as a failed ad.
        done(url.endsWith("banner.png") ? picture : QImage());
    });
    RecordingDelegate delegate;
    AdBannerView banner("key", 1, QRectF(0, 0, 320, 50));
    banner.setDelegate(&delegate);
    MainQueue::runPending();
    EXPECT_EQ(asked, QStringList{"http://127.0.0.1:1/banner.png"});
    EXPECT_EQ(delegate.events, QStringList{"received"});
    EXPECT_TRUE(banner.hasAd());

    Settings::set("AdBannerAddress", "http://127.0.0.1:1/missing");
    AdBannerView broken("key", 1);
    broken.setDelegate(&delegate);
    MainQueue::runPending();
    EXPECT_EQ(delegate.events, QStringList({"received", "failed"}));
    // The loader holds a reference to the local list, so it must be gone before this test returns.
    UIImageView::setURLImageLoader({});
}
