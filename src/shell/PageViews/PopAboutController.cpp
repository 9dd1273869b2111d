/*
 * Shows a grouped table of up to five action rows with the version in its footer. "Appstate"
 * decides how many rows from the front of kRows are visible, and the row index selects title, icon
 * and handler. Feedback takes a detour through the notification center: the tap posts
 * kSendFeedback, and the observer registered in initWithFrame opens the mail. That observer stays
 * registered until the destructor removes it.
 */
#include "PopAboutController.h"

#include "Bundle.h"
#include "ConfigAgent.h"
#include "NotificationCenter.h"
#include "TextRules.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UITableViewCell.h"

namespace {

const QString kCellIdentifier = QStringLiteral("SourceCellID");
// Each living instance observes this name, so a post from elsewhere opens the mail as well.
const QString kSendFeedback = QStringLiteral("Send_Feedback");

struct AboutRow
{
    const char *titleKey;
    const char *icon;
};
// The position matters twice: rows are shown from the front, so it decides at which "Appstate" an
// entry appears, and the cases in didSelectRowAtIndexPath count the same way.
constexpr AboutRow kRows[] = {{"FEEDBACK", "feedback.png"},
                              {"COMMENT", "rate.png"},
                              {"Disclaimer", "feedback.png"},
                              {"AddCostumLiveURL", "plus_icon.png"},
                              {"MoreApp", "share_icon.png"}};
constexpr int kRowCount = int(std::size(kRows));

} // namespace

PopAboutController::Ptr PopAboutController::initWithFrame(const QRectF &frame)
{
    auto screen = std::shared_ptr<PopAboutController>(new PopAboutController(frame));
    // Registered here and not in the constructor, because a weak_ptr needs the finished
    // shared_ptr. A strong capture would let the center keep the screen alive, and the destructor
    // that removes the observer would not run.
    NotificationCenter::defaultCenter().addObserver(screen.get(), kSendFeedback, [weak = std::weak_ptr(screen)](const Notification &) {
        if (auto self = weak.lock())
            self->onSendFeedback();
    });
    return screen;
}

PopAboutController::PopAboutController(const QRectF &frame)
{
    setPreferredContentSize(QSizeF(320, 290));
    m_mainTableView = new UITableView(frame, UITableView::Style::Grouped);
    m_mainTableView->setDelegate(this);
    m_mainTableView->setDataSource(this);
    setView(m_mainTableView);

    // Below the rows (as the table's footer), so five rows never run over it.
    auto *footer = new UIView(QRectF(0, 0, frame.width(), 50));
    // At a width of 320 the label runs from about 53 to 253.
    m_versionLable = new UILabel(QRectF(frame.width() / 6, 0, 200, 50));
    m_versionLable->setBackgroundColor(Qt::transparent);
    m_versionLable->setFont(UIFont::fontWithName(QStringLiteral("Verdana-Bold"), 14));
    m_versionLable->setText(Text::fillTemplate(QStringLiteral("Version:%@"), {Bundle::version()}));
    footer->addSubview(m_versionLable);
    m_mainTableView->setTableFooterView(footer);
    m_mainTableView->reloadData();
}

void PopAboutController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // The rows follow "Appstate" as it is now.
    m_mainTableView->reloadData();
}

PopAboutController::~PopAboutController()
{
    // The center knows the observer by its bare address, so the entry must go before the object
    // does.
    NotificationCenter::defaultCenter().removeObserver(this);
}

int PopAboutController::rowCountForAppstate(const QString &appstate)
{
    // The value is not a level that grows: "1" shows all five rows, "2" the first three, and any
    // other value, an empty one included, the first two.
    if (appstate == QLatin1String("1"))
        return kRowCount;
    return appstate == QLatin1String("2") ? 3 : 2;
}

QString PopAboutController::rowTitleKey(int row)
{
    return row >= 0 && row < kRowCount ? QString::fromLatin1(kRows[row].titleKey) : QString();
}

int PopAboutController::numberOfRowsInSection(UITableView *, int)
{
    // Read afresh at each call, so the count can differ from one reload to the next.
    return rowCountForAppstate(ConfigAgent::getInstance().Appstate);
}

UITableViewCell *PopAboutController::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    UITableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new UITableViewCell(UITableViewCell::Style::Default, kCellIdentifier);
        cell->setSelectionStyle(UITableViewCell::SelectionStyle::None);
    }
    for (UIView *old : cell->contentView()->subviews()) {
        old->removeFromSuperview();
        old->deleteLater();
    }
    // Indexed without a range check: this relies on the table asking only for rows below
    // numberOfRowsInSection, which is at most 5, the length of kRows.
    const AboutRow &row = kRows[indexPath.row];
    const QString title = Bundle::localizedString(QString::fromLatin1(row.titleKey));
    // A row without a title gets no label but still shows its icon and arrow.
    if (!title.isEmpty()) {
        auto *label = new UILabel(QRectF(50, 15, 150, 20));
        label->setTextAlignment(NSTextAlignment::Left);
        label->setNumberOfLines(1);
        label->setFont(UIFont::fontWithName(QStringLiteral("Courier-Bold"), 15));
        label->setTextColor(UIColorRGB(68, 68, 68));
        label->setHighlightedTextColor(Qt::white);
        label->setBackgroundColor(Qt::transparent);
        label->setText(title);
        cell->contentView()->addSubview(label);
    }
    // Rows 3 and 4 use a 53-point frame that starts 7 points above the cell, the others a 30-point
    // one at (10, 10). The large frame reaches 3 points past the label's left edge at 50, and the
    // icon is added after the label, so it lies on top.
    const bool largeIcon = indexPath.row >= 3;
    auto *icon = new UIImageView(largeIcon ? QRectF(0, -7, 53, 53) : QRectF(10, 10, 30, 30));
    icon->setImage(UIImage::imageNamed(QString::fromLatin1(row.icon)));
    cell->contentView()->addSubview(icon);
    cell->setAccessoryType(UITableViewCell::Accessory::DisclosureIndicator);
    return cell;
}

void PopAboutController::didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    switch (indexPath.row) {
    case 0: onTapFeedbackButton(); break;
    case 1: onTapRateButton(); break;
    case 2: onTapDeclareBtn(); break;
    case 3: addLiveVideoURL(); break;
    case 4: onTapWeiboButton(); break;
    default: break;
    }
}

void PopAboutController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    // The settings popover posts the same name before it shows the local videos; the object
    // pointer tells an observer which screen sent it.
    NotificationCenter::defaultCenter().post(QStringLiteral("closeaboutpge"), QVariant::fromValue<void *>(this));
}

void PopAboutController::onTapFeedbackButton()
{
    // Leads to onSendFeedback through the observer from initWithFrame, not by a direct call.
    NotificationCenter::defaultCenter().post(kSendFeedback, QVariant::fromValue<void *>(this));
}

void PopAboutController::onSendFeedback()
{
    SettingsActions::sendFeedback(*this, std::static_pointer_cast<PopAboutController>(shared_from_this()));
}

void PopAboutController::onTapRateButton()
{
    SettingsActions::openRatePage();
}

void PopAboutController::onTapDeclareBtn()
{
    SettingsActions::presentDisclaimer(*this);
}

void PopAboutController::addLiveVideoURL()
{
    // The member goes in by reference: it is empty until the first use and holds the page from
    // then on.
    SettingsActions::presentAddChannelPage(*this, m_addCosURLcontroller);
}

void PopAboutController::onTapWeiboButton()
{
    // The row titled "MoreApp" only posts this name; what appears is up to the observers.
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowFullAd"), QVariant::fromValue<void *>(this));
}
