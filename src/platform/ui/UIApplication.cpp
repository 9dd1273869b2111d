/*
 * Ties the application, screen and device state of the UI to one key window and a few process-wide
 * values. Setting the key window puts the remembered badge in its title and builds the reminder
 * scheduler, whose fired reminders come back through deliver to the badge, the desktop and the
 * receive handler. Screen sizes follow the key window, or a default size while there is none, and
 * the status bar and orientation sizes derive from them. The browser opener and idle inhibitor are
 * replaceable functions, and the system version sits behind a mutex.
 */
#include "UIApplication.h"

#include "Bundle.h"
#include "Device.h"
#include "Directories.h"
#include "LocalNotificationScheduler.h"
#include "Log.h"
#include "ReminderPresenter.h"
#include "TextRules.h"
#include "UIWindow.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QString kDefaultSystemVersion = QStringLiteral("9.3");
const QString kLocalNotificationsFile = QStringLiteral("LocalNotifications.plist");

// The desktop's browser started by a program run as root would be root too, showing an outside
// page with every right on the machine (Chromium refuses to start so at all): the address goes
// to the log for the user to open instead.
bool openInDesktopBrowser(const QUrl &url)
{
    if (::geteuid() == 0) {
        // RemoveUserInfo keeps a user name or password in the address out of the log.
        Log::line(QStringLiteral("running as root: the desktop's browser is not started as root; open %1 yourself")
                      .arg(url.toString(QUrl::RemoveUserInfo)));
        return false;
    }
    return QDesktopServices::openUrl(url);
}

UIApplication::URLOpener &urlOpener()
{
    static UIApplication::URLOpener opener = openInDesktopBrowser;
    return opener;
}

// Holds the screen saver off through xdg-screensaver on X11 desktops; elsewhere there is
// nothing to hold.
void desktopInhibit(bool inhibit)
{
    UIWindow *window = UIApplication::sharedApplication().keyWindow();
    // winId is an X11 window id only on the xcb platform, and xdg-screensaver ties its hold to
    // such a window.
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-screensaver"));
    if (tool.isEmpty())
        return;
    QProcess::startDetached(tool, {inhibit ? QStringLiteral("suspend") : QStringLiteral("resume"),
                                   QString::number(window->winId())});
}

UIApplication::IdleInhibitor &idleInhibitor()
{
    static UIApplication::IdleInhibitor inhibitor = desktopInhibit;
    return inhibitor;
}

// The reported version and the number read from it. The value belongs to the text only while
// computed is true; the mutex guards all three.
struct VersionMemory
{
    QMutex mutex;
    QString text = kDefaultSystemVersion;
    bool computed = false;
    double value = 0;
};

VersionMemory &versionMemory()
{
    static VersionMemory memory;
    return memory;
}

} // namespace

UIApplication &UIApplication::sharedApplication()
{
    static UIApplication application;
    return application;
}

UIWindow *UIApplication::keyWindow() const
{
    // Null before a window is set and again once that window is destroyed, since the QPointer
    // clears itself; callers must check.
    return m_keyWindow.data();
}

