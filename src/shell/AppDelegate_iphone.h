/*
 * Declares the phone's application object, which shares ownership of the drawer, the live screen
 * and the menu and lends them out as raw pointers. The pointers are null until willFinishLaunching
 * has filled the members.
 */
#pragma once

#include "AppDelegate.h"

// A shared_ptr member accepts an incomplete type; code that uses the returned objects needs their
// full headers.
class LeftMenuViewController;
class LiveViewController_iphone;
class MenuNavigationController;
class UIDrawerController_Custom;

// The phone application: the drawer with the side menu around the all-channels screen.
class AppDelegate_iphone : public AppDelegate
{
public:
    static constexpr double kLeftDrawerWidth = 240;

    bool willFinishLaunching() override;
    bool didFinishLaunching() override;

    UIDrawerController_Custom *drawerController() const { return m_drawerController.get(); }
    LiveViewController_iphone *liveViewController_iphone() const { return m_liveViewController_iphone.get(); }
    LeftMenuViewController *leftMenu() const { return m_leftMenu.get(); }

private:
    std::shared_ptr<UIDrawerController_Custom> m_drawerController;
    std::shared_ptr<LiveViewController_iphone> m_liveViewController_iphone;
    std::shared_ptr<LeftMenuViewController> m_leftMenu;
};
