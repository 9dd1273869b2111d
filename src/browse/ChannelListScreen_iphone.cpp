/*
 * Shows the grouped channel list on the phone and passes a tapped channel to the play flow. Data
 * takes one path: the stores are read, m_sections is filtered into groups, then reloadList
 * refreshes the table. Notifications about added channels and changed groups re-enter that path
 * with an empty filter. Derived screens supply updateLayout and can hook into listChanged.
 */
#include "ChannelListScreen_iphone.h"

#include "AddCustomChannelPage_ipone.h"
#include "Bundle.h"
#include "ChannelRowCell.h"
#include "ChannelStore.h"
#include "ConfigAgent.h"
#include "DrawerButton.h"
#include "FilePathHelper.h"
#include "Log.h"
#include "MenuNavigationController.h"
#include "NotificationCenter.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDrawerController.h"
#include "UILabel.h"

#include <QFileInfo>

ChannelListScreen_iphone::ChannelListScreen_iphone(const QRectF &frame, const QString &titleKey, const QRectF &tableFrame)
    : CoreViewController(frame)
    , ChannelSectionsTable(ChannelSections::IndexTail::KeepLast)
{
    // The user's own channels are read first, before the groups are built further down.
    CustomChDataHelper::getInstance().Update();
    view()->setBackgroundColor(Qt::white);
    setTitle(Bundle::localizedString(titleKey));
    navigationItem().setLeftBarButtonItem(drawerBarButtonItem([this] { leftDrawerButtonPress(); }));

    m_mainTableView = new UITableView(tableFrame, UITableView::Style::Plain);
    m_mainTableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_mainTableView->setDelegate(this);
    m_mainTableView->setDataSource(this);
    m_mainTableView->setSeparatorStyle(UITableView::SeparatorStyle::SingleLine);
    m_mainTableView->setSectionIndexBackgroundColor(Qt::transparent);
    m_mainTableView->setSectionIndexColor(Qt::gray);
    view()->addSubview(m_mainTableView);

    m_flow = PlayRequestFlow::create(*this);

    const double width = view()->frame().width();
    m_tipLable = makeNoChannelTip(width, [this] { addLiveVideoURL(); });
    view()->addSubview(m_tipLable);
    moveWithPull(m_tipLable);
    // Replaces the single lines set above: the list starts without separators until
    // showNoChannelTip(false) brings them back.
    m_mainTableView->setSeparatorStyle(UITableView::SeparatorStyle::None);

    m_cacheChannelListPath = FilePathHelper::getInstance().getAPPCachePath() + QStringLiteral("/channelslist.xml");
    // During this constructor listChanged() resolves to the empty version of this class, so an
    // override in a derived screen does not run for this first load.
    loadCachedChannelList();

    // The name must stay equal to AddCustomChannelPageBase::kChannelAdded, which the add-channel
    // page posts.
    observe(QStringLiteral("Notification_AddCostumerChannelOK"), [this] { addCostumerChannelOK(); });
    observe(QStringLiteral("reloadTable"), [this] { addCostumerChannelOK(); });
}

ChannelListScreen_iphone::~ChannelListScreen_iphone()
{
    // The handlers capture this object, so they must not stay registered beyond its life. One call
    // suffices because observe registers them all under the same observer.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ChannelListScreen_iphone::observe(const QString &name, std::function<void()> handler)
{
    NotificationCenter::defaultCenter().addObserver(this, name, [handler = std::move(handler)](const Notification &) { handler(); });
}

void ChannelListScreen_iphone::loadCachedChannelList()
{
    // Without a cache file the configuration is not read and the groups are left alone.
    if (!QFileInfo::exists(m_cacheChannelListPath))
        return;
    ConfigAgent::getInstance().UpdateConfigData();
    filterDatasWithInput(QString());
    reloadList();
}

void ChannelListScreen_iphone::reloadList()
{
    // The hook comes first, so a derived screen has settled its tip and separators before the rows
    // are reloaded.
    listChanged();
    m_mainTableView->reloadData();
}

void ChannelListScreen_iphone::viewWillAppear(bool animated)
{
    CoreViewController::viewWillAppear(animated);
    // The layout is set at each appearance too, not only on a turn. The flow's observers are added
    // here and removed in viewWillDisappear; keep the two calls paired.
    updateLayout(getUIInterfaceOrientation());
    m_flow->addAppearanceObservers();
}

void ChannelListScreen_iphone::viewWillDisappear(bool animated)
{
    CoreViewController::viewWillDisappear(animated);
    m_flow->removeAppearanceObservers();
}

// Changes only the groups. Callers follow it with reloadList, or the table would go on showing
// rows that no longer match m_sections.
void ChannelListScreen_iphone::filterDatasWithInput(const QString &text)
{
    m_sections.filter(text);
}

void ChannelListScreen_iphone::addCostumerChannelOK()
{
    filterDatasWithInput(QString());
    reloadList();
}

void ChannelListScreen_iphone::leftDrawerButtonPress()
{
    toggleLeftDrawer(*this);
}

// Each call makes a new page, in a navigation controller of its own, which takes this screen's
// place as the drawer's centre.
void ChannelListScreen_iphone::addLiveVideoURL()
{
    auto *drawer = ancestorOfType<UIDrawerController>();
    if (!drawer) {
        Log::line(QStringLiteral("the add-channel page opens in the drawer, and there is none"));
        return;
    }
    const QSizeF screen = UIScreen::mainScreen().bounds().size();
    const auto page = std::make_shared<AddCustomChannelPage_ipone>(QRectF(QPointF(0, 0), screen));
    drawer->setCenterViewController(std::make_shared<MenuNavigationController>(page), true);
}

// Tip and separators are opposites: the lines show only while the tip is hidden.
void ChannelListScreen_iphone::showNoChannelTip(bool show)
{
    m_tipLable->setHidden(!show);
    m_mainTableView->setSeparatorStyle(show ? UITableView::SeparatorStyle::None : UITableView::SeparatorStyle::SingleLine);
}

// ---- The table ----

ChannelRowCell *ChannelListScreen_iphone::makeCell(const QString &reuseIdentifier) const
{
    return new ChannelListTableCell_iphone(UITableViewCell::Style::Subtitle, reuseIdentifier);
}

void ChannelListScreen_iphone::didSelectRowAtIndexPath(UITableView *, const NSIndexPath &indexPath)
{
    const QVariantMap channel = m_sections.channelAt(indexPath);
    // An empty record means that the index path matches no channel; it must not reach the play
    // flow.
    if (channel.isEmpty()) {
        Log::line(QStringLiteral("no channel in row %1 of section %2").arg(indexPath.row).arg(indexPath.section));
        return;
    }
    m_flow->didSelectChannel(channel);
}

unsigned ChannelListScreen_iphone::supportedInterfaceOrientations()
{
    return UIInterfaceOrientationMask::All;
}

void ChannelListScreen_iphone::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double)
{
    updateLayout(orientation);
}
