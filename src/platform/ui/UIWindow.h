#pragma once

#include "UIView.h"

#include <QSize>

#include <memory>

class UIViewController;

// The application window: it stands for the device's screen, in points (phone 375x667 in
// portrait, tablet 1024x768 in landscape). Its aspect is the interface orientation; turning
// it asks the root controller's shouldAutorotate and supported orientations first. Minimising
// and restoring it become the application's life-cycle notifications.
class UIWindow : public UIView
{
    Q_OBJECT
public:
    explicit UIWindow(QWidget *parent = nullptr);
    ~UIWindow() override;

    // The portrait size of the current idiom's screen.
    static QSize screenSizeForCurrentIdiom();
    // The least size at which the current idiom's screens show whole, in either shape.
    static QSize leastSizeForCurrentIdiom();
    // Holds the window to that least size, as desktop programs hold theirs: the desktop is told,
    // and a size below it (from a desktop that does not hold windows to their hints, or a
    // turn) is raised to it.
    void keepScreensWhole();
    void makeKeyAndVisible();

    std::shared_ptr<UIViewController> rootViewController() const { return m_root; }
    void setRootViewController(std::shared_ptr<UIViewController> root);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &color) { m_tint = color; }

    UIInterfaceOrientation interfaceOrientation() const { return m_orientation; }
    // Turns the device: true when the root allowed it and the window took the new shape.
    bool rotateToInterfaceOrientation(UIInterfaceOrientation orientation);
    bool isRotationAllowed(UIInterfaceOrientation orientation) const;

    void setFrame(const QRectF &frame) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A minimised window is the phone's application sent home: it resigns and goes to the
    // background, and comes back to the foreground and becomes active when restored. The
    // window focus means nothing here: a desktop program plays on while another window has it
    // (and while a window manager holds it during a move or a resize).
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyPlatformSize(const QSizeF &size);
    void layOutScreensForSize();
    // Escape closes what lies on top: a popover, or a screen presented as a sheet. True when
    // something closed.
    bool closeTopmostPresentation();
    static UIInterfaceOrientation orientationForSize(const QSizeF &size, UIInterfaceOrientation landscape);

    std::shared_ptr<UIViewController> m_root;
    UIInterfaceOrientation m_orientation = UIInterfaceOrientation::Portrait;
    QColor m_tint;
    bool m_applyingRotation = false;
    bool m_minimized = false;
};
