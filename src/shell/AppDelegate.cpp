/*
 * Runs the application's life from launch to exit and routes events between the notification
 * center, the transfer server and the services. A derived delegate calls the protected launch
 * steps; these register handlers that capture the delegate, so the destructor has to withdraw
 * them. Whether review mode is on decides when the server's events are taken and whether the
 * disclaimer may appear, and both are looked at again when later notifications arrive. Refusing
 * the disclaimer goes through a replaceable exit handler, posted to the main queue, while
 * stopServices() is meant for the time after the event loop.
 */
#include "AppDelegate.h"

#include "AppDelegate_iphone.h"
#include "AppDelegate_main.h"
#include "BannerAdAgent.h"
#include "Bundle.h"
#include "CheckRightTimeMonitorAgent.h"
#include "ConfigAgent.h"
#include "MainQueue.h"
#include "NetworkReachabilityAgent.h"
#include "NotificationCenter.h"
#include "ReminderHousekeeping.h"
#include "ThumbAgent.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UINavigationBar.h"
#include "UITextView.h"
#include "UIWindow.h"
#include "UserDefaults.h"
#include "WebServer.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {

AppDelegate *runningDelegate = nullptr;

// A function-local static is built at first use, so a handler can be set or called whatever the
// order in which other static objects are initialized.
AppDelegate::ExitHandler &exitHandler()
{
    static AppDelegate::ExitHandler handler = [](int status) { QCoreApplication::exit(status); };
    return handler;
}

const QString kAcceptDisclaimer = QStringLiteral("Accept_Disclaimer");

// Any stored value but "1", a missing one included, counts as not accepted. In review mode the
// answer is false even then, so callers ask again once that mode may have ended.
bool isDisclaimerDue()
{
    return UserDefaults::standard().stringForKey(kAcceptDisclaimer) != QLatin1String("1")
        && !ConfigAgent::getInstance().isReviewingMode();
}

// The disclaimer's text: a share of the screen that depends on the device and on whether the
// screen stands upright.
UITextView *disclaimerTextView()
{
    const bool tablet = UIDevice::userInterfaceIdiom() == UIDevice::Idiom::Pad;
    const UIInterfaceOrientation orientation = UIApplication::sharedApplication().statusBarOrientation();
    const QSizeF screen = UIApplication::sizeInOrientation(orientation);
    // The shares belong to the short and the long side, not to width and height. A phone screen of
    // 400 x 800 gives 240 x 600 upright; turned to 800 x 400 it gives 600 x 240.
    const double across = tablet ? 0.7 : 0.6;
    const double along = tablet ? 0.8 : 0.75;
    const bool upright = UIInterfaceOrientationIsPortrait(orientation);
    const QSizeF size = upright ? QSizeF(across * screen.width(), along * screen.height())
                                : QSizeF(along * screen.width(), across * screen.height());
    auto *text = new UITextView(QRectF(QPointF(), size));
    text->setEditable(false);
    text->setFont(UIFont::systemFontOfSize(tablet ? 14 : 13));
    text->setText(Bundle::localizedString(QStringLiteral("DisclaimerContent")));
    // That share is the most it takes: a shorter text leaves no empty area under it.
    text->setFrame(QRectF(QPointF(), QSizeF(size.width(), qMin(size.height(), text->sizeThatFits(size).height()))));
    // No autoresizing: the alert sizes its box around the text, and a text that followed the
    // box would grow with every layout.
    return text;
}

} // namespace

AppDelegate::AppDelegate()
{
    // Set in the base constructor, so shared() already returns this object while the derived
    // delegate is still being built.
    runningDelegate = this;
}

AppDelegate::~AppDelegate()
{
    // The registered handlers hold a plain pointer to this object and must not be called once it
    // is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
    UIApplication::sharedApplication().setLocalNotificationHandler(nullptr);
    // The flag is tested first, so a run that never attached does not touch the shared server
    // here. A delegate set by someone else in the meantime stays in place.
    if (m_webServerAttached && WebServer::sharedWebServer()->delegate() == this)
        WebServer::sharedWebServer()->setDelegate(nullptr);
    if (runningDelegate == this)
        runningDelegate = nullptr;
}

std::unique_ptr<AppDelegate> AppDelegate::create(const QString &className)
{
    if (className == QLatin1String("AppDelegate_main"))
        return std::make_unique<AppDelegate_main>();
    if (className == QLatin1String("AppDelegate_iphone"))
        return std::make_unique<AppDelegate_iphone>();
    // An unknown class name gives null, which the caller has to check before launching.
    return nullptr;
}

AppDelegate *AppDelegate::shared()
{
    return runningDelegate;
}

void AppDelegate::setExitHandler(ExitHandler handler)
{
    // An empty handler restores the default, so the stored function can be called without a check.
    exitHandler() = handler ? std::move(handler) : [](int status) { QCoreApplication::exit(status); };
}

void AppDelegate::stopServices()
{
    WebServer::stopSharedServer();
    CheckRightTimeMonitorAgent::getInstance().stop();
    ThumbAgent::getInstance().stop();
    // Waits without a time limit, and comes last so that pool tasks started before the services
    // stopped are waited for as well.
    QThreadPool::globalInstance()->waitForDone();
}

void AppDelegate::startServices()
{
    NetworkReachabilityAgent::getInstance();
    ConfigAgent::getInstance().UpdateConfigData();
    CheckRightTimeMonitorAgent::getInstance();
    BannerAdAgent::getInstance();
}

