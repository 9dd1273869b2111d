/*
 * Shows one channel store as a searchable table inside a page, in a favourites and a recents form
 * that differ in store, cell type, guide-mode tap and reload notification. The page reads the
 * store and hands the list to fillDataSource. The table keeps that full list beside a filtered
 * one, and rows, taps and deletions all count by the filtered list. When its notification arrives,
 * the page runs the same load again.
 */
#include "StoredChannelsPage.h"

#include "ChannelRowCell.h"
#include "ChannelSections.h"
#include "ChannelStore.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "TabletRowTap.h"

namespace {

// Both tables use this one identifier; each asks its own table view for a reusable cell.
const QString kCellIdentifier = QStringLiteral("Keyword_Cell_Special_Code");

} // namespace

// ---- The table ----

StoredChannelsTable::StoredChannelsTable(const QRectF &frame, ChannelStore &store)
    : m_store(store)
{
    auto *root = new UIView(frame);
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setAutoresizesSubviews(true);
    setView(root);
    const double width = frame.width();
    m_searchBar = new UISearchBar(QRectF(0, 0, width, 44));
    m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_searchBar->setShowsCancelButton(false);
    m_searchBar->setDelegate(this);
    root->addSubview(m_searchBar);
    m_mainView = new UITableView(QRectF(0, 44, width, frame.height() - 44), UITableView::Style::Plain);
    m_mainView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_mainView->setDataSource(this);
    m_mainView->setDelegate(this);
    m_mainView->setSeparatorStyle(UITableView::SeparatorStyle::SingleLine);
    root->addSubview(m_mainView);
    // The table was added after the search bar and would otherwise lie above it.
    root->bringSubviewToFront(m_searchBar);
}

StoredChannelsTable::~StoredChannelsTable() = default;

void StoredChannelsTable::fillDataSource(const QVariantList &list)
{
    m_dataSource = list;
    // Filtering with the text still in the bar lets a search survive a reload of the store. If
    // that text is unchanged, the scroll position stays too.
    updateSearchString(m_searchBar->text());
}

void StoredChannelsTable::updateSearchString(const QString &text)
{
    const bool searchChanged = text != m_searchString;
    m_searchString = text;
    filterDatasWithInput(text);
    m_mainView->reloadData();
    if (searchChanged) // the results show from their first, wherever the list was
        m_mainView->scrollToTop();
}

void StoredChannelsTable::filterDatasWithInput(const QString &text)
{
    // The full list is left whole, so shortening the search text brings rows back without reading
    // the store again.
    m_filterDataSource = channelsNamed(m_dataSource, text);
}

void StoredChannelsTable::searchBarTextDidChange(UISearchBar *bar, const QString &)
{
    m_mainView->setAllowsSelection(true);
    m_mainView->setScrollEnabled(true);
    updateSearchString(bar->text());
}

void StoredChannelsTable::searchBarCancelButtonClicked(UISearchBar *bar)
{
    bar->resignFirstResponder();
    bar->setText(QString());
    filterDatasWithInput(QString());
    m_mainView->reloadData();
}

UITableViewCell *StoredChannelsTable::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    // The cast gives null both when no cell is waiting and when the waiting one is of another
    // type; a new cell is made in either case.
    auto *cell = dynamic_cast<ChannelRowCell *>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = makeCell(kCellIdentifier);
    // For a row past the end, value() gives an invalid QVariant, so the cell is filled from an
    // empty map instead of reading outside the list.
    cell->fillDataSource(m_filterDataSource.value(indexPath.row).toMap());
    return cell;
}

void StoredChannelsTable::commitEditingStyle(UITableView *tableView, UITableViewCellEditingStyle style,
                                             const NSIndexPath &indexPath)
{
    // takeAt needs a valid index, so the range is checked first: with 3 rows shown, only rows 0 to
    // 2 pass.
    if (style != UITableViewCellEditingStyle::Delete || indexPath.row < 0 || indexPath.row >= m_filterDataSource.size())
        return;
    // The row may show a filtered list: the channel shown is the one deleted, and the full
    // list loses that channel, not the entry at the row's number.
    const QVariantMap shown = m_filterDataSource.takeAt(indexPath.row).toMap();
    m_store.DeleteChannel(shown);
    // Removes the first equal entry only; an identical second one would stay in the full list.
    m_dataSource.removeOne(shown);
    // The filtered list is already one shorter here, so the row count the table view asks for
    // agrees with the row being removed: 3 rows become 2 before the animation.
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Fade);
}

