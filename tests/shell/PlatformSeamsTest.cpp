/*
 * Installs the platform seams and checks their effect through the views: an image view given a URL
 * ends up with the picture, and an alert request becomes a visible alert view. Logos come from an
 * HTTP server inside the test, which fixes the replies and, in the second test, their order.
 * Loading is asynchronous, so each test waits for an image before looking further.
 */
#include "AlertSeam.h"
#include "LogoCache.h"
#include "LoopbackHttpServer.h"
#include "PlatformSeams.h"
#include "TestSupport.h"
#include "UIAlertView.h"
#include "UIImageView.h"
#include "UIWindow.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

TEST(PlatformSeams, ImageViewsLoadThroughTheLogoCacheAndAlertsShow)
{
    installPlatformSeams();

    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    QByteArray png;
    // The buffer writes straight into png, which must therefore outlive it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");

    LoopbackHttpServer server;
    server.route("GET", "/logo.png", {.headers = {{"Content-Type", "image/png"}}, .body = png});
    UIImageView view(QRectF(0, 0, 8, 8));
    view.setImageWithURL(server.url("/logo.png"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.image().isNull(); }));

    UIWindow window;
    window.makeKeyAndVisible();
    AlertSeam::show({"Tip", "UseCellNetWorkTip", {"OK"}});
    // Stops the test when there is no alert, since the next lines index the first one.
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->message(), "UseCellNetWorkTip");
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->buttonTitleAtIndex(0), "OK");
}

// A cell reused for another channel before its logo arrived: the earlier reply is neither shown
// nor stored, the new logo is both.
TEST(PlatformSeams, AnImageViewMovedOnDropsAndDoesNotStoreTheEarlierLogo)
{
    installPlatformSeams();
    const auto pngOf = [](Qt::GlobalColor color) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(color);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    };
    LoopbackHttpServer server;
    // Held back 300 ms so that the second request, sent right after, is answered first. Red and
    // green then tell which reply the view shows.
    server.route("GET", "/slow.png", {.headers = {{"Content-Type", "image/png"}}, .body = pngOf(Qt::red), .delayMs = 300});
    server.route("GET", "/now.png", {.headers = {{"Content-Type", "image/png"}}, .body = pngOf(Qt::green)});
    UIImageView view(QRectF(0, 0, 8, 8));
    view.setImageWithURL(server.url("/slow.png"));
    view.setImageWithURL(server.url("/now.png"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.image().isNull(); }));
    EXPECT_EQ(view.image().image().pixelColor(0, 0), QColor(Qt::green));
    // The condition is never true, so this waits the full 800 ms, 500 ms beyond the delay.
    // Checking the cache at once would prove nothing about the late reply.
    TestSupport::waitUntil([] { return false; }, 800); // the slow reply comes and goes
    EXPECT_EQ(view.image().image().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_FALSE(LogoCache::lookup(server.url("/slow.png")).has_value());
    EXPECT_TRUE(LogoCache::lookup(server.url("/now.png")).has_value());
}
