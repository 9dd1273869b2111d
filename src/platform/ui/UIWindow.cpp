#include "UIWindow.h"

#include "Bundle.h"
#include "Device.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "UIApplication.h"
#include "UIPopoverController.h"
#include "UIViewController.h"

#include <QKeyEvent>
#include <QPointer>
#include <QResizeEvent>

namespace {
constexpr double kRotationDuration = 0.3;
}

UIWindow::UIWindow(QWidget *parent)
    : UIView(QRectF())
{
    if (parent)
        setParent(parent, Qt::Window);
    const QSize portrait = screenSizeForCurrentIdiom();
    const QSize size = Device::isTablet() ? portrait.transposed() : portrait;
    m_orientation = orientationForSize(size, UIInterfaceOrientation::LandscapeRight);
    setFrame(QRectF(QPointF(), QSizeF(size)));
    setWindowTitle(Bundle::displayName());
    setBackgroundColor(Qt::black);
    setAutoFillBackground(true);
}

UIWindow::~UIWindow()
{
    if (m_root && m_root->isViewLoaded())
        m_root->view()->removeFromSuperview();
}

QSize UIWindow::screenSizeForCurrentIdiom()
{
    return Device::isTablet() ? QSize(768, 1024) : QSize(375, 667);
}

QSize UIWindow::leastSizeForCurrentIdiom()
{
    // The phone's list rows, bars and player controls; the tablet's split view beside its
    // detail page with the title bar's buttons, and a presented sheet's bar over its first lines.
    return Device::isTablet() ? QSize(640, 360) : QSize(320, 300);
}

void UIWindow::keepScreensWhole()
{
    const QSize least = leastSizeForCurrentIdiom();
    setMinimumSize(least);
    const QSize size = frame().size().toSize();
    if (size != size.expandedTo(least))
        setFrame(QRectF(QPointF(), QSizeF(size.expandedTo(least))));
}

UIInterfaceOrientation UIWindow::orientationForSize(const QSizeF &size, UIInterfaceOrientation landscape)
{
    return size.width() > size.height() ? landscape : UIInterfaceOrientation::Portrait;
}

void UIWindow::setFrame(const QRectF &frame)
{
    // A top-level window keeps where the desktop put it; only its size is ours, never below
    // the least size it keeps (a turn of a short window gives a narrow one).
    const QSizeF size = frame.size().expandedTo(QSizeF(minimumSize()));
    UIView::adoptSize(size);
    resize(qRound(size.width()), qRound(size.height()));
}

void UIWindow::makeKeyAndVisible()
{
    UIApplication::sharedApplication().setKeyWindow(this);
    show();
    raise();
    activateWindow();
    if (m_root) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> root)
{
    if (m_root == root)
        return;
    const bool showing = isVisible();
    if (m_root) {
        if (showing)
            m_root->beginAppearanceTransition(false, false);
        if (m_root->isViewLoaded())
            m_root->view()->removeFromSuperview();
        if (showing)
            m_root->endAppearanceTransition();
    }
    m_root = std::move(root);
    if (!m_root)
        return;
    UIView *content = m_root->view();
    content->setFrame(bounds());
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    insertSubview(content, 0);
    if (showing) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

bool UIWindow::isRotationAllowed(UIInterfaceOrientation orientation) const
{
    if (!m_root)
        return true;
    return m_root->shouldAutorotate() && orientationInMask(orientation, m_root->supportedInterfaceOrientations());
}

bool UIWindow::rotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    if (orientation == m_orientation || orientation == UIInterfaceOrientation::Unknown)
        return false;
    if (!isRotationAllowed(orientation))
        return false;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(UIApplicationNotification::WillChangeStatusBarOrientation, int(orientation));
    const UIInterfaceOrientation old = m_orientation;
    if (m_root)
        m_root->forwardRotation(true, orientation, kRotationDuration);
    QSizeF size = frame().size();
    if (UIInterfaceOrientationIsLandscape(orientation) != UIInterfaceOrientationIsLandscape(old))
        size.transpose();
    m_orientation = orientation;
    m_applyingRotation = true;
    setFrame(QRectF(QPointF(), size));
    m_applyingRotation = false;
    if (m_root)
        m_root->forwardRotation(false, old, kRotationDuration);
    center.post(UIApplicationNotification::DidChangeStatusBarOrientation, int(old));
    center.post(UIApplicationNotification::DeviceOrientationDidChange);
    return true;
}

