/*
 * Checks a mail composer that turns recipient, subject and body into a mailto address and hands it
 * to the desktop. Presenting it calls the opener and then reports one result to the delegate,
 * which dismisses it; with no live delegate it dismisses itself. The opener, the handler probe,
 * the language and the environment are shared by the whole process, so each test puts back or
 * clears what it sets.
 */
#include "Bundle.h"
#include "MFMailComposeViewController.h"
#include "TestSupport.h"
#include "UIWindow.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class RecordingDelegate : public MFMailComposeViewControllerDelegate
{
public:
    struct Finish
    {
        MFMailComposeResult result;
        QString error;
    };
    QList<Finish> finishes;

    void mailComposeControllerDidFinish(MFMailComposeViewController *controller, MFMailComposeResult result,
                                        const QString &error) override
    {
        // The result is recorded before the dismissal, and the test later checks that nothing is
        // left presented.
        finishes.append({result, error});
        controller->dismissViewController(true);
    }
};

// Sets environment variables for one test and puts the old values back.
class EnvironmentScope
{
public:
    void set(const char *name, const QByteArray &value)
    {
        // Only the pointer to the name is kept, so pass string literals or names that outlive the
        // scope. The flag is needed because qgetenv() returns an empty value both for an unset
        // variable and for an empty one.
        m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~EnvironmentScope()
    {
        for (const auto &[name, value, wasSet] : m_saved)
            wasSet ? qputenv(name, value) : qunsetenv(name);
    }

private:
    QList<std::tuple<const char *, QByteArray, bool>> m_saved;
};

} // namespace

TEST(MailComposer, MailtoAddressCarriesEveryCharacterExactly)
{
    struct Case
    {
        QString subject;
        QString body;
        bool isHTML;
        QByteArray expected;
    };
    // Text is percent-encoded as UTF-8, so a subject such as "a=b&body=x" cannot start a field of
    // its own. A lone line feed and a CR LF pair both become %0D%0A, empty fields are left out
    // together with the "?", and HTML is reduced to plain text first: "&amp;" ends as %26 and
    // "<br>" as a line break.
    const Case cases[] = {
        {QString::fromUtf16(u"电视直播 意见反馈 V1.0 ,"), "Version1.0 :\nA&B+C=D?\r\nline 3 #end 100%", false,
         "mailto:feedback@example.com?subject=%E7%94%B5%E8%A7%86%E7%9B%B4%E6%92%AD%20%E6%84%8F%E8%A7%81%E5%8F%8D%E9%A6%88"
         "%20V1.0%20%2C&body=Version1.0%20%3A%0D%0AA%26B%2BC%3DD%3F%0D%0Aline%203%20%23end%20100%25"},
        {"", "", false, "mailto:feedback@example.com"},
        {"a=b&body=x", "", false, "mailto:feedback@example.com?subject=a%3Db%26body%3Dx"},
        {"", "<p>A &amp; B<br>line 2</p>", true, "mailto:feedback@example.com?body=A%20%26%20B%0D%0Aline%202"},
    };
    for (const Case &c : cases) {
        MFMailComposeViewController composer;
        composer.setToRecipients({"feedback@example.com"});
        composer.setSubject(c.subject);
        composer.setMessageBody(c.body, c.isHTML);
        // Compared in encoded form, since a decoded address could hide a missing escape.
        EXPECT_EQ(composer.mailtoURL().toEncoded(), c.expected) << qPrintable(c.subject + c.body);
    }
}

TEST(MailComposer, PresentingHandsTheAddressToTheMailProgramAndFinishesAtOnce)
{
    // Declared first so that it is destroyed last, after the window and the controllers.
    VirtualTimeScope time;
    UIWindow window;
    auto root = std::make_shared<UIViewController>();
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    // The composer takes the delegate as a weak pointer, so the test has to keep it alive.
    auto delegate = std::make_shared<RecordingDelegate>();
    for (const bool desktopTakesIt : {true, false}) {
        QList<QUrl> opened;
        // The opener refers to this round's list, so it must be replaced before a composer is
        // presented after the loop.
        MFMailComposeViewController::setMailOpener([&](const QUrl &url) { opened << url; return desktopTakesIt; });
        delegate->finishes.clear();
        auto composer = std::make_shared<MFMailComposeViewController>();
        composer->setToRecipients({"feedback@example.com"});
        composer->setSubject("FEEDBACK");
        composer->setMailComposeDelegate(delegate);
        root->presentViewController(composer, true);
        MainQueue::advance(1);
        EXPECT_EQ(opened, QList<QUrl>{composer->mailtoURL()});
        ASSERT_EQ(delegate->finishes.size(), 1);
        // Sent means only that the desktop accepted the address; a refusal gives Failed with an
        // error text.
        EXPECT_EQ(delegate->finishes[0].result, desktopTakesIt ? MFMailComposeResult::Sent : MFMailComposeResult::Failed);
        EXPECT_EQ(delegate->finishes[0].error.isEmpty(), desktopTakesIt);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    // without a delegate, or once it is gone, the composer still goes away by itself
    MFMailComposeViewController::setMailOpener([](const QUrl &) { return true; });
    Bundle::setLanguage("zh-Hans");
    auto composer = std::make_shared<MFMailComposeViewController>();
    // The only shared pointer dies at the end of this statement, leaving the composer with an
    // expired delegate.
    composer->setMailComposeDelegate(std::weak_ptr<RecordingDelegate>(std::make_shared<RecordingDelegate>()));
    // Presented without animation, and the clock stands still until the picture is taken, so the
    // composer is still on screen for it.
    root->presentViewController(composer, false);
    Bundle::setLanguage("en");
    const QString dir = QStringLiteral(LIVETV_TEST_BUILD_DIR) + "/screenshots";
    QDir().mkpath(dir);
    ASSERT_TRUE(window.grab().toImage().save(dir + "/mail-composer-phone.png"));
    MainQueue::advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    MFMailComposeViewController::setMailOpener({});
}

TEST(MailComposer, CanSendMailWhenTheDesktopHasAMailtoHandler)
{
    const QString home = TestSupport::freshDirectory("xdg");
    EnvironmentScope environment;
    // The XDG folders point into a fresh directory and the desktop names are emptied, so mail
    // programs installed on the machine running the test are not found.
    environment.set("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    environment.set("XDG_DATA_HOME", (home + "/data").toUtf8());
    environment.set("XDG_DATA_DIRS", (home + "/none").toUtf8());
    environment.set("XDG_CURRENT_DESKTOP", "");
    environment.set("DESKTOP_SESSION", "");
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());

    TestSupport::writeFile(home + "/data/applications/testmail.desktop",
                           "[Desktop Entry]\nType=Application\nName=Mail\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n");
    TestSupport::writeFile(home + "/config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=testmail.desktop\n");
    // The same process saw no handler a moment ago, so the answer must be looked up at each call
    // and not remembered.
    EXPECT_TRUE(MFMailComposeViewController::canSendMail());

    // The handler files are still in place, so a false answer shows that the probe takes
    // precedence over them.
    MFMailComposeViewController::setMailHandlerProbe([] { return false; });
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    MFMailComposeViewController::setMailHandlerProbe({});
}
