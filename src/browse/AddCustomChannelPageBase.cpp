/*
 * Runs the form common to the add-channel pages: two table rows with text fields, a hint and a web
 * help page. Text reaches the fields by typing or from a tapped help link, whose address is
 * decoded and split into stream address and name. The add button and the Done key both end in
 * textFieldShouldReturn, which checks the fields, stores the channel and posts kChannelAdded. A
 * subclass must call buildForm before the page appears or a field is asked for, because both use
 * the table.
 */
#include "AddCustomChannelPageBase.h"

#include "Bundle.h"
#include "ConfigAgent.h"
#include "CustomChDataHelper.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "TextRules.h"
#include "UIActivityIndicatorView.h"
#include "UIAlertView.h"
#include "UIBarButtonItem.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UITextView.h"
#include "URLObject.h"

namespace {

const QString kSchemeSeparator = QStringLiteral("://");
const QString kChannelMarker = QStringLiteral("ch=");
constexpr int kRowLabelTag = 97; // the fields are 98 and 99

QString localized(const char *key)
{
    return Bundle::localizedString(QString::fromLatin1(key));
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Percent escapes read as UTF-8; nothing when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> percentDecodedStrictly(const QString &text)
{
    // Bytes are collected first and decoded in one go, because one character may be spread over
    // several escapes: "%E4%BD%A0" is three bytes but a single character.
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            bytes += QString(text[i]).toUtf8();
            continue;
        }
        // Two hex digits must follow the percent sign. In "a%4" the sign is at index 1 and 1 + 2
        // reaches the size 3, so the whole text is refused.
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return std::nullopt;
        bytes += char(text.mid(i + 1, 2).toInt(nullptr, 16));
        i += 2;
    }
    return Text::decodeUtf8Strict(bytes);
}

// "HTTP://Host/Path" keeps its path and gets its scheme in lower case; an address with "://"
// more than once stays as it is.
QString withLowerCaseScheme(const QString &address)
{
    const QStringList parts = Text::split(address, kSchemeSeparator);
    // Only the scheme is folded, since paths can be case-sensitive. Exactly two parts means
    // exactly one separator; with any other count there is no single scheme to pick out.
    return parts.size() == 2 ? parts[0].toLower() + kSchemeSeparator + parts[1] : address;
}

} // namespace

