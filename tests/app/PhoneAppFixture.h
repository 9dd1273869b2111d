/*
 * Brings the process to a first-run state, then lets a test launch the phone delegate, tap side
 * menu rows and read back the screen in the centre. Call order matters: SetUp points the settings
 * at the mirror before launch() creates the delegate, so a test wanting another list replaces the
 * route between the two. Links, mails and exits are recorded in members, and TearDown resets state
 * that later tests share.
 */
#pragma once

// The phone application launched in the test process as the program launches it, against a
// mirror on 127.0.0.1 that serves the demo channel list: the first start, in review mode.
#include "AppDelegate_iphone.h"
#include "AppTestSupport.h"
#include "Device.h"
#include "GuideCalendar.h"
#include "LeftMenuViewController.h"
#include "LoopbackHttpServer.h"
#include "MainQueue.h"
#include "MFMailComposeViewController.h"
#include "MenuNavigationController.h"
#include "NotificationCenter.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIDriver.h"
#include "UIWindow.h"
#include "UserDefaults.h"
#include "WebServer.h"

#include <gtest/gtest.h>

class PhoneAppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device::setIdiom(Device::Idiom::Phone);
        mirror.route("GET", "/list.xml", {.body = TestSupport::demoChannelList(mirror.url(""))});
        // All eight names lead to the same list, so whichever the launch reads, the answer comes
        // from the mirror.
        for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
            Settings::set(name, mirror.url("/list.xml"));
        UserDefaults &defaults = UserDefaults::standard();
        // An acceptance kept from an earlier test would stop the disclaimer that the tests wait
        // for.
        for (const char *key : {"Accept_Disclaimer", "openCount", "NotShowTip", "serverType"})
            defaults.removeObjectForKey(key);
        AppTestSupport::keepDesktopInTheTest([this](const QUrl &url) { opened << url; }, [this](const QUrl &url) { mails << url; },
                                             [this](int status) { exitStatuses << status; });
        NotificationCenter::defaultCenter().addObserver(this, "Notification_ReloadMoviesAndView",
                                                        [this](const Notification &) { ++reloads; });
    }
    void TearDown() override
    {
        // The callback counts into this fixture, so it must be gone before the fixture is
        // destroyed.
        NotificationCenter::defaultCenter().removeObserver(this);
        AppTestSupport::endLaunch(delegate);
        // The next tests find the process as it was: no stored list, review mode.
        AppTestSupport::forgetChannelList();
        MainQueue::disableVirtualTime();
        GuideCalendar::setTimeZone(QTimeZone());
    }

    using Row = SideMenuViewController::Row;

    // A failed assertion returns from here only: `phone` then stays null, and the caller has to
    // check HasFatalFailure() to stop.
    void launch()
    {
        delegate = AppDelegate::create("AppDelegate_iphone");
        ASSERT_TRUE(delegate->launch());
        phone = static_cast<AppDelegate_iphone *>(delegate.get());
    }
    LeftMenuViewController &menu() const { return *phone->leftMenu(); }
    // Null when the centre holds something other than a MenuNavigationController.
    UIViewController *centerScreen() const
    {
        auto *navigation = dynamic_cast<MenuNavigationController *>(phone->drawerController()->centerViewController());
        return navigation ? navigation->topViewController() : nullptr;
    }
    QList<int> rowCounts() const
    {
        return {menu().numberOfRowsInSection(menu().tableView(), 0), menu().numberOfRowsInSection(menu().tableView(), 1)};
    }
    // Finds the row by identity, since the rows shown change when review mode ends, for example
    // from 4 and 2 to 5 and 5. A row not shown fails the test.
    void choose(Row row)
    {
        for (int section : {0, 1})
            for (int index = 0; index < menu().tableView()->numberOfRowsInSection(section); ++index)
                if (SideMenuViewController::rowAt({section, index}) == row) {
                    phone->drawerController()->openDrawerSide(UIDrawerController::Side::Left, false);
                    UIDriver::tap(menu().tableView()->cellForRowAtIndexPath({section, index}));
                    return;
                }
        ADD_FAILURE() << "no such row shown";
    }
    // Launches and accepts the disclaimer the downloaded list brings: the program as a user
    // finds it from the second start on.
    void launchPastTheDisclaimer()
    {
        launch();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
        // Button 1 accepts; button 0 refuses, which ends the run.
        delegate->disclaimerAlert()->pressButton(1);
    }
    void shot(const QString &name)
    {
        // The condition is never true, so this spends the full 200 ms turning the event loop
        // before the picture is taken.
        TestSupport::waitUntil([] { return false; }, 200);
        EXPECT_TRUE(ScreenShot::save(phone->window(), name));
    }

    LoopbackHttpServer mirror;
    std::unique_ptr<AppDelegate> delegate;
    // Borrowed from `delegate`, which owns the object.
    AppDelegate_iphone *phone = nullptr;
    QList<QUrl> opened;
    QList<QUrl> mails;
    QList<int> exitStatuses;
    int reloads = 0;
};
