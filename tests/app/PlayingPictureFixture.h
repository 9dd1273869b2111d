#pragma once

// The launched application (the tablet's split view or the phone's drawer) playing a flat orange
// picture, a native GL window of its own, from a loopback server; and the screen as the X server
// composes it, which is what the user sees of the picture and of what lies over it.
#include "AppDelegate_iphone.h"
#include "AppDelegate_main.h"
#include "AppTestSupport.h"
#include "ConfigAgent.h"
#include "DetailViewPage.h"
#include "Device.h"
#include "LoopbackHttpServer.h"
#include "LoopbackMediaServer.h"
#include "MasterViewController.h"
#include "MenuNavigationController.h"
#include "MediaFixtures.h"
#include "PlayerPager.h"
#include "PrivateSessionBus.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "UINavigationController.h"
#include "UIPopoverController.h"
#include "UISplitViewController.h"
#include "UIWindow.h"
#include "UserDefaults.h"
#include "VqMovieGLView.h"
#include "VqMovieViewController.h"
#include "LiveViewController.h"
#include "LiveViewController_iphone.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

// The part of the screen at `area` (global coordinates) as the X server composes it.
inline QImage screenAt(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

inline QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint()), widget->size());
}

// The share of pixels of two images of one size whose channels differ by at most 16.
inline double shareAlike(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    qint64 alike = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            alike += qAbs(qRed(left[x]) - qRed(right[x])) <= 16 && qAbs(qGreen(left[x]) - qGreen(right[x])) <= 16
                && qAbs(qBlue(left[x]) - qBlue(right[x])) <= 16;
    }
    return double(alike) / double(a.width() * a.height());
}

inline bool isOrange(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 90 && qGreen(pixel) < 170 && qBlue(pixel) < 60;
}

class PlayingPictureFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "the composed screen is read from an X server";
        UIApplication::setIdleInhibitor([](bool) {});
        AppTestSupport::forgetChannelList();
        ConfigAgent::getInstance().Appstate = "1";
        UserDefaults::standard().setString("1", "Accept_Disclaimer");
        ASSERT_FALSE(MediaFixtures::path("flat.ts").isEmpty());
        media = std::make_unique<LoopbackMediaServer>(MediaFixtures::directory(), LoopbackMediaServer::Files);
        stream = media->url("flat.ts");
        mirror.route("GET", "/list.xml", {.body = AppTestSupport::demoList(mirror.url(""), stream)});
        for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
            Settings::set(name, mirror.url("/list.xml"));
    }
    void TearDown() override { closeApplication(); }

    void closeApplication()
    {
        for (UIAlertView *alert : UIAlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        if (flow)
            flow->stopVedioAll();
        flow = nullptr;
        detail = nullptr;
        table = nullptr;
        window = nullptr;
        application.reset();
        AppTestSupport::forgetChannelList();
        ConfigAgent::getInstance().Appstate = "1";
        Device::setIdiom(Device::Idiom::Phone);
    }

    // Launches the tablet's split view (landscape) or the phone's drawer, taps the first channel
    // and waits until its flat picture is on the screen; the middle of the picture (clear of the
    // player's bars) is then the area the checks read.
    void launchAndPlay(Device::Idiom idiom)
    {
        launch(idiom);
        if (!HasFatalFailure())
            playFirstChannel();
    }

    // The tablet's split view (landscape) or the phone's drawer, its channel list filled.
    void launch(Device::Idiom idiom)
    {
        Device::setIdiom(idiom);
        const bool tablet = idiom == Device::Idiom::Tablet;
        application = AppDelegate::create(tablet ? "AppDelegate_main" : "AppDelegate_iphone");
        ASSERT_TRUE(application->launch());
        window = application->window();
        if (tablet) {
            ASSERT_TRUE(window->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
            detail = dynamic_cast<DetailViewPage *>(application->detailViewController());
            ASSERT_NE(detail, nullptr);
            auto split = std::dynamic_pointer_cast<UISplitViewController_Custom>(window->rootViewController());
            ASSERT_NE(split, nullptr);
            auto *navigation = dynamic_cast<UINavigationController *>(split->masterViewController());
            ASSERT_NE(navigation, nullptr);
            auto *master = dynamic_cast<MasterViewController *>(navigation->topViewController());
            ASSERT_NE(master, nullptr);
            table = master->liveViewController()->mainTableView();
            flow = &detail->playerPagerView()->flow();
        } else {
            LiveViewController_iphone *channels = static_cast<AppDelegate_iphone *>(application.get())->liveViewController_iphone();
            table = channels->mainTableView();
            flow = &channels->flow();
        }
        ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() >= 1 && table->numberOfRowsInSection(0) >= 1; }));
    }

    void playFirstChannel()
    {
        UIDriver::tap(table->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return flow->vc() && flow->vc()->path() == stream; }, 20000));
        VqMovieGLView *picture = nullptr;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return (picture = flow->vc()->view()->findChild<VqMovieGLView *>()); }, 20000))
            << "the picture is drawn with OpenGL";
        const QRect whole = globalRect(picture);
        probe = whole.adjusted(0, whole.height() / 4, 0, -whole.height() / 4);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return isOrange(screenAt(probe).pixel(probe.width() / 2, probe.height() / 2)); }, 20000))
            << "the picture never reached the screen";
        reference = screenAt(probe);
    }

    std::unique_ptr<AppDelegate> application;
    UIWindow *window = nullptr;
    DetailViewPage *detail = nullptr;
    UITableView *table = nullptr; // the channel list
    PlayRequestFlow *flow = nullptr;
    LoopbackHttpServer mirror;
    std::unique_ptr<LoopbackMediaServer> media;
    QString stream;
    QRect probe;
    QImage reference;
};
