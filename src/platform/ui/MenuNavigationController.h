#pragma once

#include "RotationLockPolicy.h"
#include "UIDrawerController.h"
#include "UINavigationController.h"
#include "UISplitViewController.h"

// The navigation controller around every center screen of the phone's drawer.
class MenuNavigationController : public UINavigationController, public RotationLockHolder
{
public:
    explicit MenuNavigationController(const Ptr &root = nullptr);
    bool shouldAutorotate() override { return getIsNeedRotate(); }
    bool getIsNeedRotate() { return evaluateRotation(this); }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }
    UIStatusBarStyle preferredStatusBarStyle() const;
};

// The phone window's root: the drawer with the rotation lock policy.
class UIDrawerController_Custom : public UIDrawerController, public RotationLockHolder
{
public:
    using UIDrawerController::UIDrawerController;
    bool shouldAutorotate() override { return getIsNeedRotate(); }
    bool getIsNeedRotate() { return evaluateRotation(this); }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }
};

// The tablet window's root: the split view with the rotation lock policy.
class UISplitViewController_Custom : public UISplitViewController, public RotationLockHolder
{
public:
    bool shouldAutorotate() override { return getIsNeedRotate(); }
    bool getIsNeedRotate() { return evaluateRotation(this); }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }
};
