// The tablet application launched as the program launches it, against a mirror on 127.0.0.1:
// the stored list's disclaimer once, the about button's settings popover and its screens.
#include "AppDelegate_main.h"
#include "AppTestSupport.h"
#include "DetailViewPage.h"
#include "Device.h"
#include "LoopbackHttpServer.h"
#include "NotificationCenter.h"
#include "PassSettingViewController.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UINavigationController.h"
#include "UIPopoverController.h"
#include "UIWindow.h"
#include "UserDefaults.h"
#include "WifiSettingViewController.h"

#include <gtest/gtest.h>

namespace {

TEST(TabletLaunch, StoredListBringsTheDisclaimerOnceAndTheAboutButtonTheSettings)
{
    Device::setIdiom(Device::Idiom::Tablet);
    AppTestSupport::forgetChannelList();
    UserDefaults::standard().removeObjectForKey("Accept_Disclaimer");
    UIApplication::setIdleInhibitor([](bool) {});
    Settings::set("WifiTransferBindAddress", "127.0.0.1");
    Settings::set("WifiTransferPort", QString::number(AppTestSupport::freePort()));
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = TestSupport::demoChannelList(mirror.url(""))});
    for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        Settings::set(name, mirror.url("/list.xml"));

    auto application = AppDelegate::create("AppDelegate_main");
    ASSERT_TRUE(application->launch());
    ASSERT_TRUE(application->window()->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(application->disclaimerAlert(), nullptr); // review mode until the list arrives
    ASSERT_TRUE(TestSupport::waitUntil([&] { return application->disclaimerAlert() != nullptr; }));
    NotificationCenter::defaultCenter().post("ShowDisclaimerIfany");
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1);
    TestSupport::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(ScreenShot::save(application->window(), "tablet-disclaimer-dialog"));
    application->disclaimerAlert()->pressButton(1);
    EXPECT_EQ(UserDefaults::standard().stringForKey("Accept_Disclaimer"), "1");

    auto *detail = dynamic_cast<DetailViewPage *>(application->detailViewController());
    ASSERT_NE(detail, nullptr);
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
    wifi->webTypeSeg()->tapSegment(0);
    detail->popoverControllerAbout()->dismissPopoverAnimated(false);
    application.reset();
    AppTestSupport::forgetChannelList();
    Device::setIdiom(Device::Idiom::Phone);
}

} // namespace