// Fields sitting in a cell go with their parent view, so only parentless ones are deleted here;
// deleting the others too would interfere with the view tree's ownership.
AddCustomChannelPageBase::~AddCustomChannelPageBase()
{
    // A field that no row shows has no parent to take it along.
    for (UITextField *field : {m_channelName.data(), m_channelURL.data()})
        if (field && !field->parent())
            delete field;
    // The web view may outlive this part of the object, so it must not keep calling back into a
    // delegate that is being destroyed.
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

// Creates the views but loads nothing: rows and help page are filled in viewWillAppear. The
// indicator and the "unavailable" label are children of the web view, so they move with it when a
// page lays itself out again.
void AddCustomChannelPageBase::buildForm(UIView *view, UITableView::Style tableStyle, const QRectF &tableFrame,
                                         const QRectF &descriptionFrame, const QRectF &webFrame)
{
    setTitle(localized("AddCosLiveVideoSourceTitle"));
    navigationItem().setRightBarButtonItem(UIBarButtonItem::withTitle(
        localized("ADDBUTTON"), UIBarButtonItem::Style::Done, [this](UIBarButtonItem *) { onTapAddButton(); }));

    m_mainTableView = new UITableView(tableFrame, tableStyle);
    m_mainTableView->setDataSource(this);
    m_mainTableView->setDelegate(this);
    m_mainTableView->setScrollEnabled(false);
    view->addSubview(m_mainTableView);

    m_descriptionTextView = new UITextView(descriptionFrame);
    m_descriptionTextView->setText(localized("AddCosLiveVideoTip"));
    m_descriptionTextView->setTextColor(Qt::gray);
    m_descriptionTextView->setBackgroundColor(Qt::transparent);
    m_descriptionTextView->setEditable(false);
    m_descriptionTextView->setScrollEnabled(false);
    view->addSubview(m_descriptionTextView);

    m_webView = new UIWebView(webFrame);
    m_webView->setDelegate(this);
    view->addSubview(m_webView);
    m_tipView = new UIActivityIndicatorView(UIActivityIndicatorView::Style::Gray);
    m_tipView->setFrame(QRectF(0, 0, 30, 30));
    m_tipView->setCenter(QPointF(webFrame.width() / 2, webFrame.height() / 2));
    m_webView->addSubview(m_tipView);
    m_helpUnavailableLabel = new UILabel(QRectF(10, 20, webFrame.width() - 20, 60));
    m_helpUnavailableLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_helpUnavailableLabel->setFont(UIFont::systemFontOfSize(14));
    m_helpUnavailableLabel->setTextColor(Qt::gray);
    m_helpUnavailableLabel->setTextAlignment(NSTextAlignment::Center);
    m_helpUnavailableLabel->setNumberOfLines(0);
    m_helpUnavailableLabel->setText(localized("HelpPageUnavailable"));
    m_helpUnavailableLabel->setHidden(true);
    m_webView->addSubview(m_helpUnavailableLabel);
}

// Gives the bar's lower edge in the coordinates of the table's superview, so that it can be
// compared with the table's frame. Without a navigation controller, or with its bar hidden,
// nothing is covered and the result is 0.
double AddCustomChannelPageBase::barBottomInPage() const
{
    UINavigationController *navigation = navigationController();
    if (!navigation || navigation->isNavigationBarHidden())
        return 0;
    const UINavigationBar *bar = navigation->navigationBar();
    return bar->convertRect(bar->bounds(), m_mainTableView->superview()).bottom();
}

void AddCustomChannelPageBase::keepRowsBelowBar()
{
    // Only the part of the table under the bar counts. With the bar's bottom at 64 and the table's
    // top at 0, the inset is 64 and the offset -64, so the first row starts right below the bar; a
    // table that starts lower gets 0.
    const double covered = std::max(0.0, barBottomInPage() - m_mainTableView->frame().top());
    m_mainTableView->setContentInset({covered, 0, 0, 0});
    m_mainTableView->setContentOffset(QPointF(0, -covered));
}

// Runs at each appearance, so a help page that failed before gets another try when the user comes
// back. The bar is measured here because the navigation controller is not yet there while the form
// is being built.
void AddCustomChannelPageBase::viewWillAppear(bool)
{
    m_mainTableView->reloadData();
    keepRowsBelowBar();
    loadHelpPage();
}

void AddCustomChannelPageBase::didRotateFromInterfaceOrientation(UIInterfaceOrientation)
{
    keepRowsBelowBar();
}

void AddCustomChannelPageBase::loadHelpPage()
{
    const QString address = ConfigAgent::getInstance().relatedChannelInfoURL;
    // The listed characters stay as they are, so delimiters keep their meaning and existing
    // escapes are not escaped twice: "/a b%20c" becomes "/a%20b%20c". The result is plain ASCII,
    // which makes the Latin-1 conversion below lossless.
    const QByteArray escaped = QUrl::toPercentEncoding(address, QByteArrayLiteral(":/?#[]@!$&'()*+,;=%~"));
    const std::optional<QUrl> url = URLObject::URLWithString(QString::fromLatin1(escaped));
    // Without a channel list (an offline first start) there is no address at all.
    if (!url || address.isEmpty()) {
        Log::line(QStringLiteral("the channel help page has no usable address"));
        m_helpUnavailableLabel->setHidden(false);
        return;
    }
    // Clears the message of an earlier failed attempt before the new load starts.
    m_helpUnavailableLabel->setHidden(true);
    m_webView->loadRequest(*url);
    m_tipView->startAnimating();
}

void AddCustomChannelPageBase::webViewDidFinishLoad(UIWebView *)
{
    m_tipView->stopAnimating();
    m_helpUnavailableLabel->setHidden(true);
}

void AddCustomChannelPageBase::webViewDidFailLoadWithError(UIWebView *, const QString &)
{
    m_tipView->stopAnimating();
    m_helpUnavailableLabel->setHidden(false);
}

// Returning true lets the web view load the address. Loads other than link taps pass unexamined,
// so the help page's own address can never be taken for a channel link.
bool AddCustomChannelPageBase::webViewShouldStartLoadWithRequest(UIWebView *, const QUrl &url, UIWebViewNavigationType type)
{
    if (type != UIWebViewNavigationType::LinkClicked)
        return true;
    // A link that cannot be decoded is treated as an ordinary one and loads.
    const std::optional<QString> link = percentDecodedStrictly(url.toString(QUrl::FullyEncoded));
    if (!link)
        return true;
    const qsizetype marker = Text::indexOf(*link, kChannelMarker);
    if (marker < 0)
        return true;
    // The address ends before the "?" or "&" that introduces "ch=".
    channelURL()->setText(link->left(std::max<qsizetype>(0, marker - 1)));
    channelName()->setText(link->mid(marker + kChannelMarker.size()));
    return false;
}

void AddCustomChannelPageBase::onTapAddButton()
{
    // The handler ignores its argument and reads both fields itself, so no field needs to be
    // passed.
    textFieldShouldReturn(nullptr);
}

// The separator is checked first, so an empty address gets the format alert and a missing name the
// second one. A rejected form keeps its text for correction; the fields are cleared only after the
// channel was stored.
bool AddCustomChannelPageBase::textFieldShouldReturn(UITextField *)
{
    const QString address = Text::trim(channelURL()->text());
    const QString name = Text::trim(channelName()->text());
    if (!Text::contains(address, kSchemeSeparator)) {
        alert("URLFormatError");
        return true;
    }
    if (address.isEmpty() || name.isEmpty()) {
        alert("Please_input_name_and_URL");
        return true;
    }
    CustomChDataHelper::getInstance().AddChannelData(
        {{QStringLiteral("url"), withLowerCaseScheme(address)}, {QStringLiteral("name"), name}});
    // Posted after the store has the channel, so that observers who rebuild their lists from it
    // find the new entry.
    NotificationCenter::defaultCenter().post(kChannelAdded);
    alert("AddSuccess");
    channelName()->setText(QString());
    channelURL()->setText(QString());
    return true;
}

void AddCustomChannelPageBase::alert(const QString &key)
{
    auto *alert = new UIAlertView(QString(), Bundle::localizedString(key), nullptr, localized("OK"));
    alert->show();
}

// Row 0 is the name, any other row the address. The reference lets the new field land in the
// member itself, and the guarded pointer turns null if a field is destroyed elsewhere, in which
// case the next call makes a fresh, empty one. The first width comes from the table, which must
// exist by then.
UITextField *AddCustomChannelPageBase::fieldForRow(int row)
{
    QPointer<UITextField> &field = row == 0 ? m_channelName : m_channelURL;
    if (!field) {
        field = new UITextField(QRectF(75, 0, m_mainTableView->frame().width() - 75, kRowHeight));
        field->setPlaceholder(localized(row == 0 ? "INPUTADDRESS" : "INPUTURLADDRESS"));
        field->setReturnKeyType(UITextField::ReturnKey::Done);
        field->setDelegate(this);
        field->setTag(row == 0 ? 98 : 99);
    }
    return field;
}

UITableViewCell *AddCustomChannelPageBase::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    const QString identifier = QStringLiteral("sourcecell");
    UITableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new UITableViewCell(UITableViewCell::Style::Subtitle, identifier);
        cell->setSelectionStyle(UITableViewCell::SelectionStyle::None);
        // The label is made once per cell and found again by its tag; a reused cell may have
        // served the other row, so its text is set anew on each call.
        auto *label = new UILabel(QRectF(5, 0, 90, kRowHeight));
        label->setTextColor(Qt::gray);
        label->setFont(UIFont::systemFontOfSize(14));
        label->setTextAlignment(NSTextAlignment::Left);
        label->setBackgroundColor(Qt::transparent);
        label->setTag(kRowLabelTag);
        cell->contentView()->addSubview(label);
    }
    // The field a reused cell still shows belongs to the page: give it back, never delete it.
    for (UIView *subview : cell->contentView()->subviews())
        if (auto *field = qobject_cast<UITextField *>(subview))
            field->removeFromSuperview();
    const int row = indexPath.row;
    if (auto *label = qobject_cast<UILabel *>(cell->contentView()->viewWithTag(kRowLabelTag)))
        label->setText(localized(row == 0 ? "URLNAME" : "URLADDRESS"));
    // The field reaches the row's end and stretches with it: a turn changes the table's width
    // after the field was made.
    UITextField *field = fieldForRow(row);
    field->setFrame(QRectF(75, 0, qMax(0.0, cell->contentView()->frame().width() - 75), kRowHeight));
    field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    cell->contentView()->addSubview(field);
    field->setHidden(false);
    return cell;
}
