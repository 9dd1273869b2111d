/*
 * Chooses light status bar content only under a drawer that shows its status bar background, and
 * the default style otherwise, including with no drawer above.
 */
#include "MenuNavigationController.h"

MenuNavigationController::MenuNavigationController(const Ptr &root)
    : UINavigationController(root)
{
}

UIStatusBarStyle MenuNavigationController::preferredStatusBarStyle() const
{
    const auto *drawer = ancestorOfType<UIDrawerController>();
    return drawer && drawer->showsStatusBarBackgroundView() ? UIStatusBarStyle::LightContent : UIStatusBarStyle::Default;
}
