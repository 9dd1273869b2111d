/*
 * Turns the section counts, row counts and heights given by the data source and delegate into
 * positions down one column, and keeps cells just for rows that meet the visible band. Nothing is
 * measured until reloadData has run once; after that computeLayout measures, layoutVisibleRows
 * places cells and headers, and a scroll repeats the placing alone. Cells move between a map of
 * visible rows and a pool keyed by reuse identifier. A press is resolved to a row and ends as a
 * scroll, a swipe that offers Delete, or a tap. The index strip turns a mouse position into a
 * title and scrolls the table to its section.
 */
#include "UITableView.h"

#include "Bundle.h"
#include "Log.h"
#include "UILabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kSwipeDistance = 30;
const QColor kGroupedBackground(239, 239, 244);
} // namespace

// The default for delegates that do not override it; offerDelete uses the same text when there is
// no delegate.
QString UITableViewDelegate::titleForDeleteConfirmationButton(UITableView *, const NSIndexPath &)
{
    return Bundle::localizedString(QStringLiteral("Delete"));
}

UITableView::UITableView(const QRectF &frame, Style style)
    : UIScrollView(frame)
    , m_style(style)
{
    setBackgroundColor(style == Style::Grouped ? kGroupedBackground : QColor(Qt::white));
}

// Pooled cells stay hidden children of the table, so this sweep takes them with the visible ones.
// findChildren returns a list of its own, which forgetCell does not touch while the deletions run.
UITableView::~UITableView()
{
    // The cells would otherwise go after this destructor, and each going cell calls forgetCell
    // on lists that no longer exist.
    qDeleteAll(findChildren<UITableViewCell *>(QString(), Qt::FindDirectChildrenOnly));
}

void UITableView::setDelegate(UITableViewDelegate *delegate)
{
    m_delegate = delegate;
    // A table delegate is also a scroll delegate, so one object hears both kinds of event.
    setScrollDelegate(delegate);
}

// A colour may arrive before there are titles, so the strip is made on demand; layoutVisibleRows
// hides it while the titles are empty.
void UITableView::setSectionIndexColor(const QColor &color)
{
    if (!m_index)
        m_index = new UITableViewIndex(this);
    m_index->setTextColor(color);
    relayout();
}

void UITableView::setSectionIndexBackgroundColor(const QColor &color)
{
    if (!m_index)
        m_index = new UITableViewIndex(this);
    m_index->setBackgroundColor(color);
    relayout();
}

// Of the view's frame only the height counts: it is stretched across the table and the first
// section starts beneath it. Setting the same view again skips the removal and measures anew,
// which is how a changed header height reaches the rows. Null leaves the table without a header.
void UITableView::setTableHeaderView(UIView *view)
{
    if (m_tableHeaderView && m_tableHeaderView != view)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = view;
    if (view) {
        addSubview(view);
        view->setFrame(QRectF(0, 0, frame().width(), view->frame().height()));
    }
    relayout();
}

// The footer gets no position here, because computeLayout places it under the last section.
void UITableView::setTableFooterView(UIView *view)
{
    if (m_tableFooterView && m_tableFooterView != view)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = view;
    if (view)
        addSubview(view);
    relayout();
}

// The strip's width comes off the rows only while there are titles: a table 320 wide that nothing
// cuts, with a strip of 16, gives cells of 304. Without titles the cells take the full frame
// width, even where a holder cuts it.
double UITableView::cellWidth() const
{
    const bool indexShown = m_index && !m_indexTitles.isEmpty();
    return indexShown ? qMax(0.0, visibleRight() - m_index->indexWidth()) : frame().width();
}

