#include "AppDelegate_main.h"

#include "UIWindow.h"

bool AppDelegate_main::didFinishLaunching()
{
    m_window = std::make_unique<UIWindow>();
    m_window->makeKeyAndVisible();
    return true;
}
