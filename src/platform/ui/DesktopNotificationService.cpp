/*
 * Sends reminders over D-Bus and matches the service's later signals to them. The first show()
 * asks for the service's capabilities, since the body's form depends on them, and then goes on to
 * notify(); later ones go there directly. The id in the service's answer is the key under which a
 * reminder is kept, so that a click can be traced back to it until the notification closes.
 */
#include "DesktopNotificationService.h"

#include "Bundle.h"
#include "Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage callTo(const QString &method)
{
    return QDBusMessage::createMethodCall(DesktopNotificationService::kServiceName, kPath, kInterface, method);
}

} // namespace

DesktopNotificationService::DesktopNotificationService(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // An empty service name accepts the signal from any sender; the slots sort out foreign
    // notifications by looking the id up in m_shown.
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
}

QVariantList DesktopNotificationService::notifyArguments(const UILocalNotification &notification,
                                                         const QString &summary, bool bodyIsMarkup)
{
    QStringList actions;
    // Actions travel as a flat list of key and label in turn, so both are added or neither.
    if (notification.hasAction && !notification.alertAction.isEmpty())
        actions << kDefaultActionKey << notification.alertAction;
    QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("livetv")}};
    if (!notification.soundName.isEmpty() && notification.soundName != UILocalNotificationDefaultSoundName)
        hints.insert(QStringLiteral("sound-name"), notification.soundName);
    const QString body = bodyIsMarkup ? notification.alertBody.toHtmlEscaped() : notification.alertBody;
    // D-Bus matches arguments by type, hence the explicit uint and int. The 0 replaces no earlier
    // notification, and -1 leaves the display time to the service.
    return {QStringLiteral("livetv"), uint(0), QString(), summary, body, actions, hints, int(-1)};
}

void DesktopNotificationService::show(const UILocalNotification &notification, Completion done)
{
    if (!m_bus.isConnected()) {
        // A call on a bus that never connected is never answered: say so now.
        Log::line(QStringLiteral("no desktop notification service: no session bus (%1)").arg(m_bus.lastError().message()));
        if (done)
            done(false);
        return;
    }
    // Tests whether the answer is known, not what it is: a stored false also skips the question.
    if (m_bodyIsMarkup) {
        notify(notification, std::move(done));
        return;
    }
    // Services that read markup in the body would take a title's "&" or "<" for markup.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(callTo(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, notification, done = std::move(done)]() mutable {
                watcher->deleteLater();
                const QDBusPendingReply<QStringList> reply = *watcher;
                // An error leaves m_bodyIsMarkup unset, so the next show() asks again and can
                // succeed if a service has appeared by then.
                if (reply.isError()) {
                    Log::line(QStringLiteral("no desktop notification service: %1").arg(reply.error().message()));
                    if (done)
                        done(false);
                    return;
                }
                m_bodyIsMarkup = reply.value().contains(QStringLiteral("body-markup"));
                notify(notification, std::move(done));
            });
}

void DesktopNotificationService::notify(const UILocalNotification &notification, Completion done)
{
    QDBusMessage call = callTo(QStringLiteral("Notify"));
    const QString summary = Bundle::displayName();
    call.setArguments(notifyArguments(notification, summary, m_bodyIsMarkup.value_or(false)));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, notification, done = std::move(done)] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError())
                    Log::line(QStringLiteral("the desktop notification service refused a reminder: %1")
                                  .arg(reply.error().message()));
                else
                    m_shown.insert(reply.value(), notification);
                // Runs after the reminder is stored, so a true answer means that its action can
                // already be matched.
                if (done)
                    done(!reply.isError());
            });
}

void DesktopNotificationService::actionInvoked(uint id, const QString &actionKey)
{
    const auto found = m_shown.constFind(id);
    if (found == m_shown.constEnd() || actionKey != kDefaultActionKey)
        return;
    // Copied because the handler may run code that changes m_shown, which would leave the iterator
    // dangling. The entry itself stays until the notification closes.
    const UILocalNotification notification = *found;
    if (m_activationHandler)
        m_activationHandler(notification);
}

void DesktopNotificationService::notificationClosed(uint id, uint)
{
    // Signals about other programs' notifications may arrive too; removing an unknown id does
    // nothing.
    m_shown.remove(id);
}