double UITableView::visibleRight() const
{
    // A table wider than a view that holds it (the tablet's list is wider than its pane, and the
    // pane stands in a popover in portrait) loses its right edge: the index stands inside what
    // shows. Only views narrower than the table count: a holder as wide as the screen that slid
    // aside (a drawer's centre while the menu opens) cuts nothing for good.
    double right = frame().width();
    // mapTo gives the table's left edge within the holder, so the difference is how much of the
    // table fits before the holder's right edge. A table 400 wide standing at x 10 in a holder 320
    // wide shows 310.
    for (const UIView *holder = superview(); holder && !holder->isWindow(); holder = holder->superview())
        if (holder->frame().width() < frame().width())
            right = qMin(right, holder->frame().width() - mapTo(holder, QPoint()).x());
    return qMax(0.0, right);
}

void UITableView::showEvent(QShowEvent *event)
{
    UIScrollView::showEvent(event);
    // What holds the table may have changed since the last layout.
    if (m_loaded)
        layoutVisibleRows();
}

// Answers from the last measured layout, not from the data source; deleteRowsAtIndexPaths relies
// on that difference to compare old counts with new ones.
int UITableView::numberOfRowsInSection(int section) const
{
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return int(m_sections[size_t(section)].rowHeights.size());
}

// Stacks the sections from the top, each height falling back from the delegate to the table's own
// value and, for headers and footers, to a default of the style. A plain table with one titled
// section and three rows of 44 has its header at 0 to 22, rows at 22, 66 and 110, and its bottom
// at 154. The same section grouped has rows from 38 and ends at 180, footer included.
void UITableView::computeLayout()
{
    m_sections.clear();
    m_headerViewHeight = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    double y = m_headerViewHeight;
    const int sections = m_dataSource ? qMax(0, m_dataSource->numberOfSectionsInTableView(this)) : 0;
    for (int s = 0; s < sections; ++s) {
        SectionLayout layout;
        layout.top = y;
        // Zero is a real answer and leaves the section without a header; only a negative one
        // passes the question on.
        double header = m_delegate ? m_delegate->heightForHeaderInSection(this, s) : -1;
        if (header < 0)
            header = m_sectionHeaderHeight;
        if (header < 0) {
            const bool titled = !m_dataSource->titleForHeaderInSection(this, s).isEmpty();
            header = m_style == Style::Plain ? (titled ? 22 : 0) : (titled ? 38 : 18);
        }
        double footer = m_delegate ? m_delegate->heightForFooterInSection(this, s) : -1;
        if (footer < 0)
            footer = m_sectionFooterHeight >= 0 ? m_sectionFooterHeight : (m_style == Style::Grouped ? 10 : 0);
        layout.header = header;
        layout.footer = footer;
        y += header;
        const int rows = qMax(0, m_dataSource->numberOfRowsInSection(this, s));
        layout.rowTops.reserve(size_t(rows));
        layout.rowHeights.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            double h = m_delegate ? m_delegate->heightForRowAtIndexPath(this, {s, r}) : -1;
            if (h < 0)
                h = m_rowHeight;
            layout.rowTops.push_back(y);
            layout.rowHeights.push_back(h);
            y += h;
        }
        y += footer;
        layout.bottom = y;
        m_sections.push_back(std::move(layout));
    }
    if (m_tableFooterView) {
        m_tableFooterView->setFrame(QRectF(0, y, cellWidth(), m_tableFooterView->frame().height()));
        y += m_tableFooterView->frame().height();
    }
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame(QRectF(0, 0, cellWidth(), m_headerViewHeight));
    setContentSize(QSizeF(frame().width(), y));
}

// Before the first reloadData this does nothing, so properties can be set in any order without the
// data source being asked for counts.
void UITableView::relayout()
{
    if (!m_loaded)
        return;
    computeLayout();
    layoutVisibleRows();
}

void UITableView::reloadData()
{
    m_loaded = true;
    // This walks the visible cells, so it must come before dropAllCells empties that map.
    hideDeleteConfirmations();
    dropAllCells();
    for (UIView *header : std::as_const(m_headers)) {
        header->removeFromSuperview();
        header->deleteLater();
    }
    m_headers.clear();
    m_selected.reset();
    // The titles must be known before computeLayout runs, since cellWidth subtracts the strip's
    // width, and that width comes from the titles.
    m_indexTitles = m_dataSource ? m_dataSource->sectionIndexTitlesForTableView(this) : QStringList();
    if (!m_indexTitles.isEmpty() && !m_index)
        m_index = new UITableViewIndex(this);
    if (m_index)
        m_index->setTitles(m_indexTitles);
    computeLayout();
    layoutVisibleRows();
}

