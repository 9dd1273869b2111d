/*
 * Shows one channel's programme list and keeps the table, the tips and the selected row in step
 * with it. loadData takes the rows from the cache or starts a download; both ways end in
 * fillDataSource, which stores the rows and posts showRows to the main queue, where the table is
 * reloaded and the running programme marked. Until then a spinner or a text tip covers the empty
 * table. The posted and downloaded work reaches the screen through weak pointers, so the screen
 * must be owned by a shared_ptr before anything is loaded.
 */
#include "PlayListTableViewController.h"

#include "Bundle.h"
#include "ChannelRecord.h"
#include "ConfigAgent.h"
#include "Device.h"
#include "GuideCache.h"
#include "GuideCalendar.h"
#include "HttpTipView.h"
#include "MainQueue.h"
#include "PlayListDataHelp.h"
#include "PlayListTableViewCell.h"
#include "ProgrammeReminder.h"
#include "TipViewWithText.h"
#include "UIActivityIndicatorView.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UINavigationController.h"

namespace {

const QString kParameters = QStringLiteral("l");
const QString kLoadingTip = QStringLiteral("TapToloadingPlaylistTip");
const QString kNoGuideTip = QStringLiteral("NOPlaylistTip");
const QString kListUnavailableTip = QStringLiteral("ChannelListUnavailable");
constexpr double kLoadingTipSeconds = 300;

// Expects the parent to have its size already. The four flexible margins keep the tip in the
// middle when the parent is resized, and it starts hidden until a load or a message shows it.
void centre(UIView *tip, UIView *in)
{
    tip->setCenter(QPointF(in->bounds().width() / 2, in->bounds().height() / 2));
    tip->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
                             | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    tip->setHidden(true);
    in->addSubview(tip);
}

} // namespace

PlayListTableViewController::PlayListTableViewController()
{
    // Asking for the view builds it now: the table and the tips are null until loadView has run,
    // and the lines below use a tip. No shared_ptr owns the screen yet, so a load started from
    // here would find weakSelf empty and show nothing.
    view();
    if (ConfigAgent::getInstance().Appstate == u"0") {
        showTextTip(m_tipViewWithText, kLoadingTip);
        m_tipViewWithText->hide(true, kLoadingTipSeconds);
    }
}

PlayListTableViewController::~PlayListTableViewController() = default;

void PlayListTableViewController::loadView()
{
    const QRectF bounds = UIScreen::mainScreen().bounds();
    auto *root = new UIView(bounds);
    root->setBackgroundColor(Qt::white);
    m_tableView = new UITableView(QRectF(QPointF(), bounds.size()), UITableView::Style::Plain);
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_tableView);
    m_tipView = new HttpTipView;
    m_tipViewWithText = TipViewWithText::initBig();
    m_tipViewWithTextNoTip = new TipViewWithText;
    for (UIView *tip : {static_cast<UIView *>(m_tipView), static_cast<UIView *>(m_tipViewWithText),
                        static_cast<UIView *>(m_tipViewWithTextNoTip)})
        centre(tip, root);
    setView(root);
}

void PlayListTableViewController::viewDidLoad()
{
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setSeparatorStyle(UITableView::SeparatorStyle::None);
    view()->setAutoresizesSubviews(true);
    navigationItem().setLeftBarButtonItem(
        UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Done, [this](UIBarButtonItem *) { tapDoneBtn(); }));
}

void PlayListTableViewController::viewWillAppear(bool)
{
    placeTableBelowTheBar();
    if (m_selectedIndexPath && m_selectedIndexPath->row < m_listdataArray.size())
        m_tableView->selectRowAtIndexPath(*m_selectedIndexPath, true, UITableViewScrollPosition::Top);
    if (Device::isTablet()) {
        // Clearing comes first: it empties the row list, which lets loadOnlineData show its
        // spinner, and drops the old selection. The loading tip goes up after it and is hidden
        // again by showRows or by the download.
        clearTable();
        // Without a channel there is no guide to load (a first start before any channel list).
        if (!m_targetDic.isEmpty())
            showTextTip(m_tipViewWithTextNoTip, kLoadingTip);
        loadData();
    }
}

void PlayListTableViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation)
{
    placeTableBelowTheBar();
}

// The navigation controller lays its screens out under its bar; the rows start below it.
void PlayListTableViewController::placeTableBelowTheBar()
{
    const double top = navigationBarBottomInView();
    const QRectF bounds = view()->bounds();
    m_tableView->setFrame(QRectF(0, top, bounds.width(), bounds.height() - top));
}

UITableView *PlayListTableViewController::tableView()
{
    view();
    return m_tableView;
}

std::weak_ptr<PlayListTableViewController> PlayListTableViewController::weakSelf()
{
    // The weak pointer comes from the base class, so it is locked, cast and made weak again. When
    // no shared_ptr owns the screen the result is empty, and callbacks holding it do nothing.
    return std::static_pointer_cast<PlayListTableViewController>(weak_from_this().lock());
}

void PlayListTableViewController::loadData()
{
    if (m_targetDic.isEmpty())
        return;
    const QString name = ChannelRecord::name(m_targetDic);
    setTitle(name);
    // The test is whether a cached list exists, not whether it has rows: a cached empty list is
    // shown as "no guide" without another download.
    if (const std::optional<QVariantList> cached = GuideCache::todaysProgrammes(name))
        fillDataSource(*cached);
    else
        loadOnlineData(ChannelRecord::field(m_targetDic, kParameters), name);
}

