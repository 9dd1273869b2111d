#pragma once

#include "AppDelegate.h"

// The phone application: the drawer with the side menu.
class AppDelegate_iphone : public AppDelegate
{
public:
    bool didFinishLaunching() override;
};