// A new size changes the cell widths, so the sections are measured again here; didScroll reuses
// the measurements and just places rows.
void UITableView::layoutSubviews()
{
    if (m_loaded) {
        computeLayout();
        for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it)
            it.value()->setFrame(rectForRowAtIndexPath(it.key()));
        layoutVisibleRows();
    }
}

void UITableView::didScroll()
{
    if (m_loaded)
        layoutVisibleRows();
}

// Takes a cell off the screen. Callers must drop it from the visible map themselves, or it would
// be both shown and on offer for reuse. A cell without an identifier is not pooled but deleted.
void UITableView::recycle(UITableViewCell *cell)
{
    cell->setHidden(true);
    cell->setHighlighted(false);
    if (cell->reuseIdentifier().isEmpty()) {
        cell->removeFromSuperview();
        // Deletion has to wait for the event loop: layoutVisibleRows may be walking m_visible, and
        // a cell destroyed at once would make forgetCell change that map under the loop.
        cell->deleteLater();
        return;
    }
    m_reusePool.insert(cell->reuseIdentifier(), cell);
}

void UITableView::dropAllCells()
{
    const auto cells = m_visible;
    m_visible.clear();
    for (UITableViewCell *cell : cells)
        recycle(cell);
}

// Runs from the cell's destroyed signal, when its own part of the object is already gone, so the
// pointer is compared and never followed.
void UITableView::forgetCell(const UITableViewCell *gone)
{
    m_visible.removeIf([gone](auto entry) { return entry.value() == gone; });
    m_reusePool.removeIf([gone](auto entry) { return entry.value() == gone; });
}

// Null tells the data source to make a new cell. A reused one leaves the pool, so it cannot be
// handed out twice, and loses its selection and Delete button before prepareForReuse. It is still
// a hidden subview until layoutVisibleRows places it.
UITableViewCell *UITableView::dequeueReusableCellWithIdentifier(const QString &identifier)
{
    auto it = m_reusePool.find(identifier);
    if (it == m_reusePool.end())
        return nullptr;
    UITableViewCell *cell = it.value();
    m_reusePool.erase(it);
    cell->setSelected(false);
    cell->hideDeleteConfirmation();
    cell->prepareForReuse();
    return cell;
}

