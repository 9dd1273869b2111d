#pragma once

// The tablet application launched in the test process as the program launches it, past the
// disclaimer: its split view, the master pane with the lists and the detail page beside it.
#include "AppDelegate_main.h"
#include "AppTestSupport.h"
#include "ConfigAgent.h"
#include "DetailViewPage.h"
#include "Device.h"
#include "MasterViewController.h"
#include "MenuNavigationController.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIWindow.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

class TabletAppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device::setIdiom(Device::Idiom::Tablet);
        UIApplication::setIdleInhibitor([](bool) {});
        AppTestSupport::forgetChannelList();
        ConfigAgent::getInstance().Appstate = "1";
        // The disclaimer dialog has its own tests; here it would cover the lists.
        UserDefaults::standard().setString("1", "Accept_Disclaimer");
    }
    void TearDown() override { Device::setIdiom(Device::Idiom::Phone); }

    void launch()
    {
        ASSERT_TRUE(application.didFinishLaunching());
        splitView = std::dynamic_pointer_cast<UISplitViewController_Custom>(application.window()->rootViewController());
        ASSERT_NE(splitView, nullptr);
        detail = dynamic_cast<DetailViewPage *>(splitView->detailViewController());
        auto *navigation = dynamic_cast<UINavigationController *>(splitView->masterViewController());
        ASSERT_NE(navigation, nullptr);
        master = dynamic_cast<MasterViewController *>(navigation->topViewController());
        ASSERT_NE(detail, nullptr);
        ASSERT_NE(master, nullptr);
    }

    AppDelegate_main application;
    std::shared_ptr<UISplitViewController_Custom> splitView;
    DetailViewPage *detail = nullptr;
    MasterViewController *master = nullptr;
};
