#include "AppDelegate_iphone.h"

#include "LiveViewController_iphone.h"
#include "MenuNavigationController.h"
#include "UIApplication.h"
#include "UIWindow.h"

bool AppDelegate_iphone::didFinishLaunching()
{
    m_window = std::make_unique<UIWindow>();
    // The all-channels screen is the first screen; until the side menu exists it is the
    // window's whole content.
    const auto channels = LiveViewController_iphone::initWithFrame(UIScreen::mainScreen().applicationFrame());
    m_window->setRootViewController(std::make_shared<MenuNavigationController>(channels));
    m_window->makeKeyAndVisible();
    return true;
}
