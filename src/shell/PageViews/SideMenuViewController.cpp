/*
 * Builds the phone's side menu and swaps the drawer's centre screen when a row is chosen.
 * viewDidLoad makes most of the target screens once; the all-channels screen comes from outside
 * through setLiveViewController and is held weakly. A tap goes from the index path through rowAt
 * to a Row, through screenFor to a screen, and on to showInCenter, which wraps it for the drawer.
 * Feedback and more-app bring up the all-channels screen and then post a notification. The row
 * counts are read from ConfigAgent at each query, and "UpdateChannle" triggers a reload.
 */
#include "SideMenuViewController.h"

#include "Bundle.h"
#include "ConfigAgent.h"
#include "DeclareViewController.h"
#include "LiveViewController_search_iphone.h"
#include "LocalMedieViewController.h"
#include "PullToRefreshControl.h"
#include "MenuNavigationController.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "StoredChannelsPage_iphone.h"
#include "SideMenuCell.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "WifiSettingViewController.h"

#include <QUrl>

namespace {

const QString kCellIdentifier = QStringLiteral("Cell");
const QColor kBarItemColor = UIColorRGB(178, 0, 16);
const QColor kTitleColor = UIColorRGB(55, 70, 77);

using Row = SideMenuViewController::Row;
// Both lists are shown from the front, so their order decides what a shorter section loses: with 4
// menu rows LocalVideos is gone, with 2 setting rows only Comment and Feedback remain.
constexpr Row kMenuRows[] = {Row::AllChannels, Row::Favorites, Row::Recents, Row::Search, Row::LocalVideos};
constexpr Row kSettingRows[] = {Row::Comment, Row::Feedback, Row::WifiTransfer, Row::Disclaimer, Row::MoreApp};

} // namespace

SideMenuViewController::Row SideMenuViewController::rowAt(const NSIndexPath &indexPath)
{
    // Any section but 0 counts as settings: section 1, row 2 is WifiTransfer. The row is not
    // checked, so it must lie below the count from numberOfRowsInSection.
    return indexPath.section == 0 ? kMenuRows[indexPath.row] : kSettingRows[indexPath.row];
}

QString SideMenuViewController::titleKey(Row row)
{
    // There is no default case, so a compiler can warn when a new Row has no title.
    switch (row) {
    case Row::AllChannels: return QStringLiteral("ALL_CHANNEL");
    case Row::Favorites: return QStringLiteral("MY_FAVORITES");
    case Row::Recents: return QStringLiteral("HISTORICAL_RECORDS");
    case Row::Search: return QStringLiteral("SEARCH_CHANNEL");
    case Row::LocalVideos: return QStringLiteral("LOCAL_SEGMENTNAME");
    case Row::Comment: return QStringLiteral("COMMENT");
    case Row::Feedback: return QStringLiteral("FEEDBACK");
    case Row::WifiTransfer: return QStringLiteral("SETINGPAGETITLE");
    case Row::Disclaimer: return QStringLiteral("Disclaimer");
    case Row::MoreApp: return QStringLiteral("MoreApp");
    }
    return QString();
}

SideMenuViewController::SideMenuViewController() = default;

SideMenuViewController::~SideMenuViewController()
{
    // The observer's lambda holds a bare this, so it must not outlive the object.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void SideMenuViewController::viewDidLoad()
{
    const QRectF screen(QPointF(), UIScreen::mainScreen().bounds().size());
    m_recentChPageController = RecentChPageController_iphone::initWithFrame(screen);
    m_favChPageController = FavChPageController_iphone::initWithFrame(screen);
    m_searchViewController = LiveViewController_search_iphone::initWithFrame(screen);
    m_localMedieViewController = LocalMedieViewController::initWithFrame(screen);
    m_wifiSettingViewController = WifiSettingViewController::initWithFrame(screen);
    m_declareVC = DeclareViewController::initWithNibName(QStringLiteral("DeclareViewController"));

    UIView *root = view();
    // The toolbar and the table are created without a size; layoutFor gives them their frames
    // further down.
    m_toolbar = new UIToolbar;
    m_toolbar->setTintColor(kBarItemColor);
    m_toolbar->setBarTintColor(UIColorRGB(248, 248, 248));
    root->addSubview(m_toolbar);

    m_titleView = new UILabel(QRectF(0, 0, 300, 50));
    m_titleView->setFont(UIFont::systemFontOfSize(14));
    m_titleView->setTextAlignment(NSTextAlignment::Center);
    m_titleView->setTextColor(kTitleColor);
    m_titleView->setText(Bundle::localizedString(QStringLiteral("DETAILPAGE_TITLE")));
    m_toolbar->addSubview(m_titleView);

    m_tableView = new UITableView(QRectF(), UITableView::Style::Grouped);
    m_tableView->setBackgroundColor(Qt::white);
    m_tableView->setSeparatorStyle(UITableView::SeparatorStyle::SingleLine);
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    root->addSubview(m_tableView);
    root->setBackgroundColor(Qt::transparent);
    // Needs the toolbar, the title and the table to exist already. Portrait is the starting
    // assumption until a rotation reports another orientation.
    layoutFor(UIInterfaceOrientation::Portrait);
    m_tableView->reloadData();
    // A stored list that ends review mode shows its rows at once, not after a restart.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("UpdateChannle"), [this](const Notification &) {
        reviewModeMayHaveChanged();
    });
}

