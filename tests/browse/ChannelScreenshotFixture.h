#pragma once

// The phone channel screens in a window with coloured logo badges, saved into the build tree
// for a look.
#include "MenuNavigationController.h"
#include "TestSupport.h"
#include "UIImageView.h"
#include "UIWindow.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

class ChannelScreenshotFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Logos: a coloured badge per address, as the logo cache would hand them out.
        UIImageView::setURLImageLoader([](QObject *, const QString &url, UIImageView::ImageCallback done) {
            QImage logo(88, 88, QImage::Format_ARGB32);
            logo.fill(Qt::transparent);
            QPainter painter(&logo);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor::fromHsv(int(qHash(url) % 360), 160, 200));
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(4, 4, 80, 80), 16, 16);
            done(logo);
        });
        window.makeKeyAndVisible();
    }
    void TearDown() override { UIImageView::setURLImageLoader({}); }

    // As the drawer shows its centre.
    void show(const UIViewController::Ptr &screen)
    {
        window.setRootViewController(std::make_shared<MenuNavigationController>(screen));
    }
    void save(const QString &name)
    {
        TestSupport::waitUntil([] { return false; }, 300);
        const QString dir = QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(window.grab().toImage().save(dir + "/" + name));
    }

    UIWindow window;
};
