#include "AppDelegate_main.h"

#include "IPAddressInfoHelper.h"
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