// Keeps the cells of rows still in the band, pools the others and asks the data source just for
// rows left without one. The sections must have been measured for the current data first.
void UITableView::layoutVisibleRows()
{
    const double top = contentOffset().y();
    const double bottom = top + frame().height();
    QMap<NSIndexPath, UITableViewCell *> stillVisible;
    QList<NSIndexPath> wanted;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const SectionLayout &layout = m_sections[size_t(s)];
        if (layout.bottom < top || layout.top > bottom)
            continue;
        // Finds the last row starting at or above the top edge. With rows at 22, 66 and 110 and
        // the top at 70, upper_bound stops at index 2, so r is 1, the row covering 66 to 110. With
        // the top at 10 it gives -1, which becomes 0. The height test below drops a row that ends
        // above the edge, as when the top lies in the footer.
        auto first = std::upper_bound(layout.rowTops.begin(), layout.rowTops.end(), top);
        int r = int(first - layout.rowTops.begin()) - 1;
        for (r = qMax(0, r); r < int(layout.rowTops.size()) && layout.rowTops[size_t(r)] < bottom; ++r)
            if (layout.rowTops[size_t(r)] + layout.rowHeights[size_t(r)] > top)
                wanted.append({s, r});
    }
    // Taking the kept cells out leaves in m_visible exactly those whose rows have left the band.
    for (const NSIndexPath &ip : wanted)
        if (UITableViewCell *cell = m_visible.take(ip))
            stillVisible.insert(ip, cell);
    // Pooling comes before the data source is asked, so a row scrolling in can take the cell of
    // one scrolling out.
    for (UITableViewCell *cell : std::as_const(m_visible))
        recycle(cell);
    m_visible = stillVisible;

    const bool separators = m_separatorStyle == SeparatorStyle::SingleLine;
    // Asking for a cell runs the data source's code; if that deletes the table, the loop must stop
    // before it touches a member.
    QPointer<UITableView> self(this);
    for (const NSIndexPath &ip : wanted) {
        UITableViewCell *cell = m_visible.value(ip);
        if (!cell) {
            cell = m_dataSource->cellForRowAtIndexPath(this, ip);
            if (!self)
                return;
            if (!cell) {
                Log::line(QStringLiteral("table data source gave no cell for row %1 of section %2").arg(ip.row).arg(ip.section));
                continue;
            }
            // The data source may return a cell it held on to instead of dequeuing one. If that
            // cell is waiting in the pool it must leave, or another row could be given it too.
            m_reusePool.remove(cell->reuseIdentifier(), cell);
            // A dequeued cell is still a subview, so it is neither added nor connected a second
            // time.
            if (cell->superview() != this) {
                addSubview(cell);
                connect(cell, &QObject::destroyed, this, [this, cell] { forgetCell(cell); });
            }
            m_visible.insert(ip, cell);
            cell->setEditing(m_editing && canDelete(ip));
            cell->setSelected(m_selected && *m_selected == ip);
            // The delegate comes after editing and selection, so what it sets stands over those;
            // the separator, frame and visibility set below stand over what it sets.
            if (m_delegate)
                m_delegate->willDisplayCell(this, cell, ip);
        }
        // Kept cells pass through here too, which is how a new separator style or row height
        // reaches rows already on screen.
        cell->setSeparator(separators, m_separatorColor, 15);
        cell->setFrame(rectForRowAtIndexPath(ip));
        cell->setHidden(false);
    }
    layoutHeaders();
    if (m_index) {
        const double width = m_index->indexWidth();
        // Subviews are placed in content coordinates, so a y equal to the scroll offset makes the
        // strip stand still while the rows move.
        m_index->setFrame(QRectF(visibleRight() - width, top, width, frame().height()));
        m_index->setHidden(m_indexTitles.isEmpty());
        // This has to follow layoutHeaders, which raises each header to the front.
        bringSubviewToFront(m_index);
    }
}

// Header views are kept by section number while their section meets the band, and deleted
// afterwards rather than pooled. Those still wanted are taken out of m_headers, so what remains
// there at the end is what has to go.
void UITableView::layoutHeaders()
{
    const double top = contentOffset().y();
    const double bottom = top + frame().height();
    QMap<int, UIView *> kept;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const SectionLayout &layout = m_sections[size_t(s)];
        if (layout.header <= 0 || layout.bottom < top || layout.top > bottom)
            continue;
        UIView *header = m_headers.take(s);
        if (!header && m_delegate)
            header = m_delegate->viewForHeaderInSection(this, s);
        // Without a view from the delegate a title makes a label. With neither, the space measured
        // for the header stays empty, such as the 18 points above an untitled grouped section.
        if (!header) {
            const QString title = m_dataSource->titleForHeaderInSection(this, s);
            if (title.isEmpty())
                continue;
            auto *label = new UILabel;
            label->setText(m_style == Style::Grouped ? title.toUpper() : QStringLiteral("  ") + title);
            label->setFont(m_style == Style::Grouped ? UIFont::systemFontOfSize(13) : UIFont::boldSystemFontOfSize(14));
            label->setTextColor(m_style == Style::Grouped ? QColor(109, 109, 114) : QColor(60, 60, 60));
            label->setBackgroundColor(m_style == Style::Grouped ? QColor() : QColor(247, 247, 247));
            header = label;
        }
        if (header->superview() != this)
            addSubview(header);
        double y = layout.top;
        // The lower bound of the next section pushes the pinned header out. For a section from 0
        // to 154 with a header of 22 and no inset, an offset of 50 puts the header at 50, while an
        // offset of 140 stops it at 132, so its top 8 points are already off the screen.
        if (m_style == Style::Plain) // the current section's header stays at the top
            y = qBound(layout.top, top + contentInset().top, layout.bottom - layout.header);
        header->setFrame(QRectF(0, y, cellWidth(), layout.header));
        bringSubviewToFront(header);
        kept.insert(s, header);
    }
    for (UIView *gone : std::as_const(m_headers)) {
        gone->removeFromSuperview();
        gone->deleteLater();
    }
    m_headers = kept;
}

