#pragma once

#include "UIViewController.h"

#include <memory>

class UIBarButtonItem;
class UIPopoverController;
class UISplitViewController;

class UISplitViewControllerDelegate
{
public:
    virtual ~UISplitViewControllerDelegate() = default;
    // Portrait: the master leaves the screen; the item opens it in the popover.
    virtual void willHideViewController(UISplitViewController *, UIViewController *,
                                        const std::shared_ptr<UIBarButtonItem> &, UIPopoverController *) {}
    // Landscape: the master comes back beside the detail; the item is no longer needed.
    virtual void willShowViewController(UISplitViewController *, UIViewController *,
                                        const std::shared_ptr<UIBarButtonItem> &) {}
};

// The tablet's two panes: in landscape the master (320 points) beside the detail; in portrait
// the detail alone, with the master in a popover behind a bar button item the delegate places.
class UISplitViewController : public UIViewController
{
public:
    static constexpr double kMasterWidth = 320;

    UISplitViewController();
    ~UISplitViewController() override;

    void setViewControllers(const Ptr &master, const Ptr &detail);
    UIViewController *masterViewController() const { return m_master.get(); }
    UIViewController *detailViewController() const { return m_detail.get(); }
    void setDelegate(UISplitViewControllerDelegate *delegate) { m_delegate = delegate; }
    bool isMasterShown() const { return m_masterShown; }
    std::shared_ptr<UIBarButtonItem> barButtonItem() const { return m_barButtonItem; }
    UIPopoverController *popoverController() const { return m_popover.get(); }

    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

protected:
    void loadView() override;
    std::vector<Ptr> childrenForAppearance() const override;

private:
    // Tells the delegate when the master leaves or comes back.
    void decideMaster(UIInterfaceOrientation orientation);
    void placePanes();

    Ptr m_master;
    Ptr m_detail;
    UISplitViewControllerDelegate *m_delegate = nullptr;
    std::shared_ptr<UIBarButtonItem> m_barButtonItem;
    std::unique_ptr<UIPopoverController> m_popover;
    bool m_masterShown = true;
    bool m_laidOut = false;
};
