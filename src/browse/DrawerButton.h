#pragma once

#include "UIBarButtonItem.h"

#include <functional>
#include <memory>

class UIViewController;

// The left bar button of the phone's drawer screens: the side-menu icon, acting on touch down.
std::shared_ptr<UIBarButtonItem> drawerBarButtonItem(std::function<void()> action);

// Opens or closes the side menu of the drawer that holds the screen, when one does.
void toggleLeftDrawer(UIViewController &screen);
