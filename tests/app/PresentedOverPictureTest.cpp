// What is presented over a playing channel of the launched application (the tablet's guide and
// settings popovers with their dimming; an alert and a tip on either device) stands above the
// picture on the screen itself. The picture is a native GL window of its own, so only the X server's composed image
// (its root window read back) shows what the user sees: each presented view, drawn over the
// picture as the screen showed it before, must be what the screen shows now.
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
#include "TipViewWithText.h"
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

namespace {

// The part of the screen at `area` (global coordinates) as the X server composes it.
QImage screenAt(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint()), widget->size());
}

// The share of pixels of two images of one size whose channels differ by at most 16.
double shareAlike(const QImage &a, const QImage &b)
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

double meanBrightness(const QImage &image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum += qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]);
    }
    return double(sum) / double(3 * qMax(1, image.width() * image.height()));
}

bool isOrange(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 90 && qGreen(pixel) < 170 && qBlue(pixel) < 60;
}

class PresentedOverPictureTest : public ::testing::Test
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
        Device::setIdiom(idiom);
        const bool tablet = idiom == Device::Idiom::Tablet;
        application = AppDelegate::create(tablet ? "AppDelegate_main" : "AppDelegate_iphone");
        ASSERT_TRUE(application->launch());
        window = application->window();
        UITableView *table = nullptr;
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

    // The window's views presented since `before`, bottom first.
    QList<UIView *> presentedSince(const QList<UIView *> &before) const
    {
        QList<UIView *> presented;
        for (UIView *view : window->subviews())
            if (!before.contains(view) && !view->isHidden())
                presented.append(view);
        return presented;
    }

    // The picture's area as it was, with the presented views drawn over it in their order.
    QImage expectedOver(const QList<UIView *> &presented) const
    {
        QImage expected = reference.copy();
        QPainter painter(&expected);
        for (UIView *view : presented)
            view->render(&painter, view->mapToGlobal(QPoint()) - probe.topLeft(), QRegion(), QWidget::DrawChildren);
        return expected;
    }

    // Waits until the screen over the picture shows the views presented since `before` as they
    // are drawn, once they cover a good part of it; saves what the screen showed under `name`.
    void expectAboveThePicture(const QList<UIView *> &before, const QString &name)
    {
        QList<UIView *> presented;
        QImage screen, expected;
        const bool shown = TestSupport::waitUntil([&] {
            presented = presentedSince(before);
            if (presented.isEmpty())
                return false;
            expected = expectedOver(presented);
            screen = screenAt(probe);
            return shareAlike(expected, reference) < 0.9 && shareAlike(screen, expected) > 0.97;
        });
        QDir().mkpath(QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots"));
        screen.save(QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/%1.png").arg(name));
        if (!shown)
            expected.save(QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/%1-expected.png").arg(name));
        QStringList frames;
        for (const UIView *view : presented)
            frames << QStringLiteral("%1 at %2,%3 %4x%5").arg(view->metaObject()->className()).arg(view->x()).arg(view->y()).arg(view->width()).arg(view->height());
        EXPECT_TRUE(shown) << qPrintable(name) << ": " << qPrintable(frames.join(", ")) << " presented; they cover "
                           << 1 - shareAlike(expected, reference) << " of the picture, "
                           << shareAlike(screen, expected) << " of its pixels are as drawn";
        EXPECT_TRUE(screenAt(globalRect(window)).save(QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/%1-window.png").arg(name)));
    }

    // The mean brightness over the picture where no presented view is opaque, relative to the
    // picture alone: below 1 where the dimming lies over it.
    double dimmingOutside(const QRectF &opaqueFrame) const
    {
        const QRect opaque = QRect(window->mapToGlobal(opaqueFrame.topLeft().toPoint()), opaqueFrame.size().toSize());
        QRect clear = probe;
        clear.setRight(qMin(probe.right(), opaque.left() - 1));
        if (clear.width() < 16)
            return 1;
        const QRect local = clear.translated(-probe.topLeft());
        return meanBrightness(screenAt(clear)) / meanBrightness(reference.copy(local));
    }

    std::unique_ptr<AppDelegate> application;
    UIWindow *window = nullptr;
    DetailViewPage *detail = nullptr;
    PlayRequestFlow *flow = nullptr;
    LoopbackHttpServer mirror;
    std::unique_ptr<LoopbackMediaServer> media;
    QString stream;
    QRect probe;
    QImage reference;
};

} // namespace

// The guide (its button beside the title) and the settings (the ⓘ button) hang over the
// picture with the dimming behind them; a tap on the dimming takes each away again.
TEST_F(PresentedOverPictureTest, GuideAndSettingsPopoversLieAboveThePlayingPictureAndDimIt)
{
    launchAndPlay(Device::Idiom::Tablet);
    if (HasFatalFailure())
        return;
    const struct
    {
        int buttonTag;
        QString name;
        UIPopoverController *(DetailViewPage::*popover)() const;
    } popovers[] = {{DetailViewPage::kPlayerlistButtonTag, "tablet-guide-popover-over-picture", &DetailViewPage::popoverControllerPlayerlist},
                    {DetailViewPage::kAboutButtonTag, "tablet-settings-popover-over-picture", &DetailViewPage::popoverControllerAbout}};
    for (const auto &c : popovers) {
        const QList<UIView *> before = window->subviews();
        auto *button = static_cast<UIButton *>(detail->toolbar()->viewWithTag(c.buttonTag));
        ASSERT_NE(button, nullptr) << qPrintable(c.name);
        ASSERT_FALSE(button->isHidden()) << qPrintable(c.name);
        UIDriver::tap(button);
        UIPopoverController *popover = (detail->*c.popover)();
        ASSERT_TRUE(popover && popover->isPopoverVisible()) << qPrintable(c.name);
        ASSERT_TRUE(popover->paneFrame().intersects(QRectF(window->mapFromGlobal(probe.topLeft()), probe.size())))
            << qPrintable(c.name) << ": the popover hangs over the picture";
        expectAboveThePicture(before, c.name);
        EXPECT_LT(dimmingOutside(popover->paneFrame()), 0.95) << qPrintable(c.name) << ": the picture is dimmed";

        UIDriver::tap(window, QPointF(window->mapFromGlobal(probe.topLeft())) + QPointF(20, 20));
        EXPECT_FALSE(popover->isPopoverVisible()) << qPrintable(c.name);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return shareAlike(screenAt(probe), reference) > 0.97; }))
            << qPrintable(c.name) << ": the picture shows again undimmed";
    }
}

