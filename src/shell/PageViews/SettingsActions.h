#pragma once

#include "MFMailComposeViewController.h"
#include "UIViewController.h"

// What the tablet's settings and about screens both offer. Main thread only.
namespace SettingsActions {

// Opens "tipslink", or the store page when it is absent or empty.
void openRatePage();
// The feedback mail to the support address from `screen`, or the "EMAIL_INVALID" alert when
// the desktop has no mail program.
void sendFeedback(UIViewController &screen, std::weak_ptr<MFMailComposeViewControllerDelegate> delegate);
// A new disclaimer screen as a form sheet over `screen`.
void presentDisclaimer(UIViewController &screen);
// The tablet add-channel page as a form sheet over `screen`; `page` keeps it for the next
// time (made on first use).
void presentAddChannelPage(UIViewController &screen, UIViewController::Ptr &page);

// Dismisses a finished mail composer, whatever its result.
class MailComposerDismisser : public MFMailComposeViewControllerDelegate
{
public:
    void mailComposeControllerDidFinish(MFMailComposeViewController *controller, MFMailComposeResult result,
                                        const QString &error) override;
};

} // namespace SettingsActions
