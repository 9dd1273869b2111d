#pragma once

#include "UILocalNotification.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

// Shows fired reminders through the desktop's notification service
// (org.freedesktop.Notifications) on the given bus, titled with the application's name in the
// chosen language, and reports a click on a reminder's action. The bus is asked without
// blocking: whether a reminder was shown is known when the service answers (a bus with no such
// service answers at once with an error; with no bus at all the answer is no at once). Main
// thread only.
class DesktopNotificationService : public QObject
{
    Q_OBJECT
public:
    static inline const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kDefaultActionKey = QStringLiteral("default");

    explicit DesktopNotificationService(const QDBusConnection &bus, QObject *parent = nullptr);

    // `done` learns whether the service took the reminder.
    using Completion = std::function<void(bool shown)>;
    void show(const UILocalNotification &notification, Completion done = {});

    // Called with the reminder whose action the user clicked.
    using ActivationHandler = std::function<void(const UILocalNotification &)>;
    void setActivationHandler(ActivationHandler handler) { m_activationHandler = std::move(handler); }

    // The notification call's arguments for a reminder: summary, body (escaped when the service
    // reads markup), the action pair when it has one, and the sound hint.
    static QVariantList notifyArguments(const UILocalNotification &notification, const QString &summary,
                                        bool bodyIsMarkup);

private slots:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    void notify(const UILocalNotification &notification, Completion done);

    QDBusConnection m_bus;
    std::optional<bool> m_bodyIsMarkup;
    QHash<uint, UILocalNotification> m_shown;
    ActivationHandler m_activationHandler;
};