// The screens lay themselves out when the device turns, for the window's size then: a window
// that took another size keeping its shape (or another size than the turn gave it) is laid out
// as a turn to the orientation it has, so every size looks as a start at that size does.
void UIWindow::layOutScreensForSize()
{
    if (!m_root)
        return;
    m_root->forwardRotation(true, m_orientation, 0);
    m_root->forwardRotation(false, m_orientation, 0);
}

void UIWindow::applyPlatformSize(const QSizeF &size)
{
    const UIInterfaceOrientation wanted = orientationForSize(size, UIInterfaceOrientation::LandscapeRight);
    if (UIInterfaceOrientationIsLandscape(wanted) == UIInterfaceOrientationIsLandscape(m_orientation)) {
        UIView::adoptSize(size);
        layOutScreensForSize();
        return;
    }
    // The user dragged the window into the other shape: that is a rotation, which the
    // interface may refuse; then the window goes back to its shape.
    if (!isRotationAllowed(wanted)) {
        const QSize keep = frame().size().toSize();
        MainQueue::post([self = QPointer<UIWindow>(this), keep] {
            if (self)
                self->resize(keep);
        });
        return;
    }
    rotateToInterfaceOrientation(wanted);
    m_applyingRotation = true;
    setFrame(QRectF(QPointF(), size)); // the exact size the user chose
    m_applyingRotation = false;
    layOutScreensForSize();
}

void UIWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_applyingRotation)
        return;
    if (event->size() != event->size().expandedTo(minimumSize())) {
        // A desktop without a window manager leaves the hint unheeded: the window grows back.
        MainQueue::post([self = QPointer<UIWindow>(this)] {
            if (self)
                self->resize(self->size().expandedTo(self->minimumSize()));
        });
        return;
    }
    const QSizeF size(event->size());
    if (size != frame().size())
        applyPlatformSize(size);
}

void UIWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool minimized = windowState() & Qt::WindowMinimized;
    if (minimized == m_minimized)
        return;
    m_minimized = minimized;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (minimized) {
        center.post(UIApplicationNotification::WillResignActive);
        center.post(UIApplicationNotification::DidEnterBackground);
    } else {
        center.post(UIApplicationNotification::WillEnterForeground);
        center.post(UIApplicationNotification::DidBecomeActive);
    }
}

void UIWindow::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+R turns the device, as tilting it would.
    if (event->key() == Qt::Key_R && (event->modifiers() & Qt::ControlModifier)) {
        rotateToInterfaceOrientation(UIInterfaceOrientationIsLandscape(m_orientation)
                                         ? UIInterfaceOrientation::Portrait
                                         : UIInterfaceOrientation::LandscapeRight);
        return;
    }
    if (event->key() == Qt::Key_Escape && closeTopmostPresentation())
        return;
    UIView::keyPressEvent(event);
}

bool UIWindow::closeTopmostPresentation()
{
    // Only what lies on top: a popover or a sheet under another screen (an alert, a player in
    // full screen) stays, as a click could not reach it either.
    const QList<UIView *> layers = subviews();
    for (auto layer = layers.crbegin(); layer != layers.crend(); ++layer) {
        if ((*layer)->isHidden() || (*layer)->alpha() == 0 || !(*layer)->isUserInteractionEnabled())
            continue;
        if (UIPopoverController *popover = UIPopoverController::shownIn(*layer)) {
            popover->tapOutside();
            return true;
        }
        if (UIViewController *sheet = UIViewController::sheetShownIn(*layer)) {
            sheet->dismissViewController(true);
            return true;
        }
        return false;
    }
    return false;
}
