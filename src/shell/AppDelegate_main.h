#pragma once

#include "AppDelegate.h"
#include "UIViewController.h"

class DetailViewPage;
class MasterViewController;
class UISplitViewController_Custom;

// The tablet application: the split view with the master list and the detail page, whose
// about button opens the settings (or, in review mode, the about) popover.
class AppDelegate_main : public AppDelegate
{
public:
    bool didFinishLaunching() override;
    UIViewController *detailViewController() const override;

    UISplitViewController_Custom *splitViewController() const { return m_splitViewController.get(); }
    MasterViewController *rootViewController() const { return m_rootViewController.get(); }

    // The popover content the detail page asks for: the about screen in review mode, else the
    // settings screen inside a navigation controller.
    static UIViewController::Ptr aboutPopoverContent(bool reviewMode);

private:
    void buildSplitView();

    std::shared_ptr<UISplitViewController_Custom> m_splitViewController;
    std::shared_ptr<MasterViewController> m_rootViewController;
    std::shared_ptr<DetailViewPage> m_detailViewController;
};
