/*
 * Routes a fired reminder to the desktop service and falls back to a tip in the key window when
 * the service answers that it was not shown. The service is created on first use and dropped when
 * the bus changes, so the next reminder builds one on the new bus. A click comes back through
 * activate(), which raises the window before it reports the reminder.
 */
#include "ReminderPresenter.h"

#include "DesktopNotificationService.h"
#include "Log.h"
#include "TipViewWithText.h"
#include "UIApplication.h"
#include "UIWindow.h"

#include <QCoreApplication>

namespace {
constexpr double kTipSeconds = 5;
}

ReminderPresenter::ReminderPresenter(ActivationHandler onActivated)
    : m_onActivated(std::move(onActivated))
{
}

ReminderPresenter::~ReminderPresenter()
{
    // The service's parent is the application object, yet its activation handler captures this
    // presenter, so it must go first. If the application has already deleted it, the QPointer is
    // null and the delete does nothing.
    delete m_service.data();
}

void ReminderPresenter::setBus(std::optional<QDBusConnection> bus)
{
    m_bus = std::move(bus);
    delete m_service.data();
}

void ReminderPresenter::present(const UILocalNotification &notification)
{
    // The reminder is captured by value, so the tip can still be filled if the answer comes after
    // the caller's object is gone.
    service().show(notification, [this, notification](bool shown) {
        if (!shown)
            showTip(notification);
    });
}

// Owned by the application object as well, so it never outlives the event loop. The session
// bus is asked for only here: on a display, asking may start a bus.
DesktopNotificationService &ReminderPresenter::service()
{
    if (!m_service) {
        m_service = new DesktopNotificationService(m_bus ? *m_bus : QDBusConnection::sessionBus(),
                                                   QCoreApplication::instance());
        m_service->setActivationHandler([this](const UILocalNotification &notification) { activate(notification); });
    }
    return *m_service;
}

void ReminderPresenter::showTip(const UILocalNotification &notification)
{
    Log::line(QStringLiteral("a reminder could not reach the desktop; showing it in the window instead"));
    UIWindow *window = UIApplication::sharedApplication().keyWindow();
    if (!window)
        return;
    // A tip left in a window that is no longer the key one is discarded, and a new one is made
    // below.
    if (m_tip && m_tip->superview() != window) {
        m_tip->removeFromSuperview();
        m_tip->deleteLater();
        m_tip.clear();
    }
    if (!m_tip) {
        m_tip = TipViewWithText::initBig();
        window->addSubview(m_tip);
    }
    window->bringSubviewToFront(m_tip);
    m_tip->setCenter(window->bounds().center());
    m_tip->updateTipString(notification.alertBody);
    m_tip->setHidden(false);
    m_tip->showUsingAnimation(true);
    // Must follow showUsingAnimation(), which cancels any pending hide. A second reminder thus
    // reuses the tip and starts the five seconds anew.
    m_tip->hide(true, kTipSeconds);
}

void ReminderPresenter::activate(const UILocalNotification &notification)
{
    if (UIWindow *window = UIApplication::sharedApplication().keyWindow()) {
        // Out of the dock, but a full-screen or maximized window stays so.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    }
    if (m_onActivated)
        m_onActivated(notification);
}
