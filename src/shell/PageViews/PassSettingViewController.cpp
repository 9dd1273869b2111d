/*
 * Shows seven setting rows in a plain table and turns a tap on one into an action. The row index
 * joins the two halves: it picks the title key in kRowTitles and the handler in
 * didSelectRowAtIndexPath, so both must keep the same order. Rating, feedback, the disclaimer and
 * adding a channel are passed on to SettingsActions, while local videos, the Wi-Fi page and
 * thumbnail deletion are handled here. The object has to be owned by a shared_ptr, because
 * onSendFeedback calls shared_from_this.
 */
#include "PassSettingViewController.h"

#include "AppDelegate.h"
#include "Bundle.h"
#include "LocalMedieViewController.h"
#include "PullToRefreshControl.h"
#include "NotificationCenter.h"
#include "ThumbnailCleaner.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UISegmentedControl.h"
#include "UITableViewCell.h"
#include "WebServer.h"
#include "WifiSettingViewController.h"

namespace {

const QString kCellIdentifier = QStringLiteral("Cell");
// The length must stay equal to kRowCount: rowTitleKey checks the row against that constant only,
// so raising it without a new title here would read past the array.
const char *const kRowTitles[] = {"COMMENT", "FEEDBACK", "Disclaimer", "LOCAL_SEGMENTNAME",
                                  "SETINGPAGETITLE", "Delete_all_video_thumbnail", "AddCostumLiveURL"};

} // namespace

PassSettingViewController::Ptr PassSettingViewController::initWithFrame(const QRectF &frame)
{
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    return std::shared_ptr<PassSettingViewController>(new PassSettingViewController(frame));
}

QString PassSettingViewController::rowTitleKey(int row)
{
    // Row 6 gives "AddCostumLiveURL"; rows -1 and 7 give a null string.
    return row >= 0 && row < kRowCount ? QString::fromLatin1(kRowTitles[row]) : QString();
}

PassSettingViewController::PassSettingViewController(const QRectF &frame)
    : CoreViewController(frame)
{
    setPreferredContentSize(QSizeF(250, 350));
    setTitle(Bundle::localizedString(QStringLiteral("SETTING_SEGMENTNAME")));
    m_mainTableView = new UITableView(frame, UITableView::Style::Plain);
    m_mainTableView->setSeparatorStyle(UITableView::SeparatorStyle::SingleLine);
    m_mainTableView->setDelegate(this);
    m_mainTableView->setDataSource(this);
    setView(m_mainTableView);
    // Comes last because the reload asks the data source for rows, and cellForRowAtIndexPath reads
    // view(), which must already be the table.
    m_mainTableView->reloadData();
}

UITableViewCell *PassSettingViewController::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    UITableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = new UITableViewCell(UITableViewCell::Style::Subtitle, kCellIdentifier);
    // A reused cell still carries the label of its former row; without this clearing the two texts
    // would be drawn over each other.
    for (UIView *old : cell->contentView()->subviews()) {
        old->removeFromSuperview();
        old->deleteLater();
    }
    // At a table width of 250 the label is 230 wide from x 0, which leaves 20 points on the right
    // for the arrow.
    auto *label = new UILabel(QRectF(0, 5, view()->bounds().width() - 20, 50));
    label->setFont(UIFont::systemFontOfSize(16));
    label->setTextAlignment(NSTextAlignment::Center);
    label->setText(Bundle::localizedString(rowTitleKey(indexPath.row)));
    cell->contentView()->addSubview(label);
    cell->setAccessoryType(UITableViewCell::Accessory::DisclosureIndicator);
    return cell;
}

void PassSettingViewController::didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    switch (indexPath.row) {
    case 0: onTapRateButton(); break;
    case 1: onSendFeedback(); break;
    case 2: onTapDeclareBtn(); break;
    case 3: localviewController(); break;
    case 4: pushWifiSettingPage(); break;
    case 5: deleteAllCacheFile(); break;
    case 6: addLiveVideoURL(); break;
    default: break;
    }
}

void PassSettingViewController::viewWillAppear(bool animated)
{
    CoreViewController::viewWillAppear(animated);
    // The table runs under the popover's navigation bar: its first row starts below it.
    if (UINavigationController *navigation = navigationController()) {
        const double top = navigation->navigationBar()->frame().bottom();
        // Only a changed bar height moves the table, so coming back from a pushed page keeps the
        // scroll position.
        if (m_mainTableView->contentInset().top != top) {
            m_mainTableView->setContentInset({top, 0, 0, 0});
            // A bar ending at 64 gives an inset of 64 and an offset of -64, which puts the first
            // row right under the bar.
            m_mainTableView->setContentOffset(QPointF(0, -top));
        }
    }
}

void PassSettingViewController::viewDidAppear(bool animated)
{
    CoreViewController::viewDidAppear(animated);
    // A null control leaves the transfer mode alone and only makes the service exist.
    updateServer(nullptr);
}

void PassSettingViewController::onTapRateButton()
{
    SettingsActions::openRatePage();
}

void PassSettingViewController::onSendFeedback()
{
    // shared_from_this yields a base class pointer, hence the cast. The parameter is a weak_ptr,
    // so passing it does not prolong this screen's life.
    SettingsActions::sendFeedback(*this, std::static_pointer_cast<PassSettingViewController>(shared_from_this()));
}

void PassSettingViewController::onTapDeclareBtn()
{
    SettingsActions::presentDisclaimer(*this);
}

void PassSettingViewController::addLiveVideoURL()
{
    SettingsActions::presentAddChannelPage(*this, m_navControler);
}

void PassSettingViewController::localviewController()
{
    // Posted before the detail controller is looked up, so observers hear of it even when there is
    // none and nothing gets presented.
    NotificationCenter::defaultCenter().post(QStringLiteral("closeaboutpge"), QVariant::fromValue<void *>(this));
    AppDelegate *application = AppDelegate::shared();
    UIViewController *detail = application ? application->detailViewController() : nullptr;
    if (!detail)
        return;
    const auto local = LocalMedieViewController::initWithFrame(UIScreen::mainScreen().applicationFrame());
    detail->presentViewController(std::make_shared<UINavigationController>(local), true);
}

void PassSettingViewController::pushWifiSettingPage()
{
    // From iOS 7 on the page leaves 64 points free at the top: bounds of 250 x 350 give a frame at
    // y 64 that is 286 high.
    const double top = UIDevice::iOSVersion() >= 7 ? 64 : 0;
    const QRectF bounds = view()->bounds();
    if (UINavigationController *navigation = navigationController())
        navigation->pushViewController(
            WifiSettingViewController::initWithFrame(QRectF(0, top, bounds.width(), bounds.height() - top)), true);
}

void PassSettingViewController::deleteAllCacheFile()
{
    // The callback captures nothing, so it does not depend on this screen still being alive when
    // it runs.
    ThumbnailCleaner::deleteAllThumbnails([] {
        (new UIAlertView(QString(), Bundle::localizedString(QStringLiteral("Delete_all_video_thumbnail_success")), nullptr,
                         Bundle::localizedString(QStringLiteral("OK"))))
            ->show();
    });
}

void PassSettingViewController::updateServer(UISegmentedControl *sender)
{
    // Asking for the service makes it, which restarts the mode the user saved.
    WebServer *service = WebServer::sharedWebServer();
    // The segment index is used directly as the type, so the control's segments must stand in the
    // order of the service's type values.
    if (sender)
        service->setType(sender->selectedSegmentIndex());
}

void PassSettingViewController::moreAppBtnTap()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowFullAd"), QVariant::fromValue<void *>(this));
}
