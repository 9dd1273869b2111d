#pragma once

#include "AppDelegate.h"

// The tablet application: the split view with the master list and the detail page.
class AppDelegate_main : public AppDelegate
{
public:
    bool didFinishLaunching() override;
};