void PlayListTableViewController::loadOnlineData(const QString &channelParameters, const QString &cacheName)
{
    const PlayListDataHelp::Ptr loader = PlayListDataHelp::create();
    m_tipViewWithText->setHidden(true);
    m_tipViewWithTextNoTip->setHidden(true);
    // The spinner is for an empty table only; rows already on screen stay visible until the answer
    // replaces or clears them.
    if (m_listdataArray.isEmpty()) {
        m_tipView->setHidden(false);
        m_tipView->loadingView()->startAnimating();
        view()->bringSubviewToFront(m_tipView);
    }
    m_selectedIndexPath.reset();

    // A copy of the channel as it is now, compared by value when the answer arrives. If the user
    // goes from channel A to B, A's answer is cached but not shown; if they are back on A by then,
    // it is accepted.
    const QVariantMap channel = m_targetDic;
    const std::weak_ptr<PlayListTableViewController> weak = weakSelf();
    loader->initPlayListURL(channelParameters);
    loader->getPlayListData([weak, channel, cacheName](const QVariantList &items, const std::optional<HttpError> &error) {
        if (!error)
            PlayListDataHelp::savePlayListData(items, cacheName);
        const Ptr self = weak.lock();
        if (!self || self->m_targetDic != channel)
            return;
        if (error) {
            // clearTable also stops the spinner, which would otherwise keep turning behind the
            // tip.
            self->clearTable();
            self->showTextTip(self->m_tipViewWithTextNoTip, kNoGuideTip);
        } else {
            self->fillDataSource(items);
        }
    });
}

void PlayListTableViewController::fillDataSource(const QVariantList &items)
{
    // The row count changes here, before the table reloads in a later turn. In between, the table
    // can still ask for rows of the old list, which is why cellForRowAtIndexPath checks its index.
    m_listdataArray = items;
    const std::weak_ptr<PlayListTableViewController> weak = weakSelf();
    MainQueue::post([weak] {
        if (const Ptr self = weak.lock())
            self->showRows();
    });
}

void PlayListTableViewController::showRows()
{
    m_tableView->reloadData();
    hideTips();
    if (m_listdataArray.isEmpty()) {
        showTextTip(m_tipViewWithTextNoTip, kNoGuideTip);
        m_tableView->setSeparatorStyle(UITableView::SeparatorStyle::None);
        return;
    }
    m_tableView->setSeparatorStyle(UITableView::SeparatorStyle::SingleLine);
    markRunningProgramme();
}

// The programme running now is the last one that starts no later than now: the row before the
// first later start, or the last row when none starts later (the first when all do).
void PlayListTableViewController::markRunningProgramme()
{
    const int now = GuideCalendar::currentTimeNumber();
    const int count = int(m_listdataArray.size());
    // Needs at least one row, which showRows ensures. With starts 8:05, 9:00 and 20:30 at 9:15,
    // row 1 gives 900 > 915, false, and row 2 gives 2030 > 915, true, so row 1 is marked. Starting
    // the loop at 1 keeps the result from falling to -1 when all programmes are later. The search
    // stops at the first later start, so it relies on rows in time order.
    int running = count - 1;
    for (int i = 1; i < count; ++i) {
        const QString time = m_listdataArray[i].toMap().value(QStringLiteral("time")).toString();
        if (ProgrammeReminder::programmeTimeNumber(time) > now) {
            running = i - 1;
            break;
        }
    }
    const NSIndexPath row = NSIndexPath::indexPathForRow(running, 0);
    m_tableView->scrollToRowAtIndexPath(row, UITableViewScrollPosition::Top, true);
    m_tableView->selectRowAtIndexPath(row, true, UITableViewScrollPosition::Top);
    m_selectedIndexPath = row;
}

void PlayListTableViewController::clearTable()
{
    m_listdataArray.clear();
    m_tableView->reloadData();
    m_tipView->setHidden(true);
    m_tipView->loadingView()->stopAnimating();
    m_tipViewWithText->setHidden(true);
    m_selectedIndexPath.reset();
    m_tableView->setSeparatorStyle(UITableView::SeparatorStyle::None);
}

void PlayListTableViewController::tapDoneBtn()
{
    // The screen may sit inside containers such as a navigation controller, so the dismissal goes
    // to the outermost one and takes the whole presented stack away.
    UIViewController *presented = this;
    while (presented->parentViewController())
        presented = presented->parentViewController();
    presented->dismissViewController(true);
}

void PlayListTableViewController::showChannelListUnavailable(bool unavailable)
{
    if (unavailable)
        showTextTip(m_tipViewWithText, kListUnavailableTip); // the pending hide of the loading line goes too
    else
        m_tipViewWithText->setHidden(true);
}

void PlayListTableViewController::showTextTip(TipViewWithText *tip, const QString &key)
{
    // The tips and the table are siblings in one view, so a tip has to be brought to the front to
    // be seen over the rows.
    tip->updateTipString(Bundle::localizedString(key));
    tip->setHidden(false);
    view()->bringSubviewToFront(tip);
    tip->showUsingAnimation(true);
}

void PlayListTableViewController::hideTips()
{
    m_tipView->setHidden(true);
    m_tipView->loadingView()->stopAnimating();
    m_tipViewWithText->setHidden(true);
    m_tipViewWithTextNoTip->setHidden(true);
}

int PlayListTableViewController::numberOfRowsInSection(UITableView *, int)
{
    return int(m_listdataArray.size());
}

UITableViewCell *PlayListTableViewController::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    const QString identifier = QStringLiteral("sourcecell");
    // The cast gives null both for an empty reuse queue and for a cell of another class; either
    // way a new cell is made.
    auto *cell = dynamic_cast<PlayListTableViewCell *>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = new PlayListTableViewCell(UITableViewCell::Style::Subtitle, identifier);
    cell->setSelectionStyle(UITableViewCell::SelectionStyle::None);
    if (indexPath.row < m_listdataArray.size())
        cell->fillDataSource(m_listdataArray[indexPath.row].toMap());
    return cell;
}
