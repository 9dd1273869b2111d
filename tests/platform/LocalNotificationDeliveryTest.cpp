/*
 * Follows a reminder from its fire time to the application's handler and on to the desktop's
 * notification service, or to a tip in the key window when there is no service to take it. Each
 * delivery test first picks the bus, then schedules, then moves the virtual clock to the fire
 * time. What happens over the bus takes real time, so those steps poll with waitUntil instead. The
 * last test needs neither window nor bus and looks only at the arguments built for the service.
 */
#include "Bundle.h"
#include "DesktopNotificationService.h"
#include "Device.h"
#include "Log.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "TextRules.h"
#include "TipViewWithText.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

class LocalNotificationDeliveryTest : public ::testing::Test
{
protected:
    // Declared first, so virtual time is in force before the window is built and until after it is
    // destroyed.
    VirtualTimeScope virtualTime;
    UIWindow window;
    // This object is shared and outlives each test, hence the resets in SetUp and TearDown.
    UIApplication &app = UIApplication::sharedApplication();
    QList<UILocalNotification> received;

    void SetUp() override
    {
        auto screen = std::make_shared<UIViewController>();
        screen->view()->setBackgroundColor(Qt::white);
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        app.reloadLocalNotifications(); // armed on this test's virtual clock
        // Drops whatever the reload brought in, so that only reminders scheduled by the test
        // itself can fire.
        app.cancelAllLocalNotifications();
        app.setApplicationIconBadgeNumber(0);
        app.setLocalNotificationHandler([this](const UILocalNotification &n) { received << n; });
    }

    void TearDown() override
    {
        // The handler captures this fixture and must not stay behind in the shared application
        // once the fixture is gone.
        app.setLocalNotificationHandler({});
        app.setNotificationBus(std::nullopt);
        app.cancelAllLocalNotifications();
    }

    // Returns the reminder as scheduled, so a test can compare it with what the handler receives.
    // Fractions of a second are cut off: 1.5 fires after 1 second.
    UILocalNotification scheduleReminder(double inSeconds, const QString &body)
    {
        UILocalNotification n;
        n.fireDate = Clock::now().addSecs(qint64(inSeconds));
        n.alertBody = body;
        n.alertAction = QString::fromUtf16(u"去收看");
        n.applicationIconBadgeNumber = 1;
        n.soundName = UILocalNotificationDefaultSoundName;
        n.repeatInterval = NSCalendarUnit::Era;
        n.userInfo = {{"time", "19:00"}, {"program", QString::fromUtf16(u"新闻联播")}};
        app.scheduleLocalNotification(n);
        return n;
    }
};

// Whether the window shows a tip with this text.
bool showsTip(UIWindow &window, const QString &text)
{
    // A tip that has not begun to fade in has no alpha and does not count, so callers first
    // advance the clock by the fade duration.
    for (TipViewWithText *tip : window.findChildren<TipViewWithText *>())
        if (!tip->isHidden() && tip->alpha() > 0 && tip->loadingText()->text() == text)
            return true;
    return false;
}

// The history entries dunst keeps, newest first.
QJsonArray dunstHistory(const PrivateSessionBus &bus)
{
    // The entries are a list inside the list under "data". An empty or unreadable reply falls
    // through to an empty array, so callers can simply poll again.
    const QJsonObject reply = QJsonDocument::fromJson(bus.run("dunstctl", {"history"})).object();
    return reply.value("data").toArray().at(0).toArray();
}

} // namespace

