#pragma once

#include "UIViewController.h"

class UINavigationController;
class UIScrollView;

class UINavigationControllerDelegate
{
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void willShowViewController(UINavigationController *, UIViewController *, bool) {}
    virtual void didShowViewController(UINavigationController *, UIViewController *, bool) {}
};

// A stack of screens under a navigation bar. Screens fill the whole view and lie under the
// translucent bar (screens leave that room themselves, as on the device), unless a screen asks
// to be laid out below the bar; the bar takes the height of the orientation before the screens
// hear of a rotation.
class UINavigationController : public UIViewController
{
public:
    explicit UINavigationController(const Ptr &root = nullptr);

    std::vector<Ptr> viewControllers() const { return childViewControllers(); }
    UIViewController *topViewController() const;
    UIViewController *visibleViewController() const;
    void pushViewController(const Ptr &controller, bool animated);
    Ptr popViewController(bool animated);
    void popToRootViewController(bool animated);

    UINavigationBar *navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    void setDelegate(UINavigationControllerDelegate *delegate) { m_delegate = delegate; }
    // For a scroll view that fills a screen under the translucent bar: its content starts below
    // the bar, as the system insets the first scroll view of a screen in a navigation stack.
    // Called again when the bar's height changes, the content keeps its place under the bar.
    void insetBelowBar(UIScrollView *scrollView);

    static constexpr double kTransitionDuration = 0.35;

    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

protected:
    void loadView() override;
    std::vector<Ptr> childrenForAppearance() const override;

private:
    void show(UIViewController *from, UIViewController *to, bool animated);
    void showTopItem();
    void placeContent(UIViewController *controller);

    UINavigationBar *m_bar = nullptr;
    bool m_barHidden = false;
    UINavigationControllerDelegate *m_delegate = nullptr;
};
