// The tablet's settings and about popovers: their rows in each mode, what each row does, and
// how they look in a popover over a white screen.
#include "AppDelegate_main.h"
#include "Bundle.h"
#include "ConfigAgent.h"
#include "DeclareViewController.h"
#include "Device.h"
#include "MFMailComposeViewController.h"
#include "MainQueue.h"
#include "PassSettingViewController.h"
#include "PopAboutController.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "TestSupport.h"
#include "ThumbnailCleaner.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIPopoverController.h"
#include "UIWindow.h"
#include "UserDefaults.h"
#include "WifiSettingViewController.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Puts a plain white root controller in a key window on the tablet idiom and exercises the
// settings and about tables by asking their data source for cells and calling row selection
// directly. Addresses and mails that a row sends out are diverted into two lists, which the tests
// then read. The diversions, the idiom and Appstate belong to the whole process, so SetUp installs
// what the tests need and TearDown puts it back. A controller has to go through showInPopover
// before a screenshot can show it, because the shot is taken of the window.
class SettingsScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device::setIdiom(Device::Idiom::Tablet);
        window = std::make_unique<UIWindow>();
        root->view()->setBackgroundColor(Qt::white);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Returning true reports the address as opened. Both openers capture this fixture, so they
        // must not outlive it.
        UIApplication::setURLOpener([this](const QUrl &url) { opened << url; return true; });
        MFMailComposeViewController::setMailOpener([this](const QUrl &url) { mails << url; return true; });
        // A link stored by another test would otherwise decide what the rate row opens.
        UserDefaults::standard().removeObjectForKey("tipslink");
    }
    void TearDown() override
    {
        // Visible alerts are listed for the whole process, so one left by a test that stopped at a
        // failed assertion would be counted by the next test.
        for (UIAlertView *alert : UIAlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // The popover was presented from the root's view, so it is taken down while the window
        // still stands.
        if (popover)
            popover->dismissPopoverAnimated(false);
        window.reset();
        // Empty functions replace the lambdas that hold this fixture; a later call would otherwise
        // write into destroyed lists.
        UIApplication::setURLOpener({});
        MFMailComposeViewController::setMailOpener({});
        MFMailComposeViewController::setMailHandlerProbe({});
        // The agent is shared by the process, and the about test leaves it at "1".
        ConfigAgent::getInstance().Appstate = "0";
        Device::setIdiom(Device::Idiom::Phone);
    }
    // Shows the content as the detail page's about button does.
    void showInPopover(const UIViewController::Ptr &content)
    {
        popover = std::make_unique<UIPopoverController>(content);
        // The size comes from the content itself, so a controller wrapped around another one needs
        // its own preferred size before it gets here.
        popover->setPopoverContentSize(content->preferredContentSize());
        popover->presentPopoverFromRect(QRectF(960, 20, 40, 30), root->view(), 1, false);
    }
    void shot(const QString &name)
    {
        // The condition never holds, so this simply waits out the 200 and lets the popover finish
        // drawing.
        TestSupport::waitUntil([] { return false; }, 200);
        EXPECT_TRUE(ScreenShot::save(window.get(), name));
    }
    QStringList rowTitles(UITableView *table)
    {
        QStringList titles;
        // Asking the data source instead of the visible cells also covers rows that are scrolled
        // out of sight. The title is taken to be the first label found in a cell.
        for (int row = 0; row < table->dataSource()->numberOfRowsInSection(table, 0); ++row)
            titles << table->dataSource()->cellForRowAtIndexPath(table, {0, row})->findChildren<UILabel *>().value(0)->text();
        return titles;
    }

    std::unique_ptr<UIWindow> window;
    UIViewController::Ptr root = std::make_shared<UIViewController>();
    std::unique_ptr<UIPopoverController> popover;
    QList<QUrl> opened;
    QList<QUrl> mails;
};

TEST_F(SettingsScreensTest, AboutRowsFollowAppstate)
{
    // The values are not a scale: "2" adds one row to the two of "0", while "1" adds three.
    const struct { const char *appstate; QStringList keys; } cases[] = {
        {"0", {"FEEDBACK", "COMMENT"}},
        {"2", {"FEEDBACK", "COMMENT", "Disclaimer"}},
        {"1", {"FEEDBACK", "COMMENT", "Disclaimer", "AddCostumLiveURL", "MoreApp"}},
    };
    // One controller serves all the cases, so its rows have to follow Appstate at each question
    // and not be fixed when it is created.
    const auto about = PopAboutController::initWithFrame(QRectF(0, 0, 320, 290));
    for (const auto &c : cases) {
        ConfigAgent::getInstance().Appstate = c.appstate;
        QStringList expected;
        for (const QString &key : c.keys)
            expected << Bundle::localizedString(key);
        EXPECT_EQ(rowTitles(about->mainTableView()), expected) << c.appstate;
    }
    EXPECT_EQ(about->versionLable()->text(), "Version:" + Bundle::version());
    // Shown after the loop, so the picture has the five rows of the last case, "1".
    showInPopover(about);
    shot("tablet-about-popover");
}

