#pragma once

#include "UIViewController.h"

// The base of the application's screens: made with a frame, whose plain view it gets at once
// (no lazy loading, so viewDidLoad is not sent; screens build in their constructors).
class CoreViewController : public UIViewController
{
public:
    explicit CoreViewController(const QRectF &frame);
    static UIInterfaceOrientation getUIInterfaceOrientation();
};