// The lambda reads the handler at the time of the click, so one set or replaced later is the one
// called.
UIApplication::UIApplication()
    : m_reminderPresenter(std::make_unique<ReminderPresenter>([this](const UILocalNotification &notification) {
        if (m_localNotificationHandler)
            m_localNotificationHandler(notification);
    }))
{
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
UIApplication::~UIApplication() = default;

void UIApplication::setKeyWindow(UIWindow *window)
{
    // The window is stored first because the badge setter writes the title through m_keyWindow.
    // With null the badge is only remembered and no scheduler is started.
    m_keyWindow = window;
    setApplicationIconBadgeNumber(m_badge);
    if (window)
        scheduler();
}

UIInterfaceOrientation UIApplication::statusBarOrientation() const
{
    return m_keyWindow ? m_keyWindow->interfaceOrientation() : UIInterfaceOrientation::Portrait;
}

QRectF UIApplication::statusBarFrame() const
{
    if (m_statusBarHidden)
        return {};
    return QRectF(0, 0, UIScreen::mainScreen().bounds().width(), 20);
}

void UIApplication::setIdleTimerDisabled(bool disabled)
{
    // The inhibitor runs only on a change, so repeated calls with the same value start no further
    // processes.
    if (disabled == m_idleTimerDisabled)
        return;
    m_idleTimerDisabled = disabled;
    if (idleInhibitor())
        idleInhibitor()(disabled);
}

void UIApplication::setIdleInhibitor(IdleInhibitor inhibitor)
{
    // An empty function restores the desktop one, so the stored inhibitor stays callable.
    idleInhibitor() = inhibitor ? std::move(inhibitor) : IdleInhibitor(desktopInhibit);
}

bool UIApplication::canOpenURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The host test refuses addresses such as "http:page", which have an accepted scheme but name
    // no server.
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool UIApplication::openURL(const QUrl &url)
{
    if (!canOpenURL(url)) {
        Log::line(QStringLiteral("refused to open %1: only http and https addresses open")
                      .arg(url.toString(QUrl::RemoveUserInfo)));
        return false;
    }
    return urlOpener()(url);
}

void UIApplication::setURLOpener(URLOpener opener)
{
    urlOpener() = opener ? std::move(opener) : URLOpener(openInDesktopBrowser);
}

void UIApplication::setApplicationIconBadgeNumber(int number)
{
    // Negative numbers count as 0. The number is kept even without a window, and setKeyWindow
    // applies it later: a badge of 3 gives the title "Name (3)", 0 the bare name.
    m_badge = qMax(0, number);
    if (!m_keyWindow)
        return;
    const QString name = Bundle::displayName();
    m_keyWindow->setWindowTitle(m_badge > 0 ? QStringLiteral("%1 (%2)").arg(name).arg(m_badge) : name);
}

void UIApplication::scheduleLocalNotification(const UILocalNotification &notification)
{
    scheduler().schedule(notification);
}

QList<UILocalNotification> UIApplication::scheduledLocalNotifications()
{
    return scheduler().scheduled();
}

void UIApplication::cancelLocalNotification(const UILocalNotification &notification)
{
    scheduler().cancel(notification);
}

void UIApplication::cancelAllLocalNotifications()
{
    scheduler().cancelAll();
}

void UIApplication::setLocalNotificationHandler(LocalNotificationHandler handler)
{
    m_localNotificationHandler = std::move(handler);
}

void UIApplication::setNotificationBus(std::optional<QDBusConnection> bus)
{
    m_reminderPresenter->setBus(std::move(bus));
}

void UIApplication::reloadLocalNotifications()
{
    // The old scheduler is destroyed before the next is built on the same file, so two never work
    // on it at once.
    m_scheduler.reset();
    scheduler();
}

LocalNotificationScheduler &UIApplication::scheduler()
{
    // Built on first use, with the fire handler attached before any caller gets the reference. The
    // handler captures this, so the scheduler must not outlive the application object that owns
    // it.
    if (!m_scheduler) {
        m_scheduler = std::make_unique<LocalNotificationScheduler>(Directories::preferences() + u'/' + kLocalNotificationsFile);
        m_scheduler->setFireHandler([this](const UILocalNotification &notification) { deliver(notification); });
    }
    return *m_scheduler;
}

// A fired reminder reaches the application at once, as it would in the foreground; the user
// sees it on the desktop and may click it, which reaches the application again.
void UIApplication::deliver(const UILocalNotification &notification)
{
    // A reminder carrying 0 leaves the current badge as it is instead of clearing it.
    if (notification.applicationIconBadgeNumber > 0)
        setApplicationIconBadgeNumber(notification.applicationIconBadgeNumber);
    m_reminderPresenter->present(notification);
    if (m_localNotificationHandler)
        m_localNotificationHandler(notification);
}

QSizeF UIApplication::sizeInOrientation(UIInterfaceOrientation orientation)
{
    const UIApplication &app = sharedApplication();
    return sizeInOrientation(orientation, UIScreen::mainScreen().bounds().size(), UIDevice::iOSVersion(),
                             !app.isStatusBarHidden(), app.statusBarFrame());
}

QSizeF UIApplication::sizeInOrientation(UIInterfaceOrientation orientation, const QSizeF &screenBounds,
                                        double iosVersion, bool statusBarVisible, const QRectF &statusBarFrame)
{
    QSizeF size = screenBounds;
    // From version 8 the bounds may already be landscape, so they are first brought to portrait;
    // otherwise the landscape swap below would turn them back. For example, 1024x768 becomes
    // 768x1024 here and 1024x768 again for landscape.
    if (iosVersion >= 8 && size.width() > size.height())
        size.transpose();
    if (UIInterfaceOrientationIsLandscape(orientation))
        size.transpose();
    // Before version 7 the bar takes its own space. Its thickness is the shorter side, whichever
    // way the frame is turned: 320x480 with a 320x20 bar leaves 320x460 in portrait and 480x300 in
    // landscape.
    if (statusBarVisible && iosVersion < 7)
        size.setHeight(size.height() - qMin(statusBarFrame.width(), statusBarFrame.height()));
    return size;
}

UIScreen &UIScreen::mainScreen()
{
    static UIScreen screen;
    return screen;
}

QRectF UIScreen::bounds() const
{
    // The window's position is dropped, so the bounds start at 0,0.
    if (UIWindow *window = UIApplication::sharedApplication().keyWindow())
        return QRectF(QPointF(), window->frame().size());
    return QRectF(QPointF(), UIWindow::screenSizeForCurrentIdiom());
}

QRectF UIScreen::applicationFrame() const
{
    // With the bar shown, 320x480 gives a frame of 320x460 starting at y 20.
    const QRectF b = bounds();
    const double bar = UIApplication::sharedApplication().isStatusBarHidden() ? 0 : 20;
    return QRectF(0, bar, b.width(), b.height() - bar);
}

double UIScreen::scale() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? qMax(1.0, screen->devicePixelRatio()) : 1.0;
}

QSizeF UIScreen::currentModeSize() const
{
    QSizeF size = bounds().size();
    // Turned to portrait before scaling: bounds of 1024x768 at scale 2 give 1536x2048.
    if (size.width() > size.height())
        size.transpose();
    return size * scale();
}

UIDevice::Idiom UIDevice::userInterfaceIdiom()
{
    return Device::isTablet() ? Idiom::Pad : Idiom::Phone;
}

QString UIDevice::systemVersion()
{
    VersionMemory &memory = versionMemory();
    QMutexLocker lock(&memory.mutex);
    return memory.text;
}

void UIDevice::setSystemVersion(const QString &version)
{
    VersionMemory &memory = versionMemory();
    QMutexLocker lock(&memory.mutex);
    memory.text = version;
    memory.computed = false;
}

double UIDevice::iOSVersion()
{
    VersionMemory &memory = versionMemory();
    QMutexLocker lock(&memory.mutex);
    // The text is parsed under the lock, so setSystemVersion cannot change it midway and leave an
    // old number marked as computed.
    if (!memory.computed) {
        memory.value = Text::floatValue(memory.text);
        memory.computed = true;
    }
    return memory.value;
}