void SideMenuViewController::reviewModeMayHaveChanged()
{
    // Reloading makes the table ask for the row counts again, which is where the changed mode
    // takes effect.
    m_tableView->reloadData();
}

double SideMenuViewController::toolbarHeight(UIInterfaceOrientation orientation)
{
    if (UIInterfaceOrientationIsLandscape(orientation))
        return 32;
    // From iOS 7 on the bar also lies under the 20-point status bar: 44 + 20 = 64.
    return UIDevice::iOSVersion() >= 7 ? 64 : 44;
}

void SideMenuViewController::layoutFor(UIInterfaceOrientation orientation)
{
    const double height = toolbarHeight(orientation);
    const QRectF bounds = view()->bounds();
    m_toolbar->setFrame(QRectF(0, 0, bounds.width(), height));
    m_tableView->setFrame(QRectF(0, height, bounds.width(), bounds.height() - height));
    // At a portrait height of 64 the title is centred at 42, the middle of the 44 points below the
    // status bar (20 + 22). In landscape it is simply half of 32, so 16.
    const double titleY = UIInterfaceOrientationIsLandscape(orientation) ? height / 2 : height / 2 + 10;
    m_titleView->setCenter(QPointF(120, titleY));
}

void SideMenuViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration)
{
    UIViewController::willRotateToInterfaceOrientation(orientation, duration);
    // The height follows the orientation that is coming, which is passed in, not the one still on
    // screen.
    layoutFor(orientation);
}

int SideMenuViewController::numberOfRowsInSection(UITableView *, int section)
{
    const ConfigAgent &config = ConfigAgent::getInstance();
    // The sections follow separate tests, isReviewingMode here and "Appstate" below. Neither count
    // may exceed 5, the length of the row lists that rowAt indexes.
    if (section == 0)
        return config.isReviewingMode() ? 4 : 5;
    return config.Appstate == QLatin1String("1") ? 5 : 2;
}

UITableViewCell *SideMenuViewController::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    UITableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = new SideMenuCell(kCellIdentifier);
    // Set at each call, because a reused cell still shows the title of another row.
    cell->textLabel()->setText(Bundle::localizedString(titleKey(rowAt(indexPath))));
    if (indexPath.section == 1)
        cell->setAccessoryType(UITableViewCell::Accessory::None);
    return cell;
}

double SideMenuViewController::heightForHeaderInSection(UITableView *, int)
{
    return SideMenuSectionHeaderView::kHeight;
}

UIView *SideMenuViewController::viewForHeaderInSection(UITableView *tableView, int section)
{
    // Uses the same constant as heightForHeaderInSection, so the view is as tall as the space the
    // table reserves.
    auto *header = new SideMenuSectionHeaderView(QRectF(0, 0, tableView->bounds().width(), SideMenuSectionHeaderView::kHeight));
    header->setTitle(Bundle::localizedString(section == 0 ? QStringLiteral("MENU") : QStringLiteral("SETTING_SEGMENTNAME")));
    return header;
}

UIViewController::Ptr SideMenuViewController::screenFor(Row row) const
{
    switch (row) {
    case Row::AllChannels:
    case Row::Feedback:
    case Row::MoreApp:
        // Null once the application has let go of the screen or if it was never set; showInCenter
        // then leaves the centre as it is.
        return m_liveViewController.lock();
    case Row::Favorites: return m_favChPageController;
    case Row::Recents: return m_recentChPageController;
    case Row::Search: return m_searchViewController;
    case Row::LocalVideos: return m_localMedieViewController;
    case Row::WifiTransfer: return m_wifiSettingViewController;
    case Row::Disclaimer: return m_declareVC;
    // Rating opens an address outside the menu, so didSelectRowAtIndexPath handles it before
    // asking for a screen.
    case Row::Comment: return nullptr;
    }
    return nullptr;
}

void SideMenuViewController::didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    const Row row = rowAt(indexPath);
    if (row == Row::Comment) {
        UIApplication::sharedApplication().openURL(QUrl(Settings::value(QStringLiteral("StorePage"))));
    } else {
        // Comes before the posts below, so that the all-channels screen is already handed to the
        // drawer when the observers react.
        showInCenter(screenFor(row));
        if (row == Row::Feedback)
            NotificationCenter::defaultCenter().post(QStringLiteral("sendEmail"), QVariant::fromValue<void *>(this));
        else if (row == Row::MoreApp)
            NotificationCenter::defaultCenter().post(QStringLiteral("MoreApp"), QVariant::fromValue<void *>(this));
    }
    // Selecting without animation and then deselecting with it makes the row flash briefly and
    // leaves no lasting selection.
    tableView->selectRowAtIndexPath(indexPath, false, UITableViewScrollPosition::None);
    tableView->deselectRowAtIndexPath(indexPath, true);
}

void SideMenuViewController::showInCenter(const Ptr &screen)
{
    // Outside a drawer there is no centre to fill, so the choice has no effect.
    auto *drawer = ancestorOfType<UIDrawerController>();
    if (!screen || !drawer)
        return;
    // A new navigation controller at every choice; the screens themselves are kept.
    drawer->setCenterViewController(std::make_shared<MenuNavigationController>(screen), true);
}