void AppDelegate::attachWebServer()
{
    if (ConfigAgent::getInstance().isReviewingMode()) {
        NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("Notification_ReadyHttpServer"),
                                                        [this](const Notification &) { readyHttpServer(); });
        // A channel list that ends review mode brings the transfer's events in this run too.
        for (const QString &name : {QStringLiteral("UpdateChannle"), QStringLiteral("ShowDisclaimerIfany")})
            NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification &) { attachWhenReviewEnds(); });
        return;
    }
    readyHttpServer();
}

void AppDelegate::attachWhenReviewEnds()
{
    // Either notification may arrive repeatedly, and neither proves by itself that review mode is
    // over. Hence both conditions are tested each time, and the flag keeps a later one from
    // attaching again.
    if (!m_webServerAttached && !ConfigAgent::getInstance().isReviewingMode())
        readyHttpServer();
}

void AppDelegate::readyHttpServer()
{
    WebServer::sharedWebServer()->setDelegate(this);
    m_webServerAttached = true;
}

void AppDelegate::finishLaunch()
{
    // The observer serves later announcements; the direct call below covers a disclaimer that is
    // due already at launch.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("ShowDisclaimerIfany"),
                                                    [this](const Notification &) { showDisclaimer(); });
    showDisclaimer();
    observeLifeCycle();
}

void AppDelegate::observeLifeCycle()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, UIApplicationNotification::WillResignActive,
                       [this](const Notification &) { applicationWillResignActive(); });
    center.addObserver(this, UIApplicationNotification::DidBecomeActive,
                       [this](const Notification &) { applicationDidBecomeActive(); });
    center.addObserver(this, UIApplicationNotification::WillEnterForeground,
                       [this](const Notification &) { applicationWillEnterForeground(); });
    UIApplication::sharedApplication().setLocalNotificationHandler(
        [this](const UILocalNotification &notification) { didReceiveLocalNotification(notification); });
    // The launched application is active, whether or not the desktop gives the window focus.
    applicationDidBecomeActive();
}

void AppDelegate::applicationDidBecomeActive()
{
    ReminderHousekeeping::applicationDidBecomeActive();
}

void AppDelegate::applicationWillEnterForeground()
{
    ThumbAgent::getInstance().resetTimer();
}

void AppDelegate::didReceiveLocalNotification(const UILocalNotification &notification)
{
    ReminderHousekeeping::didReceiveLocalNotification(notification);
}

void AppDelegate::showDisclaimer()
{
    // The pointer is a QPointer and turns null when the alert is destroyed, so this test never
    // reaches a deleted dialog. An alert that still exists but is hidden does not block a new one.
    if (!isDisclaimerDue() || (m_disclaimer && m_disclaimer->isVisible()))
        return;
    m_disclaimer = new UIAlertView(Bundle::localizedString(QStringLiteral("Disclaimer")), QString());
    m_disclaimer->setContentView(disclaimerTextView());
    // Refusing stores nothing, so the disclaimer is due again at the next start.
    m_disclaimer->addButton(Bundle::localizedString(QStringLiteral("RefuseBUTTON")), [this] { exitApplication(); });
    m_disclaimer->addButton(Bundle::localizedString(QStringLiteral("AcceptBUTTON")),
                            [] { UserDefaults::standard().setString(QStringLiteral("1"), kAcceptDisclaimer); });
    m_disclaimer->show();
}

void AppDelegate::exitApplication()
{
    if (m_window)
        m_window->hide();
    // The run ends once the event that asked for it has been handled, never from inside it.
    MainQueue::post([] { exitHandler()(0); });
}

void AppDelegate::webServerDidConnect(WebServer *)
{
    // Keeps the device from dimming and locking itself while a client is connected; the disconnect
    // event allows it again.
    UIApplication::sharedApplication().setIdleTimerDisabled(true);
}

void AppDelegate::webServerDidDisconnect(WebServer *)
{
    UIApplication::sharedApplication().setIdleTimerDisabled(false);
}

void AppDelegate::webServerDidUploadComic(WebServer *)
{
    // Uploads and updates post the same notification with the same empty argument, so observers
    // cannot tell them apart and have to reload in both cases.
    NotificationCenter::defaultCenter().post(QStringLiteral("Notification_ReloadMoviesAndView"), QStringLiteral(""));
}

void AppDelegate::webServerDidUpdate(WebServer *)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("Notification_ReloadMoviesAndView"), QStringLiteral(""));
}

void AppDelegate::applyNavigationBarAppearance()
{
    // Bar tint colors exist from iOS 7 on; older systems keep their standard bar.
    if (UIDevice::iOSVersion() < 7)
        return;
    UINavigationBar::Appearance &look = UINavigationBar::appearance();
    look.barTintColor = UIColorRGB(178, 0, 16);
    look.tintColor = Qt::white;
    look.titleColor = Qt::white;
}

void AppDelegate::registerForNotifications()
{
    UIApplication &application = UIApplication::sharedApplication();
    // Registers only while no notification type is enabled, so a permission already granted is
    // left as it is.
    if (UIDevice::iOSVersion() >= 8 && application.currentUserNotificationTypes() == UIUserNotificationTypeNone)
        application.registerUserNotificationTypes(UIUserNotificationTypeBadge | UIUserNotificationTypeSound
                                                  | UIUserNotificationTypeAlert);
}
