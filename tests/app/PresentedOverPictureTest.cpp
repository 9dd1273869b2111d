// What is presented over a playing channel of the launched application (the tablet's guide and
// settings popovers with their dimming; an alert and a tip on either device) stands above the
// picture on the screen itself. The picture is a native GL window of its own, so only the X server's composed image
// (its root window read back) shows what the user sees: each presented view, drawn over the
// picture as the screen showed it before, must be what the screen shows now.
#include "PlayingPictureFixture.h"
#include "TipViewWithText.h"

namespace {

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

class PresentedOverPictureTest : public PlayingPictureFixture
{
protected:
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
