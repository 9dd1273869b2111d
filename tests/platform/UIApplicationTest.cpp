/*
 * Exercises the application object from outside: opening addresses, the badge in the window title,
 * the idle inhibitor and the life-cycle notifications. The tests put their own opener, log sink or
 * inhibitor in place, act, and compare what was recorded. These hooks are process-wide and capture
 * locals by reference, so they are emptied again before those locals go. Title and badge are read
 * from a live UIWindow, and window changes are played by sending it Qt events by hand.
 */
#include "Bundle.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "TestSupport.h"
#include "UIApplication.h"
#include "UIWindow.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

TEST(UIApplication, OpensOnlyWebAddressesAndNeverThroughAShell)
{
    QList<QUrl> opened;
    UIApplication::setURLOpener([&](const QUrl &url) { opened << url; return true; });
    UIApplication &app = UIApplication::sharedApplication();
    QStringList lines;
    Log::setSink([&](const QString &line) { lines << line; });
    // Other schemes, an http address with no host and text that is no address are refused alike,
    // with one log line for each.
    const char *refused[] = {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/x", "mailto:a@b",
                             "itms-apps://itunes.apple.com/app/id1", "http://", "not a url; rm -rf ~"};
    for (const char *url : refused)
        EXPECT_FALSE(app.openURL(QUrl(QString::fromUtf8(url)))) << url;
    EXPECT_EQ(lines.size(), int(std::size(refused)));
    EXPECT_TRUE(app.openURL(QUrl("https://127.0.0.1/app")));
    // The case of the scheme does not matter, as QUrl lowers it, and shell characters in the query
    // stay plain address text.
    EXPECT_TRUE(app.openURL(QUrl("HTTP://127.0.0.1/x?a=1&b=$(id)")));
    Log::setSink({});
    UIApplication::setURLOpener({});
    EXPECT_EQ(opened.size(), 2);
}

// As root the desktop's browser would run as root too (Chromium refuses to): the address goes to
// the log instead, and no browser starts (a stand-in xdg-open would note one).
TEST(UIApplication, AsRootLogsTheAddressInsteadOfStartingTheDesktopsBrowser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const QString tools = TestSupport::freshDirectory("desktop-tools");
    const QString started = tools + "/started";
    TestSupport::writeFile(tools + "/xdg-open", QString("#!/bin/sh\necho \"$@\" > '%1'\n").arg(started).toUtf8());
    QFile::setPermissions(tools + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Putting the script's directory first makes it the xdg-open that a PATH search finds;
    // starting it would leave the file "started" behind.
    qputenv("PATH", tools.toUtf8() + ':' + path);
    QStringList lines;
    Log::setSink([&](const QString &line) { lines << line; });
    UIApplication::setURLOpener({});

    EXPECT_FALSE(UIApplication::sharedApplication().openURL(QUrl("https://example.org/livetv")));
    Log::setSink({});
    // Restored before the ASSERT below, because a failing ASSERT returns from the test at once and
    // would leave the changed PATH to later tests.
    qputenv("PATH", path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("https://example.org/livetv")) << lines[0].toStdString();
    EXPECT_FALSE(QFile::exists(started));
}

TEST(UIApplication, WindowTitleFollowsTheLanguage)
{
    const struct { const char *language; QString title; } cases[] = {
        {"en", "Live TV"}, {"zh-Hans", QString::fromUtf8("电视直播")},
    };
    for (const auto &c : cases) {
        Bundle::setLanguage(c.language);
        // The language is set before the window is made, and each round clears the badge so that
        // the shared count does not reach the next title.
        UIWindow window;
        window.makeKeyAndVisible();
        EXPECT_EQ(window.windowTitle(), c.title) << c.language;
        UIApplication::sharedApplication().setApplicationIconBadgeNumber(2);
        EXPECT_EQ(window.windowTitle(), c.title + " (2)") << c.language;
        UIApplication::sharedApplication().setApplicationIconBadgeNumber(0);
    }
    Bundle::setLanguage("en");
}

TEST(UIApplication, BadgeIdleTimerAndLifeCycleNotifications)
{
    UIWindow window;
    window.makeKeyAndVisible();
    UIApplication &app = UIApplication::sharedApplication();
    const QString name = window.windowTitle();
    app.setApplicationIconBadgeNumber(3);
    EXPECT_EQ(window.windowTitle(), name + " (3)");
    app.setApplicationIconBadgeNumber(0);
    EXPECT_EQ(window.windowTitle(), name);

    QList<bool> inhibits;
    UIApplication::setIdleInhibitor([&](bool on) { inhibits << on; });
    // Asking twice for the same state tells the inhibitor once: true, true, false is recorded as
    // true, false.
    app.setIdleTimerDisabled(true);
    app.setIdleTimerDisabled(true);
    app.setIdleTimerDisabled(false);
    UIApplication::setIdleInhibitor({});
    EXPECT_EQ(inhibits, (QList<bool>{true, false}));

    // Only minimising is leaving the application: the window losing and taking the focus is not.
    QStringList posted;
    // The address of the list serves as the observer's key, so one removeObserver call later drops
    // all four registrations.
    for (const QString &n : {UIApplicationNotification::WillResignActive, UIApplicationNotification::DidEnterBackground,
                             UIApplicationNotification::WillEnterForeground, UIApplicationNotification::DidBecomeActive})
        NotificationCenter::defaultCenter().addObserver(&posted, n, [&](const Notification &note) { posted << note.name; });
    QEvent focusChanged(QEvent::ActivationChange);
    QApplication::sendEvent(&window, &focusChanged);
    EXPECT_TRUE(posted.isEmpty()) << posted.join(", ").toStdString();
    // sendEvent delivers before it returns, so no event loop is needed. Minimising accounts for
    // the first two expected names and restoring for the last two.
    window.setWindowState(Qt::WindowMinimized);
    QEvent minimized(QEvent::WindowStateChange);
    QApplication::sendEvent(&window, &minimized);
    window.setWindowState(Qt::WindowNoState);
    QEvent restored(QEvent::WindowStateChange);
    QApplication::sendEvent(&window, &restored);
    NotificationCenter::defaultCenter().removeObserver(&posted);
    EXPECT_EQ(posted, (QStringList{UIApplicationNotification::WillResignActive, UIApplicationNotification::DidEnterBackground,
                                   UIApplicationNotification::WillEnterForeground, UIApplicationNotification::DidBecomeActive}));

    EXPECT_EQ(UIScreen::mainScreen().bounds(), QRectF(0, 0, 375, 667));
    // The application frame is the screen less the 20 points at its top: 667 - 20 = 647.
    EXPECT_EQ(UIScreen::mainScreen().applicationFrame(), QRectF(0, 20, 375, 647));
}
