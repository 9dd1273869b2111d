#include "AlertSeam.h"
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
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->message(), "UseCellNetWorkTip");
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->buttonTitleAtIndex(0), "OK");
}
