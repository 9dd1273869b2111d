/*
 * Shows the channel sections held in m_sections and keeps them current from the search text, a
 * finished download and notifications. New content goes in two steps: filterDatasWithInput
 * rebuilds the sections, then reloadList brings the tips, separators and rows into line with them,
 * so the filter has to run first. Downloads start when the view appears or the list is pulled, and
 * their result arrives in the callback of onGetChannelsList. A row tap looks its channel up in the
 * same sections and passes it on through the TabletRowTap functions.
 */
#include "LiveViewController.h"

#include "AddCustomChannelPage.h"
#include "Bundle.h"
#include "ChannelListSchedule.h"
#include "ChannelRowCell.h"
#include "ChannelStore.h"
#include "ConfigAgent.h"
#include "ConfigFileHelper.h"
#include "DetailViewPage.h"
#include "FilePathHelper.h"
#include "Log.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "PullToRefreshControl.h"
#include "TabletRowTap.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINavigationController.h"

#include <QFileInfo>

LiveViewController::Ptr LiveViewController::initWithFrame(const QRectF &frame)
{
    // The constructor is private, so make_shared cannot reach it. The shared pointer made here is
    // what lets onGetChannelsList call weak_from_this.
    return Ptr(new LiveViewController(frame));
}

LiveViewController::LiveViewController(const QRectF &frame)
    : CoreViewController(frame)
    , ChannelSectionsTable(ChannelSections::IndexTail::FirstOnly)
{
    CustomChDataHelper::getInstance().Update();
    const double width = frame.width();
    // The table gives up the top 44 points to the search bar: in a frame 748 points high it starts
    // at y 44 and is 704 high.
    m_mainTableView = new UITableView(QRectF(0, 44, width, frame.height() - 44), UITableView::Style::Plain);
    m_mainTableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_mainTableView->setDelegate(this);
    m_mainTableView->setDataSource(this);
    m_mainTableView->setSectionIndexBackgroundColor(Qt::transparent);
    m_mainTableView->setSectionIndexColor(Qt::gray);
    view()->addSubview(m_mainTableView);

    m_searchBar = new UISearchBar(QRectF(0, 0, m_mainTableView->frame().width(), 44));
    m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_searchBar->setShowsCancelButton(false);
    m_searchBar->setDelegate(this);
    view()->addSubview(m_searchBar);

    m_refreshControl = new PullToRefreshControl(m_mainTableView, [this] { refreshChannelList(); });

    m_tipLable = makeNoChannelTip(width, [this] { addLiveVideoURL(); });
    view()->addSubview(m_tipLable);
    m_listUnavailableTip = makeListUnavailableTip(width);
    view()->addSubview(m_listUnavailableTip);
    moveWithPull(m_tipLable);
    moveWithPull(m_listUnavailableTip);
    // No separator lines until reloadList has looked at the content; without a cached file it does
    // not run in this constructor.
    m_mainTableView->setSeparatorStyle(UITableView::SeparatorStyle::None);

    m_cacheChannelListPath = FilePathHelper::getInstance().getAPPCachePath() + QStringLiteral("/channelslist.xml");
    // With a list file already in the cache, the sections are filled right here, so rows can show
    // before any download ends.
    if (QFileInfo::exists(m_cacheChannelListPath)) {
        filterDatasWithInput(QString());
        reloadList();
        choosefirstItem();
    }

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("Notification_AddCostumerChannelOK"),
                       [this](const Notification &) { addCostumerChannelOK(); });
    // A reload asked for by notification is handled as a cancelled search: the text is cleared and
    // the keyboard goes before the list is rebuilt.
    center.addObserver(this, QStringLiteral("reloadTable"),
                       [this](const Notification &) { searchBarCancelButtonClicked(m_searchBar); });
}

