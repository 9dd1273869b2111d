/*
 * Brings the tablet application up, services first and the window after them, and builds the
 * content of the about popover.
 */
#include "AppDelegate_main.h"

#include "IPAddressInfoHelper.h"
#include "PassSettingViewController.h"
#include "PopAboutController.h"
#include "UINavigationController.h"
#include "UIWindow.h"

bool AppDelegate_main::didFinishLaunching()
{
    startServices();
    // The cache is loaded by now, so this lookup asks the cached services.
    IPAddressInfoHelper::create()->getIpAddressWithBlock([](const auto &, const auto &) {});
    attachWebServer();
    m_window = std::make_unique<UIWindow>();
    applyNavigationBarAppearance();
    m_window->makeKeyAndVisible();
    finishLaunch();
    registerForNotifications();
    return true;
}

UIViewController::Ptr AppDelegate_main::aboutPopoverContent(bool reviewMode)
{
    // Review mode gets the bare about screen, with no navigation controller around it.
    if (reviewMode)
        return PopAboutController::initWithFrame(QRectF(0, 0, 320, 290));
    auto settings = PassSettingViewController::initWithFrame(QRectF(0, 0, 250, 350));
    auto navigation = std::make_shared<UINavigationController>(settings);
    // The popover receives the navigation controller, so the settings page's preferred size has to
    // be handed on to it.
    navigation->setPreferredContentSize(settings->preferredContentSize());
    return navigation;
}
