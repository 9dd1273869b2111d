/*
 * Carries out the actions that the settings and about screens share, presenting each page from the
 * screen passed in. The functions keep no state: the one page that is reused lives in a pointer
 * owned by the caller. MailComposerDismisser is the other half of sendFeedback: a screen inherits
 * it, passes itself as the delegate, and so closes the composer when that reports back.
 */
#include "SettingsActions.h"

#include "AddCustomChannelPage.h"
#include "Bundle.h"
#include "DeclareViewController.h"
#include "RateTip.h"
#include "Settings.h"
#include "TextRules.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UINavigationController.h"

#include <QUrl>

namespace SettingsActions {

void openRatePage()
{
    UIApplication::sharedApplication().openURL(QUrl(RateTip::rateAddress()));
}

void sendFeedback(UIViewController &screen, std::weak_ptr<MFMailComposeViewControllerDelegate> delegate)
{
    if (!MFMailComposeViewController::canSendMail()) {
        (new UIAlertView(Bundle::localizedString(QStringLiteral("EMAIL_INVALID")),
                         Bundle::localizedString(QStringLiteral("EMAIL_SET")), nullptr,
                         Bundle::localizedString(QStringLiteral("ok"))))
            ->show();
        return;
    }
    // The placeholders are filled in order, and the result serves as both subject and body. The
    // name "App", the word "Feedback" and version "1.0" give "App Feedback V1.0 ,".
    const QString text = Text::fillTemplate(QStringLiteral("%@ %@ V%@ ,"),
                                            {Bundle::displayName(), Bundle::localizedString(QStringLiteral("FEEDBACK")),
                                             Bundle::version()});
    auto composer = std::make_shared<MFMailComposeViewController>();
    // Set before the composer is presented, so that its result finds a delegate.
    composer->setMailComposeDelegate(std::move(delegate));
    composer->setToRecipients({Settings::value(QStringLiteral("SupportMail"))});
    composer->setSubject(text);
    // False marks the body as plain text, not HTML.
    composer->setMessageBody(text, false);
    screen.presentViewController(composer, true);
}

void presentDisclaimer(UIViewController &screen)
{
    const auto declare = DeclareViewController::initWithNibName(QStringLiteral("DeclareViewController"));
    declare->setModalPresentationStyle(UIViewController::ModalPresentationStyle::FormSheet);
    declare->setModalTransitionStyle(UIViewController::ModalTransitionStyle::CoverVertical);
    screen.presentViewController(declare, true);
}

void presentAddChannelPage(UIViewController &screen, UIViewController::Ptr &page)
{
    // Only the first call builds the page. Later calls present the same object, so whatever state
    // the form holds is still there.
    if (!page) {
        auto form = std::make_shared<AddCustomChannelPage>(QRectF(0, 0, 540, 540));
        form->setModalPresentationStyle(UIViewController::ModalPresentationStyle::FormSheet);
        page = std::make_shared<UINavigationController>(form);
        page->setModalPresentationStyle(UIViewController::ModalPresentationStyle::FormSheet);
        page->setModalTransitionStyle(UIViewController::ModalTransitionStyle::CoverVertical);
    }
    screen.presentViewController(page, true);
}

void MailComposerDismisser::mailComposeControllerDidFinish(MFMailComposeViewController *controller,
                                                           MFMailComposeResult, const QString &)
{
    // Asking the composer for its presenter makes this work for any screen that inherits the
    // class; without a presenter nothing is left to dismiss.
    if (UIViewController *presenter = controller->presentingViewController())
        presenter->dismissViewController(true);
}

} // namespace SettingsActions
