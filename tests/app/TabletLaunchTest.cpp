// The tablet application launched as the program launches it, against a mirror on 127.0.0.1:
// the stored list's disclaimer once, the about button's settings popover and its screens.
#include "AppDelegate_main.h"
#include "AppTestSupport.h"
#include "Bundle.h"
#include "DeclareViewController.h"
#include "DetailViewPage.h"
#include "LayoutChecks.h"
#include "ListsOnScreenTest.h"
#include "Device.h"
#include "LoopbackHttpServer.h"
#include "MFMailComposeViewController.h"
#include "NotificationCenter.h"
#include "PassSettingViewController.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "UINavigationController.h"
#include "UIPopoverController.h"
#include "UIWindow.h"
#include "UserDefaults.h"
#include "WifiSettingViewController.h"
#include "XInput.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Launches the tablet application inside the test process against a loopback mirror and goes from
// the disclaimer to the settings popover and the pages behind its rows. The first test mostly
// calls the controllers directly, while the later ones share a tour object that works the same
// screens with simulated taps and wheel turns. The tour prepares language, settings and hooks
// before it creates the application, and its destructor restores the process-wide ones among them.
// The order of calls matters: the disclaimer must be passed before the detail page is used, and
// the popover opened before its navigation, settings page or table is asked for.
TEST(TabletLaunch, StoredListBringsTheDisclaimerOnceAndTheAboutButtonTheSettings)
{
    Device::setIdiom(Device::Idiom::Tablet);
    // With no stored list and no recorded acceptance, the launch has to download the list and then
    // ask.
    AppTestSupport::forgetChannelList();
    UserDefaults::standard().removeObjectForKey("Accept_Disclaimer");
    UIApplication::setIdleInhibitor([](bool) {});
    Settings::set("WifiTransferBindAddress", "127.0.0.1");
    // A free port keeps the transfer server from colliding with one already in use on the machine.
    Settings::set("WifiTransferPort", QString::number(AppTestSupport::freePort()));
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = TestSupport::demoChannelList(mirror.url(""))});
    // All eight names lead to the same list, so whichever of them the application reads, it ends
    // at the mirror.
    for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        Settings::set(name, mirror.url("/list.xml"));

    // Created only now, when the idiom, the settings and the mirror are in place for it to read.
    auto application = AppDelegate::create("AppDelegate_main");
    ASSERT_TRUE(application->launch());
    ASSERT_TRUE(application->window()->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(application->disclaimerAlert(), nullptr); // review mode until the list arrives
    // The list has to travel from the mirror first, so the alert is waited for and not expected
    // straight after the launch.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return application->disclaimerAlert() != nullptr; }));
    // A second request while the dialog is up must not stack another one on it, so the count stays
    // at one.
    NotificationCenter::defaultCenter().post("ShowDisclaimerIfany");
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1);
    TestSupport::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(ScreenShot::save(application->window(), "tablet-disclaimer-dialog"));
    // Button 1 accepts, and the acceptance is stored as "1", the value that other tests set
    // beforehand to skip this dialog.
    application->disclaimerAlert()->pressButton(1);
    EXPECT_EQ(UserDefaults::standard().stringForKey("Accept_Disclaimer"), "1");

    auto *detail = dynamic_cast<DetailViewPage *>(application->detailViewController());
    ASSERT_NE(detail, nullptr);
    // The handler is called directly with its own button as the sender; the tour further down taps
    // the button instead.
    detail->onTapAboutBtn(detail->aboutmeBtn());
    ASSERT_NE(detail->popoverControllerAbout(), nullptr);
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(detail->popoverControllerAbout()->contentViewController());
    ASSERT_NE(navigation, nullptr);
    auto *settings = dynamic_cast<PassSettingViewController *>(navigation->topViewController());
    ASSERT_NE(settings, nullptr);
    TestSupport::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(ScreenShot::save(application->window(), "tablet-launch-settings-popover"));
    settings->didSelectRowAtIndexPath(settings->mainTableView(), {0, 4});
    auto *wifi = dynamic_cast<WifiSettingViewController *>(navigation->topViewController());
    ASSERT_NE(wifi, nullptr);
    wifi->webTypeSeg()->tapSegment(1);
    TestSupport::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(ScreenShot::save(application->window(), "tablet-launch-wifi-page"));
    // The popover is shorter than the phone page: the line of sizes still shows, under the picture.
    EXPECT_LE(wifi->fileSizeLabel()->frame().bottom(), wifi->view()->bounds().height());
    EXPECT_LE(wifi->thumbImage()->frame().bottom(), wifi->fileSizeLabel()->frame().top());
    // Goes back to the first mode while the page still exists, so that the choice made above is
    // not what the test leaves behind.
    wifi->webTypeSeg()->tapSegment(0);
    detail->popoverControllerAbout()->dismissPopoverAnimated(false);
    // The popover is closed first, then the application goes, and only then are the list and the
    // idiom reset under it.
    application.reset();
    AppTestSupport::forgetChannelList();
    Device::setIdiom(Device::Idiom::Phone);
}

