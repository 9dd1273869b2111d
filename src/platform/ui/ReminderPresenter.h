#pragma once

#include "UILocalNotification.h"

#include <QDBusConnection>
#include <QPointer>

#include <functional>
#include <optional>

class DesktopNotificationService;
class TipViewWithText;

// Shows fired reminders to the user: through the desktop's notification service, or, when no
// service takes one, with a log line and a tip in the key window. A click on a reminder's
// action brings the key window back and reports the reminder. Main thread only.
class ReminderPresenter
{
public:
    using ActivationHandler = std::function<void(const UILocalNotification &)>;
    explicit ReminderPresenter(ActivationHandler onActivated);
    ~ReminderPresenter();
    ReminderPresenter(const ReminderPresenter &) = delete;
    ReminderPresenter &operator=(const ReminderPresenter &) = delete;

    // The bus the service is reached on; none: the session bus.
    void setBus(std::optional<QDBusConnection> bus);
    void present(const UILocalNotification &notification);

private:
    DesktopNotificationService &service();
    void showTip(const UILocalNotification &notification);
    void activate(const UILocalNotification &notification);

    ActivationHandler m_onActivated;
    std::optional<QDBusConnection> m_bus;
    QPointer<DesktopNotificationService> m_service;
    QPointer<TipViewWithText> m_tip;
};