TEST_F(SettingsScreensTest, SettingsRowsDoWhatTheySay)
{
    const auto settings = PassSettingViewController::initWithFrame(QRectF(0, 0, 250, 350));
    // This content is only checked for its type. The popover below gets a navigation controller
    // built here, so that the test keeps hold of the settings page and its stack.
    const auto content = AppDelegate_main::aboutPopoverContent(false);
    ASSERT_TRUE(std::dynamic_pointer_cast<UINavigationController>(content));
    EXPECT_TRUE(std::dynamic_pointer_cast<PopAboutController>(AppDelegate_main::aboutPopoverContent(true)));
    const auto navigation = std::make_shared<UINavigationController>(settings);
    // Without this the popover would be sized from the navigation controller's own preference, not
    // from the page's.
    navigation->setPreferredContentSize(settings->preferredContentSize());
    showInPopover(navigation);
    QStringList expected;
    for (int row = 0; row < PassSettingViewController::kRowCount; ++row)
        expected << Bundle::localizedString(PassSettingViewController::rowTitleKey(row));
    EXPECT_EQ(rowTitles(settings->mainTableView()), expected);
    shot("tablet-settings-popover");
    UITableView *table = settings->mainTableView();

    // Rate: an empty "tipslink" opens the store page.
    UserDefaults::standard().setString("", "tipslink");
    settings->didSelectRowAtIndexPath(table, {0, 0});
    // The list starts empty, so comparing it whole also proves that nothing else was opened.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(Settings::value("StorePage"))});

    // Feedback: without a mail program an alert says so; with one the mail goes out.
    MFMailComposeViewController::setMailHandlerProbe([] { return false; });
    settings->didSelectRowAtIndexPath(table, {0, 1});
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->title(), Bundle::localizedString("EMAIL_INVALID"));
    // An alert left open would at once satisfy the wait for the thumbnail alert at the end.
    UIAlertView::visibleAlerts()[0]->pressButton(0);
    MFMailComposeViewController::setMailHandlerProbe([] { return true; });
    settings->didSelectRowAtIndexPath(table, {0, 1});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return mails.size() == 1; }));
    const QString subject = QString("%1 %2 V%3 ,").arg(Bundle::displayName(), Bundle::localizedString("FEEDBACK"), Bundle::version());
    // The address carries its subject percent-encoded, so it is decoded before the search.
    EXPECT_TRUE(QUrl::fromPercentEncoding(mails[0].toEncoded()).contains(subject)) << mails[0].toString().toStdString();

    // Disclaimer: a form sheet with its own bar, closed by its done button.
    settings->didSelectRowAtIndexPath(table, {0, 2});
    auto *declare = dynamic_cast<DeclareViewController *>(settings->presentedViewController());
    ASSERT_NE(declare, nullptr);
    EXPECT_EQ(declare->modalPresentationStyle(), UIViewController::ModalPresentationStyle::FormSheet);
    EXPECT_FALSE(declare->navigationbar()->isHidden());
    shot("tablet-disclaimer-sheet");
    declare->tapDoneBtn();
    // The result is dropped because the next line checks the same condition and reports it.
    TestSupport::waitUntil([&] { return settings->presentedViewController() == nullptr; });
    EXPECT_EQ(settings->presentedViewController(), nullptr);

    // The Wi-Fi page is pushed inside the popover, without the drawer button.
    settings->didSelectRowAtIndexPath(table, {0, 4});
    // A pushed page is found on top of the navigation stack, not as the presented controller as
    // the disclaimer was.
    auto *wifi = dynamic_cast<WifiSettingViewController *>(navigation->topViewController());
    ASSERT_NE(wifi, nullptr);
    EXPECT_EQ(wifi->navigationItem().leftBarButtonItem(), nullptr);
    shot("tablet-settings-wifi");
    navigation->popViewController(false);

    // Deleting thumbnails from a missing folder still reports success.
    QDir(ThumbnailCleaner::thumbnailDirectory()).removeRecursively();
    settings->didSelectRowAtIndexPath(table, {0, 5});
    ASSERT_TRUE(TestSupport::waitUntil([] { return !UIAlertView::visibleAlerts().isEmpty(); }));
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->message(), Bundle::localizedString("Delete_all_video_thumbnail_success"));
}

} // namespace
