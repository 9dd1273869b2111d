/*
 * Builds the side-menu bar button around a custom view, and toggles the left drawer found among a
 * screen's ancestors.
 */
#include "DrawerButton.h"

#include "UIButton.h"
#include "UIApplication.h"
#include "UIDrawerController.h"
#include "UIImage.h"

std::shared_ptr<UIBarButtonItem> drawerBarButtonItem(std::function<void()> action)
{
    auto *button = new UIButton(QRectF(0, 15, 25, 25));
    button->setBackgroundImage(UIImage::imageNamed(QStringLiteral("sidebar_icon.png")));
    // This frame replaces the one given at construction: 20 by 20 from iOS 7 on, 25 by 25 before.
    button->setFrame(UIDevice::iOSVersion() >= 7 ? QRectF(0, 15, 20, 20) : QRectF(0, 0, 25, 25));
    button->addTarget([action = std::move(action)](UIControl *) { action(); }, UIControlEventTouchDown);
    button->setShowsTouchWhenHighlighted(true);
    return UIBarButtonItem::withCustomView(button);
}

void toggleLeftDrawer(UIViewController &screen)
{
    if (auto *drawer = screen.ancestorOfType<UIDrawerController>())
        drawer->toggleDrawerSide(UIDrawerController::Side::Left, true);
}
