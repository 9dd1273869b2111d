#pragma once

#include "UIViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class DrawerGestureFilter;

// The phone's container: a center screen over a left pane that slides out from under it.
// Toggling opens or closes the pane; a new center replaces the old one with the pane closing.
// Gestures (by mask) open and close it: dragging the center or the open pane sideways, and a
// click on the center when open, which then reaches nothing inside the center.
class UIDrawerController : public UIViewController
{
public:
    enum class Side { None, Left, Right };
    // Gesture masks.
    enum OpenGesture : unsigned { OpenPanningNavigationBar = 1 << 1, OpenPanningCenterView = 1 << 2,
                                  OpenBezelPanningCenterView = 1 << 3, OpenCustom = 1 << 4, OpenAll = 30 };
    enum CloseGesture : unsigned { ClosePanningNavigationBar = 1 << 1, ClosePanningCenterView = 1 << 2,
                                   CloseBezelPanningCenterView = 1 << 3, CloseTapNavigationBar = 1 << 4,
                                   CloseTapCenterView = 1 << 5, ClosePanningDrawerView = 1 << 6,
                                   CloseCustom = 1 << 7, CloseAll = 254 };
    using VisualState = std::function<void(UIDrawerController *, Side, double percentVisible)>;
    static constexpr double kAnimationDuration = 0.35;

    UIDrawerController(const Ptr &center, const Ptr &left);
    ~UIDrawerController() override;

    UIViewController *centerViewController() const { return m_center.get(); }
    UIViewController *leftDrawerViewController() const { return m_left.get(); }
    void setCenterViewController(const Ptr &center, bool withCloseAnimation, std::function<void(bool)> completion = {});
    Side openSide() const { return m_openSide; }
    void toggleDrawerSide(Side side, bool animated, std::function<void(bool)> completion = {});
    void openDrawerSide(Side side, bool animated, std::function<void(bool)> completion = {});
    void closeDrawerAnimated(bool animated, std::function<void(bool)> completion = {});

    double maximumLeftDrawerWidth() const { return m_leftWidth; }
    void setMaximumLeftDrawerWidth(double width);
    bool showsShadow() const { return m_showsShadow; }
    void setShowsShadow(bool shows);
    bool showsStatusBarBackgroundView() const { return m_showsStatusBarBackground; }
    void setShowsStatusBarBackgroundView(bool shows) { m_showsStatusBarBackground = shows; }
    void setOpenDrawerGestureModeMask(unsigned mask) { m_openMask = mask; }
    unsigned openDrawerGestureModeMask() const { return m_openMask; }
    void setCloseDrawerGestureModeMask(unsigned mask) { m_closeMask = mask; }
    unsigned closeDrawerGestureModeMask() const { return m_closeMask; }
    void setDrawerVisualStateBlock(VisualState block) { m_visualState = std::move(block); }
    // The parallax effect: the pane follows the center at 1/factor of its travel.
    static VisualState parallaxVisualStateBlock(double factor);

    UIView *centerContainerView() const { return m_centerContainer; }

protected:
    void loadView() override;
    std::vector<Ptr> childrenForAppearance() const override;

private:
    void placeCenter(double x);
    void settle(bool open, bool animated, std::function<void(bool)> completion);
    void watchGestures();

    Ptr m_center;
    Ptr m_left;
    Side m_openSide = Side::None;
    double m_leftWidth = 280;
    bool m_showsShadow = true;
    bool m_showsStatusBarBackground = false;
    unsigned m_openMask = 0;
    unsigned m_closeMask = 0;
    VisualState m_visualState;
    QPointer<UIView> m_centerContainer;
    QPointer<UIView> m_shadow;
    double m_panStartX = 0;
    std::unique_ptr<DrawerGestureFilter> m_gestures;
};