// The tablet program launched in one language with a stored list, past the disclaimer: the
// detail page and its about button's settings popover, driven with the mouse and the wheel.
class TabletSettingsTour
{
public:
    // Sets up all that the launch reads and creates the application last. It does not launch it: a
    // constructor cannot use the fatal assertions of GoogleTest, so launching is a separate step
    // that returns a bool for the test to assert.
    explicit TabletSettingsTour(const QString &language)
    {
        Bundle::setLanguage(language);
        Device::setIdiom(Device::Idiom::Tablet);
        AppTestSupport::forgetChannelList();
        UserDefaults::standard().removeObjectForKey("Accept_Disclaimer");
        UIApplication::setIdleInhibitor([](bool) {});
        UIApplication::setURLOpener([this](const QUrl &url) { opened << url; return true; });
        MFMailComposeViewController::setMailOpener([this](const QUrl &url) { mails << url; return true; });
        MFMailComposeViewController::setMailHandlerProbe([] { return true; });
        Settings::set("WifiTransferBindAddress", "127.0.0.1");
        Settings::set("WifiTransferPort", QString::number(AppTestSupport::freePort()));
        mirror.route("GET", "/list.xml", {.body = TestSupport::readFile(LIVETV_TEST_DATA_DIR "/channel-list.xml")});
        for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
            Settings::set(name, mirror.url("/list.xml"));
        application = AppDelegate::create("AppDelegate_main");
    }
    // Runs on every way out of a test, also when a failed ASSERT returns early, so it has to cope
    // with a tour that stopped at any stage.
    ~TabletSettingsTour()
    {
        for (UIAlertView *alert : UIAlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // The detail page is null if the launch did not get that far, and the popover is null if
        // it was not opened, so both are checked.
        if (detail() && detail()->popoverControllerAbout())
            detail()->popoverControllerAbout()->dismissPopoverAnimated(false);
        // The application goes while the openers are still in place; they capture this object and
        // are cleared right after.
        application.reset();
        AppTestSupport::forgetChannelList();
        UIApplication::setURLOpener({});
        MFMailComposeViewController::setMailOpener({});
        MFMailComposeViewController::setMailHandlerProbe({});
        Device::setIdiom(Device::Idiom::Phone);
        Bundle::setLanguage("en");
    }

    // Gives false when the launch fails, when no disclaimer comes within the wait, or when the
    // detail controller is of another type. A disclaimer is required, not optional, which is why
    // the constructor forgets the earlier acceptance.
    bool launchPastTheDisclaimer()
    {
        if (!application->launch() || !TestSupport::waitUntil([&] { return application->disclaimerAlert() != nullptr; }))
            return false;
        application->disclaimerAlert()->pressButton(1);
        return detail() != nullptr;
    }
    // Looked up afresh on each call, so it also answers null once the application has been reset
    // in the destructor.
    DetailViewPage *detail() const
    {
        return application ? dynamic_cast<DetailViewPage *>(application->detailViewController()) : nullptr;
    }
    UIPopoverController *popover() const { return detail()->popoverControllerAbout(); }
    UINavigationController *navigation() const
    {
        return dynamic_cast<UINavigationController *>(popover()->contentViewController().get());
    }
    // Takes the first controller on the stack, not the top one, so the settings page is still
    // found while the Wi-Fi page is pushed over it.
    PassSettingViewController *settings() const
    {
        return dynamic_cast<PassSettingViewController *>(navigation()->viewControllers().front().get());
    }
    UITableView *table() const { return settings()->mainTableView(); }

    void openPopover()
    {
        UIDriver::tap(detail()->aboutmeBtn());
        settle();
    }
    // A tap beside the pane, on the dimming.
    void tapOutside()
    {
        const QRectF pane = popover()->paneFrame();
        // Picks the side that has room. With a pane from 600 to 920 the tap lands at x = 20; with
        // one from 30 to 350 the left margin is too narrow and it lands at x = 370. The height is
        // 10 above the pane's lower edge.
        UIDriver::tap(application->window(), QPointF(pane.left() > 40 ? 20 : pane.right() + 20, pane.bottom() - 10));
        settle();
    }
    // The rows' rectangles in the window.
    QRectF rowInWindow(int row) const
    {
        // A null target view converts to the window's coordinates, the ones that the pane's frame
        // is compared in.
        return table()->convertRect(table()->rectForRowAtIndexPath({0, row}), nullptr);
    }
    // Taps a row once it shows (a sheet going away still covers it while it slides out).
    bool tapRow(int row)
    {
        const QPointF point = table()->rectForRowAtIndexPath({0, row}).center();
        // Asks what a tap at the row's centre would hit. While a sheet covers the row, that is not
        // a part of the table, and the wait goes on.
        const bool shows = TestSupport::waitUntil([&] {
            QPoint local;
            return table()->isAncestorOf(UIDriver::targetAt(table(), point, local));
        });
        // The tap is sent even when the wait ran out; the result tells the caller whether the row
        // was reachable, so it has to be asserted.
        UIDriver::tap(table(), point);
        settle();
        return shows;
    }
    void wheel(int delta)
    {
        // Adding the offset keeps the pointer at the same place of the visible part: scrolled down
        // by 80, the point is (60, 230) in the content. Qt counts 120 for one notch of a usual
        // wheel, and a negative value scrolls down.
        UIDriver::wheel(table(), table()->contentOffset() + QPointF(60, 150), delta);
        settle();
    }
    // The event loop's turn: what was handed to deleteLater goes now.
    static void settle()
    {
        // processEvents alone does not carry out deferred deletions, so they are sent explicitly.
        // Without this, views already given up could still be found by the searches below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // The button a bar shows with a title.
    static UIButton *shownButton(UIView *bar, const QString &title)
    {
        // Hidden buttons are passed over, because a bar may hold one with the same title that
        // cannot be tapped. The first match wins, and null means none is shown.
        for (UIButton *button : bar->findChildren<UIButton *>())
            if (button->isVisible() && button->currentTitle() == title)
                return button;
        return nullptr;
    }
    // Taps the button of a bar that has the title, if it shows one.
    static bool tapBarButton(UIView *bar, const QString &title)
    {
        UIButton *button = shownButton(bar, title);
        if (button)
            UIDriver::tap(button);
        // Settles in either case, so the caller goes on from the same state whether or not there
        // was a button.
        settle();
        return button != nullptr;
    }

    // Declared before the application, so it is destroyed after it and the mirror outlasts its
    // client.
    LoopbackHttpServer mirror;
    std::unique_ptr<AppDelegate> application;
    QList<QUrl> opened;
    QList<QUrl> mails;
};

// Goes through the rows in both orientations within one launch per language. Each step has to put
// the settings list back in reach before the next tap, so every sheet, alert or pushed page is
// closed and waited for. Row 3 comes last because it closes the popover that the other rows need.
TEST(TabletLaunch, EverySettingsRowOpensOnATapAndTheListScrollsInBothLanguagesAndOrientations)
{
    for (const QString language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language.toStdString());
        TabletSettingsTour tour(language);
        ASSERT_TRUE(tour.launchPastTheDisclaimer());
        const QString done = Bundle::localizedString("Done");
        // Counts the rounds, since the tour's lists keep growing across the orientations: one
        // address and one mail after landscape, two of each after portrait.
        int rated = 0;
        for (auto orientation : {UIInterfaceOrientation::LandscapeLeft, UIInterfaceOrientation::Portrait}) {
            SCOPED_TRACE(int(orientation));
            ASSERT_TRUE(tour.application->window()->rotateToInterfaceOrientation(orientation));
            tour.openPopover();
            ASSERT_TRUE(tour.popover() && tour.popover()->isPopoverVisible());
            // The pane shows every row whole, and stays on the screen.
            const QRectF pane = tour.popover()->paneFrame();
            EXPECT_TRUE(tour.application->window()->bounds().contains(pane));
            // Checked before any scrolling and with a fatal assertion, as the taps below rely on
            // the rows lying inside the pane.
            for (int row = 0; row < PassSettingViewController::kRowCount; ++row)
                ASSERT_TRUE(pane.contains(tour.rowInWindow(row))) << row;
            tour.wheel(-120);
            tour.wheel(120);

            ASSERT_TRUE(tour.tapRow(0)); // rate
            EXPECT_EQ(tour.opened.size(), ++rated);
            ASSERT_TRUE(tour.tapRow(1)); // feedback
            // Compares with the count already raised by the rate row, since each round sends one
            // mail as well. The mail may arrive later, so it is waited for.
            EXPECT_TRUE(TestSupport::waitUntil([&] { return tour.mails.size() == rated; }));

            ASSERT_TRUE(tour.tapRow(2)); // the disclaimer, closed by its own done button
            auto *declare = dynamic_cast<DeclareViewController *>(tour.settings()->presentedViewController());
            ASSERT_NE(declare, nullptr);
            ASSERT_TRUE(TabletSettingsTour::tapBarButton(declare->navigationbar(), done));
            // The sheet slides out over the list, so the next row is tapped only when it has gone.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return tour.settings()->presentedViewController() == nullptr; }));

            ASSERT_TRUE(tour.tapRow(4)); // the Wi-Fi page, pushed in the popover; back to the list
            ASSERT_NE(dynamic_cast<WifiSettingViewController *>(tour.navigation()->topViewController()), nullptr);
            UIDriver::tap(tour.navigation()->navigationBar()->backButton());
            // The pushed page has to leave the stack first, otherwise the settings table would not
            // be the one on show.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return tour.navigation()->topViewController() == tour.settings(); }));
            tour.wheel(-120);

            ASSERT_TRUE(tour.tapRow(5)); // thumbnails deleted: an alert says so
            ASSERT_TRUE(TestSupport::waitUntil([] { return !UIAlertView::visibleAlerts().isEmpty(); }));
            // Closed before the next tap, which the alert would otherwise take.
            UIAlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
            TabletSettingsTour::settle();

            ASSERT_TRUE(tour.tapRow(6)); // the add-channel page, closed by its close button
            UIViewController *sheet = tour.settings()->presentedViewController();
            ASSERT_NE(sheet, nullptr);
            // This sheet is a navigation controller around the page, so its close button is looked
            // for in that controller's bar.
            auto *sheetNavigation = dynamic_cast<UINavigationController *>(sheet);
            ASSERT_NE(sheetNavigation, nullptr);
            ASSERT_TRUE(TabletSettingsTour::tapBarButton(sheetNavigation->navigationBar(), Bundle::localizedString("CLOSEBUTTON")));
            ASSERT_TRUE(TestSupport::waitUntil([&] { return tour.settings()->presentedViewController() == nullptr; }));

            ASSERT_TRUE(tour.tapRow(3)); // local videos: the popover closes, the detail page presents them
            // The presenter here is the detail page and not the settings page, because the popover
            // holding the latter is closed.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return tour.detail()->presentedViewController() != nullptr; }));
            EXPECT_FALSE(tour.popover()->isPopoverVisible());
            auto *local = dynamic_cast<UINavigationController *>(tour.detail()->presentedViewController());
            ASSERT_NE(local, nullptr);
            ASSERT_TRUE(TabletSettingsTour::tapBarButton(local->navigationBar(), done));
            ASSERT_TRUE(TestSupport::waitUntil([&] { return tour.detail()->presentedViewController() == nullptr; }));

            // Once more the popover, scrolled, then a tap beside it takes it away.
            tour.openPopover();
            ASSERT_TRUE(tour.popover()->isPopoverVisible());
            tour.wheel(-240);
            tour.wheel(240);
            tour.tapOutside();
            // Asked without a wait: the popover has to count as closed as soon as the tap has been
            // handled.
            EXPECT_FALSE(tour.popover()->isPopoverVisible());
        }
    }
}

// The Wi-Fi page pushed in the popover, in each mode, language and orientation: the line of
// sizes shows whole under the picture once its figures came.
TEST(TabletLaunch, WifiPageInThePopoverShowsTheWholeLineOfSizes)
{
    for (const QString language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language.toStdString());
        TabletSettingsTour tour(language);
        ASSERT_TRUE(tour.launchPastTheDisclaimer());
        for (auto orientation : {UIInterfaceOrientation::LandscapeLeft, UIInterfaceOrientation::Portrait}) {
            SCOPED_TRACE(int(orientation));
            ASSERT_TRUE(tour.application->window()->rotateToInterfaceOrientation(orientation));
            tour.openPopover();
            ASSERT_TRUE(tour.tapRow(4));
            auto *wifi = dynamic_cast<WifiSettingViewController *>(tour.navigation()->topViewController());
            ASSERT_NE(wifi, nullptr);
            UILabel *sizes = wifi->fileSizeLabel();
            // Ends with mode 0, so the next orientation, and the launch in the next language, do
            // not start with a transfer mode still chosen.
            for (int mode : {1, 2, 0}) {
                SCOPED_TRACE(mode);
                UISegmentedControl *modes = wifi->webTypeSeg();
                UIDriver::tap(modes, modes->segmentRect(mode).center());
                ASSERT_TRUE(TestSupport::waitUntil([&] { return sizes->text().contains("MB"); }));
                // Lets pending layout and paint events through before the label is measured.
                TabletSettingsTour::settle();
                EXPECT_TRUE(LayoutChecks::showsWholeText(sizes));
                EXPECT_TRUE(LayoutChecks::notCovered(sizes));
            }
            UIDriver::tap(tour.navigation()->navigationBar()->backButton());
            ASSERT_TRUE(TestSupport::waitUntil([&] { return tour.navigation()->topViewController() == tour.settings(); }));
            // Closes the popover, so that the next orientation opens it anew and it is laid out
            // for the turned window.
            tour.tapOutside();
        }
    }
}