TEST_F(LocalNotificationDeliveryTest, FiredReminderReachesTheDesktopAndItsActionComesBack)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "the notification daemon needs a display";
    PrivateSessionBus bus(PrivateSessionBus::Daemon::Dunst);
    ASSERT_TRUE(bus.isReady()) << qPrintable(bus.error());
    app.setNotificationBus(bus.connection());
    // The title of the notification depends on the language, so the current one is kept and put
    // back at the end.
    const QString language = Bundle::language();
    Bundle::setLanguage("en");

    // markup characters in a title must arrive as text
    const QString body = QString::fromUtf16(u"《新闻联播》马上开始了 & <b>more</b>");
    const UILocalNotification reminder = scheduleReminder(300, body);
    // One second short of the fire time nothing may have arrived; the 300th second delivers it.
    MainQueue::advance(299);
    EXPECT_TRUE(received.isEmpty());
    MainQueue::advance(1);
    ASSERT_EQ(received, QList<UILocalNotification>{reminder});
    EXPECT_EQ(app.applicationIconBadgeNumber(), 1);
    // The daemon is a process of its own and does not follow the virtual clock, so its display has
    // to be awaited.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bus.run("dunstctl", {"count", "displayed"}).trimmed() == "1"; }));

    // the user clicks it while the window is in the dock: the window comes back and the
    // application hears of the reminder again
    window.setWindowState(Qt::WindowMinimized);
    // Triggers the action as a click would. It comes back over the bus as a second call of the
    // handler with the same reminder, so the count goes from 1 to 2.
    bus.run("dunstctl", {"action", "0"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.at(1), reminder);
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);

    // Closed notifications move to the daemon's history, where the texts can be read as the daemon
    // received them.
    bus.run("dunstctl", {"close-all"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !dunstHistory(bus).isEmpty(); }));
    const QJsonObject shown = dunstHistory(bus).at(0).toObject();
    EXPECT_EQ(shown.value("appname").toObject().value("data").toString(), "livetv");
    // titled with the application's name in the chosen language
    EXPECT_EQ(shown.value("summary").toObject().value("data").toString(), "Live TV");
    EXPECT_EQ(shown.value("body").toObject().value("data").toString(), body) << qPrintable(QJsonDocument(shown).toJson());
    Bundle::setLanguage(language);
}

TEST_F(LocalNotificationDeliveryTest, WithoutANotificationServiceTheWindowShowsTheReminder)
{
    // The bus itself works here, but nobody on it offers the notification service.
    PrivateSessionBus bus(PrivateSessionBus::Daemon::None);
    ASSERT_TRUE(bus.isReady()) << qPrintable(bus.error());
    app.setNotificationBus(bus.connection());
    QStringList lines;
    // The log line about the window is the sign that the fallback has run; the waits below count
    // such lines.
    Log::setSink([&](const QString &line) { lines << line; });

    Bundle::setLanguage("zh-Hans");
    // The body is filled in while the language is Chinese and shown after the switch to English,
    // so the tip must carry the reminder's own text unchanged.
    const QString body = Text::fillTemplate(Bundle::localizedString("NotificationContent_schedule"),
                                            {QString::fromUtf16(u"新闻联播")});
    Bundle::setLanguage("en");
    const QString dir = QStringLiteral(LIVETV_TEST_BUILD_DIR) + "/screenshots";
    QDir().mkpath(dir);
    const UILocalNotification reminder = scheduleReminder(60, body);
    MainQueue::advance(60);
    EXPECT_EQ(received, QList<UILocalNotification>{reminder});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lines.filter("in the window").size() == 1; }));
    // The tip fades in on virtual time, so it would not be visible in the picture without this
    // step.
    MainQueue::advance(TipViewWithText::kFadeDuration);
    EXPECT_TRUE(showsTip(window, body));
    ASSERT_TRUE(window.grab().toImage().save(dir + "/reminder-tip-phone.png"));

    // the next one shows in whichever window is the key window by then
    Device::setIdiom(Device::Idiom::Tablet);
    // Built after the idiom is switched, so that it comes up as a tablet window. The first window
    // still exists, which makes the key window the only thing that decides where the tip goes.
    UIWindow tablet;
    auto screen = std::make_shared<UIViewController>();
    screen->view()->setBackgroundColor(Qt::white);
    tablet.setRootViewController(screen);
    tablet.makeKeyAndVisible();
    scheduleReminder(60, body);
    MainQueue::advance(60);
    // The list still holds the line of the first reminder, so the second tip brings the count to
    // 2.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lines.filter("in the window").size() == 2; }));
    MainQueue::advance(TipViewWithText::kFadeDuration);
    EXPECT_TRUE(showsTip(tablet, body));
    ASSERT_TRUE(tablet.grab().toImage().save(dir + "/reminder-tip-tablet.png"));
    Device::setIdiom(Device::Idiom::Phone);
    // The tablet window ends with this test, so the fixture's window becomes the key window again
    // first.
    window.makeKeyAndVisible();
    Log::setSink({});
}

