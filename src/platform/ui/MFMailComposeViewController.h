#pragma once

#include "UIViewController.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class MFMailComposeViewController;

enum class MFMailComposeResult { Cancelled, Saved, Sent, Failed };

class MFMailComposeViewControllerDelegate
{
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    // `error` is empty unless the result is Failed.
    virtual void mailComposeControllerDidFinish(MFMailComposeViewController *controller, MFMailComposeResult result,
                                                const QString &error) = 0;
};

// The mail composer. The desktop has no composer to embed, so the message goes to the user's
// own mail program as a mailto: address; presenting the composer opens that address and, in
// the next turn of the main queue, tells the delegate it finished: Sent when the desktop took
// the address, Failed (with a reason) when it did not. A composer with no delegate dismisses
// itself. Main thread only.
class MFMailComposeViewController : public UIViewController
{
public:
    // True when the desktop has a program registered for mailto: addresses
    // (`xdg-mime query default x-scheme-handler/mailto`).
    static bool canSendMail();
    using MailHandlerProbe = std::function<bool()>;
    // Tests: how canSendMail finds out; an empty probe restores the desktop query.
    static void setMailHandlerProbe(MailHandlerProbe probe);
    using MailOpener = std::function<bool(const QUrl &)>;
    // Tests: how the mailto: address is opened; an empty opener restores QDesktopServices.
    static void setMailOpener(MailOpener opener);

    void setToRecipients(const QStringList &recipients) { m_to = recipients; }
    void setCcRecipients(const QStringList &recipients) { m_cc = recipients; }
    void setBccRecipients(const QStringList &recipients) { m_bcc = recipients; }
    void setSubject(const QString &subject) { m_subject = subject; }
    // An HTML body goes out as its plain text: a mailto: address carries text only.
    void setMessageBody(const QString &body, bool isHTML);
    // Held weakly: a delegate gone by the time the composer finishes is not told.
    void setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    // The address handed to the mail program: recipients, then subject, cc, bcc and body as
    // UTF-8 percent-encoded fields (everything but letters, digits and "-._~" encoded, line
    // breaks as %0D%0A).
    QUrl mailtoURL() const;

protected:
    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    void send();

    QStringList m_to;
    QStringList m_cc;
    QStringList m_bcc;
    QString m_subject;
    QString m_body;
    std::weak_ptr<MFMailComposeViewControllerDelegate> m_delegate;
    bool m_sent = false;
};
