#include "AppDelegate_iphone.h"

#include "UIWindow.h"

bool AppDelegate_iphone::didFinishLaunching()
{
    m_window = std::make_unique<UIWindow>();
    m_window->makeKeyAndVisible();
    return true;
}
