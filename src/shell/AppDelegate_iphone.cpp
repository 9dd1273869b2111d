/*
 * Builds the phone's screens and window in two launch steps. The first makes the side menu and the
 * live screen, joins them in a drawer and sets that drawer as the window's root. The second starts
 * the services and the web server before it shows the window. It uses m_window without a check, so
 * willFinishLaunching has to run first.
 */
#include "AppDelegate_iphone.h"

#include "IPAddressInfoHelper.h"
#include "LeftMenuViewController.h"
#include "LiveViewController_iphone.h"
#include "MenuNavigationController.h"
#include "UIApplication.h"
#include "UIWindow.h"

bool AppDelegate_iphone::willFinishLaunching()
{
    // Before the cache is loaded this lookup knows no service to ask; the channel-list
    // download starts the one that places the user.
    IPAddressInfoHelper::create()->getIpAddressWithBlock([](const auto &, const auto &) {});

    m_leftMenu = std::make_shared<LeftMenuViewController>();
    m_liveViewController_iphone = LiveViewController_iphone::initWithFrame(UIScreen::mainScreen().applicationFrame());
    // The menu and the centre's navigation controller get the same live screen object, so what the
    // menu does to it shows in the centre.
    m_leftMenu->setLiveViewController(m_liveViewController_iphone);
    auto center = std::make_shared<MenuNavigationController>(m_liveViewController_iphone);
    m_drawerController = std::make_shared<UIDrawerController_Custom>(center, m_leftMenu);
    m_drawerController->setShowsShadow(true);
    m_drawerController->setMaximumLeftDrawerWidth(kLeftDrawerWidth);
    m_drawerController->setOpenDrawerGestureModeMask(UIDrawerController::OpenAll);
    m_drawerController->setCloseDrawerGestureModeMask(UIDrawerController::CloseAll);
    m_drawerController->setDrawerVisualStateBlock(UIDrawerController::parallaxVisualStateBlock(2));

    m_window = std::make_unique<UIWindow>();
    m_window->keepScreensWhole();
    m_window->setTintColor(UIColorRGB(29, 173, 234));
    applyNavigationBarAppearance();
    m_window->setRootViewController(m_drawerController);
    registerForNotifications();
    return true;
}

bool AppDelegate_iphone::didFinishLaunching()
{
    startServices();
    attachWebServer();
    m_window->setBackgroundColor(Qt::white);
    m_window->makeKeyAndVisible();
    finishLaunch();
    return true;
}
