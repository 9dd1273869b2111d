#pragma once

#include "RateTip.h"
#include "UILocalNotification.h"
#include "WebServerDelegate.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class UIAlertView;
class UIViewController;
class UIWindow;

// The application's delegate: it starts the services, owns the window and the top of the
// navigation frame, and answers the application's events (becoming active, resigning,
// returning to the foreground, a reminder arriving) and the Wi-Fi transfer's events. The
// phone and tablet delegates differ only in the frame they build. One exists per run.
// Main thread only.
class AppDelegate : public WebServerDelegate
{
public:
    ~AppDelegate() override;

    // Makes the delegate of the given class name: "AppDelegate_main" or "AppDelegate_iphone".
    static std::unique_ptr<AppDelegate> create(const QString &className);
    // The running delegate, none before one is made.
    static AppDelegate *shared();

    // The launch as the application run performs it: will-finish, then did-finish.
    bool launch() { return willFinishLaunching() && didFinishLaunching(); }
    virtual bool willFinishLaunching() { return true; }
    virtual bool didFinishLaunching() = 0;
    // The tablet's detail page, which presents the local videos; none on phones.
    virtual UIViewController *detailViewController() const { return nullptr; }

    UIWindow *window() const { return m_window.get(); }

    // Application events; the window's activation and minimising drive them.
    void applicationWillResignActive() { m_rateTip.applicationWillResignActive(); }
    void applicationDidBecomeActive();
    void applicationWillEnterForeground();
    void didReceiveLocalNotification(const UILocalNotification &notification);

    // The disclaimer dialog, when it is due (accepted never, review mode over) and not already
    // showing. Refuse ends the run; Accept stores "Accept_Disclaimer" = "1".
    void showDisclaimer();
    UIAlertView *disclaimerAlert() const { return m_disclaimer; }
    UIAlertView *rateAlert() const { return m_rateTip.visibleAlert(); }
    // Leaves the event loop with status 0 (after the current event), the window shrunk to
    // nothing. What ends the run can be replaced by tests.
    void exitApplication();
    using ExitHandler = std::function<void(int status)>;
    static void setExitHandler(ExitHandler handler);
    // After the event loop has ended: the transfer server stops and the worker threads and
    // queued background work end, so the process leaves with nothing running.
    static void stopServices();

    // Becomes the transfer service's delegate; the handler of "Notification_ReadyHttpServer".
    void readyHttpServer();

    // WebServerDelegate
    void webServerDidConnect(WebServer *server) override;
    void webServerDidDisconnect(WebServer *server) override;
    void webServerDidDownloadComic(WebServer *) override {}
    void webServerDidUploadComic(WebServer *server) override;
    void webServerDidUpdate(WebServer *server) override;

protected:
    AppDelegate();
    // The part of the launch both devices share, up to the Wi-Fi transfer (step 6): the
    // connection watcher, the channel-list cache, the block-check worker, the banner holder.
    void startServices();
    // Outside review mode the delegate takes the transfer service's events at once; in review
    // mode as soon as a channel list ends it.
    void attachWebServer();
    // Step 8: the disclaimer now and at every "ShowDisclaimerIfany"; then the life cycle.
    void finishLaunch();
    static void applyNavigationBarAppearance();
    static void registerForNotifications();

    std::unique_ptr<UIWindow> m_window;

private:
    void observeLifeCycle();
    void attachWhenReviewEnds();

    RateTip m_rateTip;
    QPointer<UIAlertView> m_disclaimer;
    bool m_webServerAttached = false;
};
