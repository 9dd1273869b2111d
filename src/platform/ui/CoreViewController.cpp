/*
 * Gives a screen its view during construction and reads the interface orientation from the shared
 * application.
 */
#include "CoreViewController.h"

#include "UIApplication.h"
#include "UIView.h"

CoreViewController::CoreViewController(const QRectF &frame)
{
    setView(new UIView(frame));
}

UIInterfaceOrientation CoreViewController::getUIInterfaceOrientation()
{
    return UIApplication::sharedApplication().statusBarOrientation();
}
