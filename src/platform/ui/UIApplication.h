#pragma once

#include "UIKitTypes.h"
#include "UILocalNotification.h"

#include <QDBusConnection>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class LocalNotificationScheduler;
class ReminderPresenter;
class UIWindow;

// Notification names the screens observe (posted on the default notification center).
namespace UIApplicationNotification {
inline const QString DidBecomeActive = QStringLiteral("UIApplicationDidBecomeActiveNotification");
inline const QString WillResignActive = QStringLiteral("UIApplicationWillResignActiveNotification");
inline const QString DidEnterBackground = QStringLiteral("UIApplicationDidEnterBackgroundNotification");
inline const QString WillEnterForeground = QStringLiteral("UIApplicationWillEnterForegroundNotification");
inline const QString WillChangeStatusBarOrientation = QStringLiteral("UIApplicationWillChangeStatusBarOrientationNotification");
inline const QString DidChangeStatusBarOrientation = QStringLiteral("UIApplicationDidChangeStatusBarOrientationNotification");
inline const QString DeviceOrientationDidChange = QStringLiteral("UIDeviceOrientationDidChangeNotification");
} // namespace UIApplicationNotification

// What the user allows notifications to do, as a mask.
enum UIUserNotificationType : unsigned {
    UIUserNotificationTypeNone = 0,
    UIUserNotificationTypeBadge = 1,
    UIUserNotificationTypeSound = 2,
    UIUserNotificationTypeAlert = 4,
};

// The running application: its key window, the status-bar orientation (the window's), the
// idle timer, opening addresses on the desktop, the icon badge (shown in the window title),
// and the scheduled local notifications (reminders).
class UIApplication
{
public:
    static UIApplication &sharedApplication();
    UIApplication();
    ~UIApplication();

    UIWindow *keyWindow() const;
    void setKeyWindow(UIWindow *window);

    UIInterfaceOrientation statusBarOrientation() const;
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    QRectF statusBarFrame() const;

    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled);
    // How the screen saver is held off; tests replace it.
    using IdleInhibitor = std::function<void(bool inhibit)>;
    static void setIdleInhibitor(IdleInhibitor inhibitor);

    // Opens a web address in the desktop's browser: http and https only, never through a
    // shell. Anything else is refused with a log line, and so is every address when the program
    // runs as root (the line names it).
    bool openURL(const QUrl &url);
    static bool canOpenURL(const QUrl &url);
    using URLOpener = std::function<bool(const QUrl &)>;
    static void setURLOpener(URLOpener opener);

    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int number);

    // Local notifications. The list is kept in "LocalNotifications.plist" in the preferences
    // folder and read when the key window is first set (or on first use). Reminders fire only
    // while the program runs, through the main queue; a fired one takes the icon badge it
    // carries, goes to the desktop's notification service and reaches the receive hook. When
    // no service takes it, a log line and a tip in the key window tell the user instead. A
    // click on the reminder's action raises the window and reaches the receive hook again.
    // Main thread only.
    void scheduleLocalNotification(const UILocalNotification &notification);
    QList<UILocalNotification> scheduledLocalNotifications();
    // Cancels the scheduled notification equal in every field to the given one.
    void cancelLocalNotification(const UILocalNotification &notification);
    void cancelAllLocalNotifications();
    // The application's receive hook: a notification that fired or whose action was clicked.
    using LocalNotificationHandler = std::function<void(const UILocalNotification &)>;
    void setLocalNotificationHandler(LocalNotificationHandler handler);
    // The desktop asks no permission for notifications: the types registered in this run are
    // the ones allowed (none until the application registers).
    unsigned currentUserNotificationTypes() const { return m_userNotificationTypes; }
    void registerUserNotificationTypes(unsigned types) { m_userNotificationTypes = types; }
    // Tests: the bus the desktop notification service is reached on (none: the session bus,
    // the default), and reading the kept list again as a new run would (which also arms it on
    // the clock in force, virtual or real).
    void setNotificationBus(std::optional<QDBusConnection> bus);
    void reloadLocalNotifications();

    // The usable screen size for an orientation (the additions' sizeInOrientation:).
    static QSizeF sizeInOrientation(UIInterfaceOrientation orientation);
    static QSizeF sizeInOrientation(UIInterfaceOrientation orientation, const QSizeF &screenBounds, double iosVersion,
                                    bool statusBarVisible, const QRectF &statusBarFrame);

private:
    LocalNotificationScheduler &scheduler();
    void deliver(const UILocalNotification &notification);

    std::unique_ptr<LocalNotificationScheduler> m_scheduler;
    std::unique_ptr<ReminderPresenter> m_reminderPresenter;
    LocalNotificationHandler m_localNotificationHandler;
    unsigned m_userNotificationTypes = UIUserNotificationTypeNone;
    QPointer<UIWindow> m_keyWindow;
    bool m_statusBarHidden = false;
    bool m_idleTimerDisabled = false;
    int m_badge = 0;
};

// The device's screen: the window's size in points (orientation-dependent, as on modern
// systems), the scale, and the native mode in pixels (portrait).
class UIScreen
{
public:
    static UIScreen &mainScreen();
    QRectF bounds() const;
    QRectF applicationFrame() const;
    double scale() const;
    QSizeF currentModeSize() const;
};

// The device: its idiom and the system version it reports (a fixed modern version, which
// tests may replace).
class UIDevice
{
public:
    enum class Idiom { Phone, Pad };
    static Idiom userInterfaceIdiom();
    static QString systemVersion();
    // Tests only: the version reported from now on (also resets iOSVersion's memory).
    static void setSystemVersion(const QString &version);
    // The system version read as a number, computed once and then remembered. Thread-safe.
    static double iOSVersion();
};
