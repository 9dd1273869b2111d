#pragma once

#include "AppDelegate.h"
#include "UIViewController.h"

// The tablet application: the split view with the master list and the detail page, whose
// about button opens the settings (or, in review mode, the about) popover.
class AppDelegate_main : public AppDelegate
{
public:
    bool didFinishLaunching() override;

    // The popover content the detail page asks for: the about screen in review mode, else the
    // settings screen inside a navigation controller.
    static UIViewController::Ptr aboutPopoverContent(bool reviewMode);
};