// The popover's Wi-Fi page follows the folder while it shows: an upload arriving grows the
// videos' size in its line.
TEST(TabletLaunch, WifiPageSizesFollowTheUploads)
{
    TabletSettingsTour tour("en");
    ASSERT_TRUE(tour.launchPastTheDisclaimer());
    ASSERT_TRUE(tour.application->window()->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    tour.openPopover();
    ASSERT_TRUE(tour.tapRow(4));
    auto *wifi = dynamic_cast<WifiSettingViewController *>(tour.navigation()->topViewController());
    ASSERT_NE(wifi, nullptr);
    UISegmentedControl *modes = wifi->webTypeSeg();
    // This click takes a position on the screen, not in the widget, so the segment's centre is
    // rounded to whole pixels and mapped to global coordinates.
    ASSERT_TRUE(XInput::click(modes->mapToGlobal(modes->segmentRect(1).center().toPoint())));
    UILabel *sizes = wifi->fileSizeLabel();
    // Reads the first number with one decimal from the line: "12.3 MB" gives 12.3. A line without
    // such a number gives -1, which keeps "no figures yet" apart from a true 0.0.
    const auto videos = [&] {
        const QRegularExpressionMatch number = QRegularExpression("([0-9]+\\.[0-9])").match(sizes->text());
        return number.hasMatch() ? number.captured(1).toDouble() : -1.0;
    };
    // Both halves are needed before the upload: a real figure to compare with, and a server that
    // is already in mode 1 to take the file.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return videos() >= 0 && WebServer::sharedWebServer()->type() == 1; }));
    const double before = videos();
    // 4 << 20 is 4194304 bytes, enough to show clearly in a figure with one decimal.
    const QString film = TestSupport::writeFile(TestSupport::freshDirectory("uploads") + "/film.mp4", QByteArray(4 << 20, 'v'));
    const QString url = QString("http://127.0.0.1:%1/upload").arg(Settings::value("WifiTransferPort"));
    ASSERT_EQ(AppTestSupport::httpStatus({"-F", "file=@" + film, url}), "200");
    // With 1.3 before, 5.3 passes and an unchanged 1.3 does not. Asking for 3.9 and not 4 leaves a
    // tenth for the rounding of the figures shown.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return videos() >= before + 3.9 && ListsOnScreen::showsAsDrawn(sizes); }, 10000))
        << sizes->text().toStdString() << ", " << before << " MB before";
    ScreenShot::save(tour.application->window(), "tablet-wifi-after-upload");
    // Leaves mode 1 while the page still exists, before the tour takes the application down.
    modes->tapSegment(0);
}

} // namespace