// A desktop without any session bus (no address, nothing to start one): the reminder shows as
// a tip in the window all the same, and the log says why.
TEST_F(LocalNotificationDeliveryTest, WithoutASessionBusTheWindowShowsTheReminder)
{
    // Nothing listens at this path, which gives a connection object that is not connected. That
    // differs from a working bus without a service, and the log has to name the reason.
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=%1/no-bus-here").arg(QDir::tempPath()), QStringLiteral("livetv-test-no-bus"));
    ASSERT_FALSE(noBus.isConnected());
    app.setNotificationBus(noBus);
    QStringList lines;
    Log::setSink([&](const QString &line) { lines << line; });

    const QString body = QString::fromUtf16(u"《新闻联播》马上开始了");
    const UILocalNotification reminder = scheduleReminder(60, body);
    MainQueue::advance(60);
    // The handler hears of the reminder whether or not the desktop can show it.
    EXPECT_EQ(received, QList<UILocalNotification>{reminder});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lines.filter("in the window").size() == 1; })) << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines.filter("no desktop notification service").size(), 1) << qPrintable(lines.join('\n'));
    MainQueue::advance(TipViewWithText::kFadeDuration);
    EXPECT_TRUE(showsTip(window, body));
    Log::setSink({});
    // Qt keeps connections by name, so this one is released for the name to be free again.
    QDBusConnection::disconnectFromBus(QStringLiteral("livetv-test-no-bus"));
}

TEST(DesktopNotificationService, NotifyArgumentsFollowTheReminder)
{
    struct Case
    {
        const char *name;
        bool hasAction;
        QString action;
        QString sound;
        bool markup;
        QStringList actions;
        QVariant soundHint; // invalid: no hint
        QString body;
    };
    const QString body = "Film & <Talk>";
    // Actions come as a pair of key and title, here "default" and "Watch", and are left out if no
    // action is wanted or its title is empty. Only a sound of the reminder's own becomes a hint;
    // the default sound and an empty name give none. For a service that reads markup, "&" and "<"
    // are escaped so that the body still shows as plain text.
    const Case cases[] = {
        {"action and own sound", true, "Watch", "bell.caf", false, {"default", "Watch"}, "bell.caf", body},
        {"no action wanted", false, "Watch", UILocalNotificationDefaultSoundName, false, {}, {}, body},
        {"no action title", true, "", "", false, {}, {}, body},
        {"markup service", true, "Watch", "", true, {"default", "Watch"}, {}, "Film &amp; &lt;Talk&gt;"},
    };
    for (const Case &c : cases) {
        UILocalNotification n;
        n.alertBody = body;
        n.alertAction = c.action;
        n.hasAction = c.hasAction;
        n.soundName = c.sound;
        const QVariantList args = DesktopNotificationService::notifyArguments(n, "livetv", c.markup);
        // Stops the test on a wrong count, because the reads below would go past the end of a
        // shorter list. Places 3 to 6 are title, body, actions and hints, in the order of the
        // desktop's Notify call.
        ASSERT_EQ(args.size(), 8) << c.name;
        EXPECT_EQ(args.at(3).toString(), "livetv") << c.name;
        EXPECT_EQ(args.at(4).toString(), c.body) << c.name;
        EXPECT_EQ(args.at(5).toStringList(), c.actions) << c.name;
        EXPECT_EQ(args.at(6).toMap().value("sound-name"), c.soundHint) << c.name;
    }
}