// Null for a row that is off the screen or does not exist, so callers must check.
UITableViewCell *UITableView::cellForRowAtIndexPath(const NSIndexPath &indexPath) const
{
    return m_visible.value(indexPath);
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell *cell) const
{
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it)
        if (it.value() == cell)
            return it.key();
    return std::nullopt;
}

// Takes a point in content coordinates, so callers add the scroll offset; x is ignored. With rows
// of 44 at 22, 66 and 110, y 66 belongs to row 1, as a shared edge goes to the lower row, and y 10
// lies in the header and gives nothing.
std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(const QPointF &point) const
{
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const SectionLayout &layout = m_sections[size_t(s)];
        if (point.y() < layout.top || point.y() >= layout.bottom)
            continue;
        auto it = std::upper_bound(layout.rowTops.begin(), layout.rowTops.end(), point.y());
        const int r = int(it - layout.rowTops.begin()) - 1;
        if (r >= 0 && point.y() < layout.rowTops[size_t(r)] + layout.rowHeights[size_t(r)])
            return NSIndexPath{s, r};
        return std::nullopt;
    }
    return std::nullopt;
}

QList<UITableViewCell *> UITableView::visibleCells() const
{
    return m_visible.values();
}

QList<NSIndexPath> UITableView::indexPathsForVisibleRows() const
{
    return m_visible.keys();
}

// A null rectangle means there is no such row; selecting and scrolling take it as the sign to do
// nothing.
QRectF UITableView::rectForRowAtIndexPath(const NSIndexPath &ip) const
{
    if (ip.section < 0 || ip.section >= int(m_sections.size()))
        return {};
    const SectionLayout &layout = m_sections[size_t(ip.section)];
    if (ip.row < 0 || ip.row >= int(layout.rowTops.size()))
        return {};
    return QRectF(0, layout.rowTops[size_t(ip.row)], cellWidth(), layout.rowHeights[size_t(ip.row)]);
}

QRectF UITableView::rectForSection(int section) const
{
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const SectionLayout &layout = m_sections[size_t(section)];
    return QRectF(0, layout.top, cellWidth(), layout.bottom - layout.top);
}

QRectF UITableView::rectForHeaderInSection(int section) const
{
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const SectionLayout &layout = m_sections[size_t(section)];
    return QRectF(0, layout.top, cellWidth(), layout.header);
}