LiveViewController::~LiveViewController()
{
    // The observers capture a bare this, so they have to be gone before the object is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LiveViewController::filterDatasWithInput(const QString &text)
{
    m_sections.filter(text);
}

void LiveViewController::reloadList()
{
    // One answer from the sections drives both the tip and the separators, so the tip never shows
    // over ruled empty rows.
    const bool empty = m_sections.showsNoChannelTip();
    m_tipLable->setHidden(!empty);
    showListUnavailable(m_listUnavailableTip);
    m_mainTableView->setSeparatorStyle(empty ? UITableView::SeparatorStyle::None : UITableView::SeparatorStyle::SingleLine);
    m_mainTableView->reloadData();
}

void LiveViewController::choosefirstItem()
{
    // Only section 0 is looked at: if it has no rows, nothing is selected, even when later
    // sections have some. Outside guide mode the list starts with no selection.
    if (!TabletRowTap::inGuideMode() || m_sections.numberOfRows(0) == 0)
        return;
    const NSIndexPath first{0, 0};
    m_mainTableView->selectRowAtIndexPath(first, true, UITableViewScrollPosition::Top);
    NotificationCenter::defaultCenter().post(QStringLiteral("Notification_selectItemByObject"), m_sections.channelAt(first));
}

// ---- The channel list ----

void LiveViewController::viewWillAppear(bool animated)
{
    CoreViewController::viewWillAppear(animated);
    // The automatic first download happens once, and only if isOpenLoadConfig is set. Later
    // appearances, and lists with that setting off, download only when reloadTime says a reload is
    // due.
    if (m_isDownloadedConfig || !ConfigAgent::getInstance().isOpenLoadConfig) {
        if (ChannelListSchedule::isReloadDue(ConfigAgent::getInstance().reloadTime))
            onGetChannelsList();
        return;
    }
    m_refreshControl->triggerRefresh();
    // Set after the trigger, so a refreshChannelList call made from within it still finds the flag
    // false and downloads whatever the schedule says. The flag means that the download was asked
    // for, not that it succeeded.
    m_isDownloadedConfig = true;
}

void LiveViewController::refreshChannelList()
{
    // A pull downloads if the automatic download has not been started, if the list is unavailable,
    // or if nofreshTime allows another refresh. Otherwise the pull only shows its indicator for a
    // second.
    if (!m_isDownloadedConfig || listUnavailable() || ChannelListSchedule::isRefreshDue(ConfigAgent::getInstance().nofreshTime)) {
        onGetChannelsList();
        return;
    }
    // The delayed call holds a QPointer instead of this, because the control may be destroyed
    // within that second; the pointer is then null.
    const QPointer<PullToRefreshControl> control = m_refreshControl;
    MainQueue::postAfter(1.0, [control] {
        if (control)
            control->stopRefreshing();
    });
}

void LiveViewController::onGetChannelsList()
{
    showDownloadOutcome(m_listUnavailableTip, false);
    // The request may outlast the list, so the callback holds it weakly: a strong pointer would
    // keep the list alive until the answer came.
    const std::weak_ptr<UIViewController> weak = weak_from_this();
    ConfigFileHelper::create()->getInfoWithBlock(
        [weak](const std::optional<QVariantMap> &, bool stored, const std::optional<HttpError> &error) {
            const auto self = std::static_pointer_cast<LiveViewController>(weak.lock());
            if (!self)
                return;
            // The indicator stops on success and failure alike, so this comes before the early
            // return below.
            self->stopRefreshing();
            self->showDownloadOutcome(self->m_listUnavailableTip, error.has_value());
            if (self->m_detailViewController)
                self->m_detailViewController->showChannelListUnavailable(self->listUnavailable());
            if (hasNoChannelList())
                self->reloadList(); // the way to add a channel of one's own shows too
            // An error leaves the present rows alone, and so does an answer that was not stored.
            // Only an error-free, stored list is filtered and shown.
            if (error || !stored)
                return;
            self->filterDatasWithInput(QString());
            self->reloadList();
            if (self->m_detailViewController)
                self->m_detailViewController->updatePLUILayout();
            NotificationCenter::defaultCenter().post(QStringLiteral("ShowDisclaimerIfany"));
            self->choosefirstItem();
        });
}

void LiveViewController::stopRefreshing()
{
    if (m_refreshControl)
        m_refreshControl->stopRefreshing();
}

void LiveViewController::addLiveVideoURL()
{
    const auto page = std::make_shared<AddCustomChannelPage>(QRectF(0, 0, 540, 540));
    auto navigation = std::make_shared<UINavigationController>(page);
    // Both controllers get the same sheet style; the navigation controller is the one presented,
    // with the page as its root.
    for (UIViewController *controller : {static_cast<UIViewController *>(page.get()), static_cast<UIViewController *>(navigation.get())}) {
        controller->setModalPresentationStyle(UIViewController::ModalPresentationStyle::FormSheet);
        controller->setModalTransitionStyle(UIViewController::ModalTransitionStyle::CoverVertical);
    }
    presentViewController(navigation, true);
}

void LiveViewController::addCostumerChannelOK()
{
    filterDatasWithInput(QString());
    reloadList();
}

// ---- Search ----

void LiveViewController::updateSearchString(const QString &text)
{
    // Compared before m_searchString is overwritten. Going from "ab" to "abc" scrolls to the top;
    // running the same text again, as after a deletion, keeps the scroll position.
    const bool searchChanged = text != m_searchString;
    m_searchString = text;
    filterDatasWithInput(text);
    reloadList();
    if (searchChanged) // the results show from their first, wherever the list was
        m_mainTableView->scrollToTop();
    m_mainTableView->setAllowsSelection(true);
    m_mainTableView->setScrollEnabled(true);
}

void LiveViewController::searchBarTextDidChange(UISearchBar *bar, const QString &)
{
    updateSearchString(bar->text());
}

void LiveViewController::searchBarSearchButtonClicked(UISearchBar *bar)
{
    updateSearchString(bar->text());
}

void LiveViewController::searchBarCancelButtonClicked(UISearchBar *bar)
{
    bar->resignFirstResponder();
    bar->setText(QString());
    filterDatasWithInput(QString());
    reloadList();
}

// ---- The table ----

ChannelRowCell *LiveViewController::makeCell(const QString &reuseIdentifier) const
{
    return new ChannelListTableCell(UITableViewCell::Style::Subtitle, reuseIdentifier);
}

void LiveViewController::userChannelDeleted()
{
    // The search goes on: the list is filtered again with the text still in the bar.
    updateSearchString(m_searchBar->text());
    m_searchBar->resignFirstResponder();
}

void LiveViewController::didSelectRowAtIndexPath(UITableView *, const NSIndexPath &indexPath)
{
    const QVariantMap channel = m_sections.channelAt(indexPath);
    // An empty map stands for a row without a channel, and nothing is shown or played for it.
    if (channel.isEmpty()) {
        Log::line(QStringLiteral("no channel in row %1 of section %2").arg(indexPath.row).arg(indexPath.section));
        return;
    }
    TabletRowTap::show(m_detailViewController.get(), channel);
    if (TabletRowTap::inGuideMode()) {
        // In guide mode no play is requested, so the tap itself stores the channel as a recent
        // one.
        RecentChDataHelper::getInstance().AddChannelData(channel);
    } else {
        // A refusal leaves before the play request and the recents announcement, though the detail
        // page has already been handed the channel.
        if (TabletRowTap::refusedOnCellular())
            return;
        TabletRowTap::requestPlay(channel);
    }
    TabletRowTap::postAddRecentSuccess();
}
