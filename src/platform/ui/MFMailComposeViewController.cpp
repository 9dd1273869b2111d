/*
 * Hands a message to the desktop's mail program by packing it into one mailto: URL. The setters
 * only store the parts; the first appearance queues send, which builds the URL, passes it to the
 * opener and reports the outcome to the delegate. The probe behind canSendMail and the opener are
 * process-wide and replaceable, so a change to either affects every composer.
 */
#include "MFMailComposeViewController.h"

#include "Bundle.h"
#include "Log.h"
#include "MainQueue.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UIWindow.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocumentFragment>

namespace {

constexpr int kProbeTimeoutMs = 5000;

bool desktopHasMailHandler()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return false;
    QProcess query;
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    // A false return covers a tool that failed to start as well as one that ran past five seconds.
    // The process is killed and waited for so that none is still running when the QProcess object
    // is destroyed.
    if (!query.waitForFinished(kProbeTimeoutMs)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    // The exit code alone is not enough: a query that succeeds but prints only white space names
    // no handler.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

MFMailComposeViewController::MailHandlerProbe &mailHandlerProbe()
{
    // Created on first use and returned by reference, so the setter can assign through it.
    static MFMailComposeViewController::MailHandlerProbe probe = desktopHasMailHandler;
    return probe;
}

bool desktopOpen(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

MFMailComposeViewController::MailOpener &mailOpener()
{
    static MFMailComposeViewController::MailOpener opener = desktopOpen;
    return opener;
}

// Mail line breaks are CRLF whatever the text used (rich text gives line and paragraph
// separators).
QString withMailLineBreaks(const QString &text)
{
    QString normalized = text;
    // The CRLF pairs are folded first; otherwise the lone CR step would turn each pair into two
    // breaks. For example, "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(u'\r', u'\n')
        .replace(QChar::LineSeparator, u'\n')
        .replace(QChar::ParagraphSeparator, u'\n');
    return normalized.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

QByteArray encodedField(const QString &text, const QByteArray &keep = {})
{
    return withMailLineBreaks(text).toUtf8().toPercentEncoding(keep);
}

QByteArray encodedRecipients(const QStringList &recipients)
{
    QByteArrayList encoded;
    // A comma inside a recipient is encoded as %2C, so the bare commas added by the join can only
    // be separators.
    for (const QString &recipient : recipients)
        encoded.append(encodedField(recipient.trimmed(), "@"));
    return encoded.join(',');
}

} // namespace

bool MFMailComposeViewController::canSendMail()
{
    return mailHandlerProbe()();
}

void MFMailComposeViewController::setMailHandlerProbe(MailHandlerProbe probe)
{
    mailHandlerProbe() = probe ? std::move(probe) : MailHandlerProbe(desktopHasMailHandler);
}

void MFMailComposeViewController::setMailOpener(MailOpener opener)
{
    mailOpener() = opener ? std::move(opener) : MailOpener(desktopOpen);
}

void MFMailComposeViewController::setMessageBody(const QString &body, bool isHTML)
{
    m_body = isHTML ? QTextDocumentFragment::fromHtml(body).toPlainText() : body;
}

QUrl MFMailComposeViewController::mailtoURL() const
{
    QByteArrayList fields;
    // Empty values add no field, and with no fields at all the URL has no question mark. The
    // subject "Q&A" gives subject=Q%26A, so its ampersand cannot be taken for a field separator.
    const auto addField = [&fields](const char *name, const QByteArray &value) {
        if (!value.isEmpty())
            fields.append(QByteArray(name) + '=' + value);
    };
    addField("subject", encodedField(m_subject));
    addField("cc", encodedRecipients(m_cc));
    addField("bcc", encodedRecipients(m_bcc));
    addField("body", encodedField(m_body));
    QByteArray address = "mailto:" + encodedRecipients(m_to);
    if (!fields.isEmpty())
        address += '?' + fields.join('&');
    // The bytes are already percent-encoded, so they are parsed as such instead of being encoded
    // again.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

// A short word while the mail program comes up, in case the presentation is animated.
void MFMailComposeViewController::loadView()
{
    auto *view = new UIView(UIScreen::mainScreen().bounds());
    view->setBackgroundColor(Qt::white);
    auto *label = new UILabel(view->bounds());
    label->setText(Bundle::localizedString(QStringLiteral("MailComposerOpening")));
    label->setTextAlignment(NSTextAlignment::Center);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(label);
    setView(view);
}

void MFMailComposeViewController::viewDidAppear(bool)
{
    // A view can appear more than once, but a composer sends only once, even if that attempt
    // fails.
    if (m_sent)
        return;
    m_sent = true;
    // Not inside the appearance: the delegate usually dismisses the composer right away.
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    // The weak reference lets a composer released before the queue's next turn go without sending.
    MainQueue::post([weakSelf] {
        if (auto self = std::static_pointer_cast<MFMailComposeViewController>(weakSelf.lock()))
            self->send();
    });
}

void MFMailComposeViewController::send()
{
    const bool opened = mailOpener()(mailtoURL());
    if (!opened)
        Log::line(QStringLiteral("no mail program took the message"));
    const MFMailComposeResult result = opened ? MFMailComposeResult::Sent : MFMailComposeResult::Failed;
    const QString error = opened ? QString() : QStringLiteral("no mail program took the message");
    if (auto delegate = m_delegate.lock())
        delegate->mailComposeControllerDidFinish(this, result, error);
    else
        dismissViewController(true);
}