// An alert over the playing picture, with its dimming, and a reminder that no desktop service
// took, shown as a tip in the window: on the tablet's detail page and over the phone's player.
TEST_F(PresentedOverPictureTest, AnAlertAndATipLieAboveThePlayingPicture)
{
    for (const Device::Idiom idiom : {Device::Idiom::Tablet, Device::Idiom::Phone}) {
        const QString device = idiom == Device::Idiom::Tablet ? "tablet" : "phone";
        launchAndPlay(idiom);
        if (HasFatalFailure())
            return;
        QList<UIView *> before = window->subviews();
        auto *alert = new UIAlertView("Playing", "An alert over the picture", nullptr, "OK");
        alert->show();
        expectAboveThePicture(before, device + "-alert-over-picture");
        UIDriver::tap(alert->buttonAtIndex(0));
        EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return shareAlike(screenAt(probe), reference) > 0.97; })) << qPrintable(device);

        PrivateSessionBus bus(PrivateSessionBus::Daemon::None);
        ASSERT_TRUE(bus.isReady()) << qPrintable(bus.error());
        UIApplication &app = UIApplication::sharedApplication();
        app.setNotificationBus(bus.connection());
        app.cancelAllLocalNotifications();
        before = window->subviews();
        UILocalNotification reminder;
        reminder.fireDate = QDateTime::currentDateTime();
        reminder.alertBody = QString::fromUtf8("《新闻联播》马上开始了");
        reminder.repeatInterval = NSCalendarUnit::Era;
        app.scheduleLocalNotification(reminder);
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            for (UIView *view : presentedSince(before))
                if (qobject_cast<TipViewWithText *>(view) && view->alpha() >= 1)
                    return true;
            return false;
        })) << qPrintable(device);
        expectAboveThePicture(before, device + "-tip-over-picture");
        app.cancelAllLocalNotifications();
        app.setNotificationBus(std::nullopt);
        closeApplication();
    }
}