void StoredChannelsTable::didSelectRowAtIndexPath(UITableView *, const NSIndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_filterDataSource.size()) {
        Log::line(QStringLiteral("no channel in row %1").arg(indexPath.row));
        return;
    }
    const QVariantMap channel = m_filterDataSource.at(indexPath.row).toMap();
    // The detail page gets the channel in every mode, before it is decided whether anything plays.
    TabletRowTap::show(m_detailViewController.get(), channel);
    if (TabletRowTap::inGuideMode()) {
        guideModeTap(channel);
        return;
    }
    // A refusal ends the tap here: no play request, no announcement, and the search field keeps
    // the keyboard.
    if (TabletRowTap::refusedOnCellular())
        return;
    TabletRowTap::requestPlay(channel);
    m_searchBar->resignFirstResponder();
    TabletRowTap::postAddRecentSuccess();
}

FavChTableController::FavChTableController(const QRectF &frame)
    : StoredChannelsTable(frame, FavChDataHelper::getInstance())
{
}

ChannelRowCell *FavChTableController::makeCell(const QString &reuseIdentifier) const
{
    return new FavChTableCell(UITableViewCell::Style::Subtitle, reuseIdentifier);
}

void FavChTableController::guideModeTap(const QVariantMap &channel)
{
    // The store changes before the announcement, so a listener that reads it again in answer finds
    // the new entry.
    RecentChDataHelper::getInstance().AddChannelData(channel);
    TabletRowTap::postAddRecentSuccess();
}

RecentChTableController::RecentChTableController(const QRectF &frame)
    : StoredChannelsTable(frame, RecentChDataHelper::getInstance())
{
}

ChannelRowCell *RecentChTableController::makeCell(const QString &reuseIdentifier) const
{
    return new RecentChTableCell(UITableViewCell::Style::Subtitle, reuseIdentifier);
}

// ---- The page ----

StoredChannelsPage::StoredChannelsPage(const QRectF &frame, ChannelStore &store,
                                       std::shared_ptr<StoredChannelsTable> table, const QString &reloadNotification)
    : CoreViewController(frame)
    , m_store(store)
    , m_tableController(std::move(table))
{
    view()->setBackgroundColor(Qt::white);
    view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Goes through the member, because the table parameter was moved from and is now empty.
    view()->addSubview(m_tableController->view());
    addChildViewController(m_tableController);
    NotificationCenter::defaultCenter().addObserver(this, reloadNotification,
                                                    [this](const Notification &) { loadCacheData(); });
    // Comes last, as loading fills the table and so needs it in place.
    loadCacheData();
}

StoredChannelsPage::~StoredChannelsPage()
{
    // The observer captures a bare this and must not outlive the page.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void StoredChannelsPage::setDetailViewController(const std::shared_ptr<DetailViewPage> &page)
{
    m_detailViewController = page;
    // Taps are handled in the table, so it needs the detail page as well.
    m_tableController->setDetailViewController(page);
}

void StoredChannelsPage::loadCacheData()
{
    // Update has to come before dataSource is read. The page then keeps a list of its own: a row
    // deleted in the table stays in the page's list until the next load.
    m_store.Update();
    m_dataSource = m_store.dataSource;
    m_tableController->fillDataSource(m_dataSource);
}

// The table lies in the page's own coordinates, so it takes the size but not the origin: a page at
// (0, 64) sized 320 by 700 gets a table at (0, 0) of that size.
FavChPageController::FavChPageController(const QRectF &frame)
    : StoredChannelsPage(frame, FavChDataHelper::getInstance(),
                         std::make_shared<FavChTableController>(QRectF(QPointF(0, 0), frame.size())),
                         QStringLiteral("AddFavoriteSuccess"))
{
}

// Built like the favourites page, but listening for AddRecentSuccess, so a new favourite does not
// reload it.
RecentChPageController::RecentChPageController(const QRectF &frame)
    : StoredChannelsPage(frame, RecentChDataHelper::getInstance(),
                         std::make_shared<RecentChTableController>(QRectF(QPointF(0, 0), frame.size())),
                         QStringLiteral("AddRecentSuccess"))
{
}