// Selects from code, so the delegate is not told, unlike in tapRow. The selection is recorded
// before the scroll so that a cell made for the row on the way is marked by layoutVisibleRows.
void UITableView::selectRowAtIndexPath(const NSIndexPath &indexPath, bool, UITableViewScrollPosition position)
{
    if (rectForRowAtIndexPath(indexPath).isNull())
        return;
    if (m_selected)
        if (UITableViewCell *old = cellForRowAtIndexPath(*m_selected))
            old->setSelected(false);
    m_selected = indexPath;
    scrollToRowAtIndexPath(indexPath, position, false);
    if (UITableViewCell *cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(true);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath &indexPath, bool animated)
{
    if (m_selected && *m_selected == indexPath)
        m_selected.reset();
    if (UITableViewCell *cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPath &indexPath, UITableViewScrollPosition position, bool animated)
{
    const QRectF row = rectForRowAtIndexPath(indexPath);
    if (row.isNull())
        return;
    // The rows show between the insets (a translucent bar lies over the top one), so that is
    // the height a row is placed in.
    const UIEdgeInsets inset = contentInset();
    const double h = frame().height() - inset.top - inset.bottom;
    // Here y is the content position to show just below the top inset, which is why the inset is
    // added now and taken off at the end. With a frame of 480, a top inset of 64 and a row from
    // 600 to 644, h is 416; Bottom gives y 228 and an offset of 164, and the row ends at the
    // frame's lower edge.
    double y = contentOffset().y() + inset.top;
    switch (position) {
    case UITableViewScrollPosition::Top:
        y = row.top();
        break;
    case UITableViewScrollPosition::Middle:
        y = row.center().y() - h / 2;
        break;
    case UITableViewScrollPosition::Bottom:
        y = row.bottom() - h;
        break;
    // Moves as little as possible, and not at all when the row already shows in full.
    case UITableViewScrollPosition::None:
        if (row.top() < y)
            y = row.top();
        else if (row.bottom() > y + h)
            y = row.bottom() - h;
        break;
    }
    setContentOffset(clampedOffset(QPointF(contentOffset().x(), y - inset.top)), animated);
}

// An index outside the titles is ignored, which covers the -1 titleAt gives for a point beside
// them. The data source chooses the section, as titles and sections need not match one to one.
void UITableView::jumpToSectionIndexTitle(int index)
{
    if (!m_dataSource || index < 0 || index >= m_indexTitles.size())
        return;
    const int section = m_dataSource->sectionForSectionIndexTitle(this, m_indexTitles.at(index), index);
    if (section < 0 || section >= int(m_sections.size()))
        return;
    // The section's header goes to the top of what shows, below a bar lying over the table.
    setContentOffset(clampedOffset(QPointF(contentOffset().x(), m_sections[size_t(section)].top - contentInset().top)));
}

void UITableView::setEditing(bool editing, bool animated)
{
    m_editing = editing;
    // Rows that cannot be chosen while editing give up their selection: each row shows its
    // delete control, the one last chosen too.
    if (editing && !m_allowsSelectionDuringEditing && m_selected)
        deselectRowAtIndexPath(*m_selected, animated);
    hideDeleteConfirmations();
    // Rows off the screen need nothing here: layoutVisibleRows gives them the editing state when
    // they get a cell.
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it)
        it.value()->setEditing(editing && canDelete(it.key()), animated);
}

// Both sides must agree: the data source has to allow editing, which it refuses by default, and
// the delegate's style has to be Delete, which also holds when there is no delegate.
bool UITableView::canDelete(const NSIndexPath &indexPath)
{
    if (!m_dataSource || !m_dataSource->canEditRowAtIndexPath(this, indexPath))
        return false;
    const auto style = m_delegate ? m_delegate->editingStyleForRowAtIndexPath(this, indexPath)
                                  : UITableViewCellEditingStyle::Delete;
    return style == UITableViewCellEditingStyle::Delete;
}

void UITableView::hideDeleteConfirmations()
{
    for (UITableViewCell *cell : std::as_const(m_visible))
        if (cell->showsDeleteConfirmation())
            cell->hideDeleteConfirmation();
}

void UITableView::offerDelete(const NSIndexPath &indexPath)
{
    UITableViewCell *cell = cellForRowAtIndexPath(indexPath);
    if (!cell || !canDelete(indexPath))
        return;
    hideDeleteConfirmations();
    const QString title = m_delegate ? m_delegate->titleForDeleteConfirmationButton(this, indexPath)
                                     : Bundle::localizedString(QStringLiteral("Delete"));
    // The button's handler can outlive the table, hence the guarded pointer. The cell is used just
    // for comparison: if it no longer shows a row, no path is found and nothing is deleted.
    QPointer<UITableView> self(this);
    cell->showDeleteConfirmation(title, [self, cell] {
        if (!self)
            return;
        // Ask again at the moment of the tap: rows may have moved since the offer.
        if (const auto ip = self->indexPathForCell(cell))
            self->commitDelete(*ip);
    });
}

// The table removes nothing itself; the data source drops the row and then reports it or reloads.
void UITableView::commitDelete(const NSIndexPath &indexPath)
{
    hideDeleteConfirmations();
    if (m_dataSource)
        m_dataSource->commitEditingStyle(this, UITableViewCellEditingStyle::Delete, indexPath);
}

void UITableView::deleteRowsAtIndexPaths(const QList<NSIndexPath> &indexPaths, UITableViewRowAnimation)
{
    if (!m_dataSource)
        return;
    // Must run before reloadData, while m_sections still holds the old counts. If a section had 5
    // rows and 2 are listed, the data source must now report 3. A changed section count skips the
    // loop, so no rows are asked of a section that is gone. A mismatch is logged and the table
    // reloads either way.
    bool consistent = m_dataSource->numberOfSectionsInTableView(this) == numberOfSections();
    for (int s = 0; consistent && s < numberOfSections(); ++s) {
        const int removed = int(std::count_if(indexPaths.begin(), indexPaths.end(),
                                              [s](const NSIndexPath &ip) { return ip.section == s; }));
        consistent = m_dataSource->numberOfRowsInSection(this, s) == numberOfRowsInSection(s) - removed;
    }
    if (!consistent)
        Log::line(QStringLiteral("table rows do not add up after deleting %1 rows; reloading").arg(indexPaths.size()));
    // The rows fade: their cells leave now, the rest move up on the next layout.
    const QPointF offset = contentOffset();
    reloadData();
    // The content may now be shorter than the old offset needs, so the offset is clamped to the
    // new size.
    setContentOffset(clampedOffset(offset));
}

// The delegate hears of the old row's deselection before the new row is selected. Tapping the
// selected row again skips the first step but still reports the selection.
void UITableView::tapRow(const NSIndexPath &indexPath)
{
    if (!m_allowsSelection || (m_editing && !m_allowsSelectionDuringEditing))
        return;
    QPointer<UITableView> self(this);
    if (m_selected && *m_selected != indexPath) {
        // A copy is needed because deselectRowAtIndexPath resets m_selected, and the delegate is
        // given the path after that.
        const NSIndexPath previous = *m_selected;
        deselectRowAtIndexPath(previous, false);
        if (m_delegate)
            m_delegate->didDeselectRowAtIndexPath(this, previous);
        if (!self)
            return;
    }
    m_selected = indexPath;
    if (UITableViewCell *cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(true);
    if (m_delegate)
        m_delegate->didSelectRowAtIndexPath(this, indexPath);
}

void UITableView::mousePressEvent(QMouseEvent *event)
{
    UIScrollView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_swiped = false;
    m_pressedRow = indexPathForRowAtPoint(event->position() + contentOffset());
    if (m_pressedRow && m_allowsSelection && !m_editing)
        if (UITableViewCell *cell = cellForRowAtIndexPath(*m_pressedRow))
            if (!cell->showsDeleteConfirmation())
                cell->setHighlighted(true);
}

void UITableView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF d = event->globalPosition() - m_pressPoint;
    // A swipe must go left by more than 30 and be over twice as wide as it is high, before a
    // scroll has begun. A move of 35 left and 10 down counts; 35 left and 20 down does not, and
    // goes to the scroll view.
    if (!isDragging() && !m_swiped && m_pressedRow && d.x() < -kSwipeDistance && std::abs(d.x()) > 2 * std::abs(d.y())) {
        m_swiped = true;
        if (UITableViewCell *cell = cellForRowAtIndexPath(*m_pressedRow))
            cell->setHighlighted(false);
        offerDelete(*m_pressedRow);
        return;
    }
    // Once swiped, the rest of the press is swallowed so that it cannot turn into a scroll.
    if (m_swiped)
        return;
    const bool wasDragging = isDragging();
    UIScrollView::mouseMoveEvent(event);
    if (!wasDragging && isDragging() && m_pressedRow)
        if (UITableViewCell *cell = cellForRowAtIndexPath(*m_pressedRow))
            cell->setHighlighted(false);
}

void UITableView::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before the scroll view handles the release, which may end the drag.
    const bool dragged = isDragging();
    UIScrollView::mouseReleaseEvent(event);
    const auto pressed = m_pressedRow;
    m_pressedRow.reset();
    if (pressed)
        if (UITableViewCell *cell = cellForRowAtIndexPath(*pressed))
            cell->setHighlighted(false);
    if (dragged || m_swiped || !pressed)
        return;
    // A tap counts only if it ends on the row where it began.
    const auto released = indexPathForRowAtPoint(event->position() + contentOffset());
    if (!released || !(*released == *pressed))
        return;
    const bool confirming = std::any_of(m_visible.cbegin(), m_visible.cend(),
                                        [](UITableViewCell *c) { return c->showsDeleteConfirmation(); });
    if (confirming) { // a tap anywhere else takes the Delete button away
        hideDeleteConfirmations();
        return;
    }
    // The control at the left edge offers Delete instead of deleting. For a row that cannot be
    // deleted offerDelete does nothing, and the tap does not select it either.
    if (m_editing && event->position().x() < UITableViewCell::kEditControlWidth) {
        offerDelete(*pressed);
        return;
    }
    tapRow(*pressed);
}

