/*
 * Shows a list of stored channels, passes on taps and deletes rows. It keeps two lists: the full
 * one from the page, and the filtered one that the row count, the cells, the taps and the
 * deletions all index. A tap is posted as the kind's play request and played elsewhere, while a
 * deletion changes the store and both lists here. The kinds at the end choose the store and the
 * cell class.
 */
#include "StoredChannelsTable_iphone.h"

#include "ChannelRowCell.h"
#include "ChannelSections.h"
#include "ChannelStore.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "PlayRequestFlow.h"

namespace {

const QString kCellIdentifier = QStringLiteral("Keyword_Cell_Special_Code");

} // namespace

StoredChannelsTable_iphone::StoredChannelsTable_iphone(const QRectF &frame)
    : CoreViewController(frame)
    , m_mainView(new UITableView(QRectF(0, 0, frame.width(), frame.height()), UITableView::Style::Plain))
{
    view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_mainView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_mainView);
    m_mainView->setDataSource(this);
    m_mainView->setDelegate(this);
    m_mainView->setSeparatorStyle(UITableView::SeparatorStyle::SingleLine);
}

void StoredChannelsTable_iphone::fillDataSource(const QVariantList &channels)
{
    m_dataSource = channels;
    updateSearchString(QString()); // no search bar: the whole list shows
}

void StoredChannelsTable_iphone::updateSearchString(const QString &text)
{
    m_searchString = text.isNull() ? QStringLiteral("") : text;
    // The filter runs before the reload, because the table view reads its row count and cells from
    // the filtered list.
    filterDatasWithInput(text);
    m_mainView->reloadData();
}

void StoredChannelsTable_iphone::filterDatasWithInput(const QString &text)
{
    // Filters from the full list each time, so a shorter text brings back channels that a longer
    // one had hidden.
    m_filterDataSource = channelsNamed(m_dataSource, text);
}

// Guards the at() and takeAt() calls, which need a valid index. With 3 channels, rows 0 to 2 of
// section 0 pass; row 3 is logged and refused.
bool StoredChannelsTable_iphone::holdsRow(const NSIndexPath &indexPath) const
{
    if (indexPath.section == 0 && indexPath.row >= 0 && indexPath.row < m_filterDataSource.size())
        return true;
    Log::line(QStringLiteral("no stored channel in row %1").arg(indexPath.row));
    return false;
}

int StoredChannelsTable_iphone::numberOfRowsInSection(UITableView *, int)
{
    return int(m_filterDataSource.size());
}

UITableViewCell *StoredChannelsTable_iphone::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    // The cast holds because cells under this identifier come from makeCell, which returns a
    // ChannelRowCell. Both kinds can share the identifier, as each has a table view of its own.
    auto *cell = static_cast<ChannelRowCell *>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = makeCell(kCellIdentifier);
    // value() gives an invalid variant for a row out of range, so the cell is filled from an empty
    // map and no guard is needed.
    cell->fillDataSource(m_filterDataSource.value(indexPath.row).toMap());
    return cell;
}

void StoredChannelsTable_iphone::didSelectRowAtIndexPath(UITableView *, const NSIndexPath &indexPath)
{
    // The row is tested first, so a tap on a missing row does not raise the cellular alert.
    if (!holdsRow(indexPath) || PlayRequestFlow::refusesCellularConnection())
        return;
    NotificationCenter::defaultCenter().post(playRequest(), m_filterDataSource.at(indexPath.row));
}

void StoredChannelsTable_iphone::commitEditingStyle(UITableView *tableView, UITableViewCellEditingStyle style,
                                                    const NSIndexPath &indexPath)
{
    if (style != UITableViewCellEditingStyle::Delete || !holdsRow(indexPath))
        return;
    // The channel leaves the filtered list before the table view drops its row, so that the row
    // count already agrees: with 3 channels, numberOfRowsInSection answers 2 by the time of the
    // animation. The taken copy then identifies the channel in the store and in the full list.
    const QVariant channel = m_filterDataSource.takeAt(indexPath.row);
    store().DeleteChannel(channel.toMap());
    // The full list is our own copy: it loses that channel, once, whatever its position there.
    m_dataSource.removeOne(channel);
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Fade);
}

unsigned StoredChannelsTable_iphone::supportedInterfaceOrientations()
{
    return UIInterfaceOrientationMask::All;
}

// ---- The kinds ----

StoredChannelsTable_iphone::Ptr FavChTableController_iphone::initWithFrame(const QRectF &frame)
{
    return Ptr(new FavChTableController_iphone(frame));
}

ChannelStore &FavChTableController_iphone::store() const
{
    // The page reads its list through this same accessor, so a row deleted here stays gone after
    // the next reload.
    return FavChDataHelper::getInstance();
}

ChannelRowCell *FavChTableController_iphone::makeCell(const QString &reuseIdentifier) const
{
    return new FavChTableCell_iphone(UITableViewCell::Style::Subtitle, reuseIdentifier);
}

StoredChannelsTable_iphone::Ptr RecentChTableController_iphone::initWithFrame(const QRectF &frame)
{
    return Ptr(new RecentChTableController_iphone(frame));
}

ChannelStore &RecentChTableController_iphone::store() const
{
    // The same instance that the page's recordInRecents writes to.
    return RecentChDataHelper::getInstance();
}

ChannelRowCell *RecentChTableController_iphone::makeCell(const QString &reuseIdentifier) const
{
    return new RecentChTableCell_iphone(UITableViewCell::Style::Subtitle, reuseIdentifier);
}