// The height starts at zero; layoutVisibleRows gives the strip its real frame.
UITableViewIndex::UITableViewIndex(UITableView *table)
    : UIView(QRectF(0, 0, kWidth, 0))
    , m_table(table)
{
    table->addSubview(this);
}

// A widest title of 20.3 gives 21 plus 4, so 25, while one of 8 gives 12 and the strip stays at
// 16. The table lays out after this, as the cell width depends on the result.
void UITableViewIndex::setTitles(const QStringList &titles)
{
    m_titles = titles;
    const QFontMetricsF metrics(UIFont::boldSystemFontOfSize(11));
    m_width = kWidth;
    for (const QString &title : titles)
        m_width = qMax(m_width, std::ceil(metrics.horizontalAdvance(title)) + 4);
    update();
}

// Titles are centred as a block with lines of at most 16, squeezed when they do not fit. In a
// height of 480, 27 titles keep 16 and start at 24; 40 titles get 11.8 each and start at 4. With
// no titles qMax prevents a division by zero.
QRectF UITableViewIndex::rectForTitle(int index) const
{
    const double lineHeight = qMin(16.0, (frame().height() - 8) / qMax(1, int(m_titles.size())));
    const double top = (frame().height() - lineHeight * m_titles.size()) / 2;
    return QRectF(0, top + index * lineHeight, frame().width(), lineHeight);
}

int UITableViewIndex::titleAt(double y) const
{
    for (int i = 0; i < m_titles.size(); ++i)
        if (rectForTitle(i).top() <= y && y < rectForTitle(i).bottom())
            return i;
    return -1;
}

void UITableViewIndex::mousePressEvent(QMouseEvent *event)
{
    m_table->jumpToSectionIndexTitle(titleAt(event->position().y()));
}

// Dragging along the strip moves the table from section to section; outside the titles it stays
// where it was.
void UITableViewIndex::mouseMoveEvent(QMouseEvent *event)
{
    m_table->jumpToSectionIndexTitle(titleAt(event->position().y()));
}

void UITableViewIndex::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color);
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRectF box = rectForTitle(i);
        // The letters shrink with squeezed lines: a line of 16 keeps size 11, one of 11.8 gets
        // 10.8.
        painter.setFont(UIFont::boldSystemFontOfSize(qMin(11.0, box.height() - 1)));
        painter.drawText(box, Qt::AlignCenter, m_titles.at(i));
    }
}
