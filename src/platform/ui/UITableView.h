#pragma once

#include "UIScrollView.h"
#include "UITableViewCell.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

class UITableView;
class UITableViewIndex;

enum class UITableViewCellEditingStyle { None, Delete, Insert };
enum class UITableViewScrollPosition { None, Top, Middle, Bottom };
enum class UITableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };

class UITableViewDataSource
{
public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(UITableView *) { return 1; }
    virtual int numberOfRowsInSection(UITableView *tableView, int section) = 0;
    virtual UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) = 0;
    virtual QString titleForHeaderInSection(UITableView *, int) { return {}; }
    virtual QStringList sectionIndexTitlesForTableView(UITableView *) { return {}; }
    virtual int sectionForSectionIndexTitle(UITableView *, const QString &, int index) { return index; }
    // Rows are not editable unless the data source says so; commit does the deletion.
    virtual bool canEditRowAtIndexPath(UITableView *, const NSIndexPath &) { return false; }
    virtual void commitEditingStyle(UITableView *, UITableViewCellEditingStyle, const NSIndexPath &) {}
};

// Heights answer a negative number to mean "not answered": the table's own value applies.
class UITableViewDelegate : public UIScrollViewDelegate
{
public:
    virtual double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) { return -1; }
    virtual double heightForHeaderInSection(UITableView *, int) { return -1; }
    virtual double heightForFooterInSection(UITableView *, int) { return -1; }
    // The table owns the returned view until the section scrolls away or the table reloads.
    virtual UIView *viewForHeaderInSection(UITableView *, int) { return nullptr; }
    virtual UIView *viewForFooterInSection(UITableView *, int) { return nullptr; }
    virtual void willDisplayCell(UITableView *, UITableViewCell *, const NSIndexPath &) {}
    virtual void didSelectRowAtIndexPath(UITableView *, const NSIndexPath &) {}
    virtual void didDeselectRowAtIndexPath(UITableView *, const NSIndexPath &) {}
    virtual UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView *, const NSIndexPath &)
    {
        return UITableViewCellEditingStyle::Delete;
    }
    virtual QString titleForDeleteConfirmationButton(UITableView *, const NSIndexPath &);
};

// Rows in sections, built on demand from the data source: only visible rows have cells, and
// cells that scroll away wait by reuse identifier for dequeueReusableCell. Tapping a row
// selects it; a leftward swipe (or edit mode's red minus) offers Delete, which commits through
// the data source. Plain tables keep the current section's header pinned at the top; the
// section index on the right jumps to the section of a title.
class UITableView : public UIScrollView
{
    Q_OBJECT
public:
    enum class Style { Plain, Grouped };
    enum class SeparatorStyle { None, SingleLine };

    explicit UITableView(const QRectF &frame = QRectF(), Style style = Style::Plain);
    ~UITableView() override;

    Style style() const { return m_style; }
    void setDataSource(UITableViewDataSource *dataSource) { m_dataSource = dataSource; }
    void setDelegate(UITableViewDelegate *delegate);
    UITableViewDataSource *dataSource() const { return m_dataSource; }
    UITableViewDelegate *delegate() const { return m_delegate; }

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; relayout(); }
    void setSectionHeaderHeight(double height) { m_sectionHeaderHeight = height; relayout(); }
    void setSectionFooterHeight(double height) { m_sectionFooterHeight = height; relayout(); }
    SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style) { m_separatorStyle = style; relayout(); }
    void setSeparatorColor(const QColor &color) { m_separatorColor = color; relayout(); }
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }
    void setSectionIndexColor(const QColor &color);
    void setSectionIndexBackgroundColor(const QColor &color);
    void setTableHeaderView(UIView *view);
    UIView *tableHeaderView() const { return m_tableHeaderView.data(); }
    void setTableFooterView(UIView *view);

    void reloadData();
    void reloadRowsAtIndexPaths(const QList<NSIndexPath> &, UITableViewRowAnimation) { reloadData(); }
    void reloadSections(const QList<int> &, UITableViewRowAnimation) { reloadData(); }
    void beginUpdates() {}
    void endUpdates() { reloadData(); }
    // The data source has already dropped the rows; the table checks the new counts and fades
    // the rows out.
    void deleteRowsAtIndexPaths(const QList<NSIndexPath> &indexPaths, UITableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const QList<NSIndexPath> &, UITableViewRowAnimation) { reloadData(); }

    UITableViewCell *dequeueReusableCellWithIdentifier(const QString &identifier);
    UITableViewCell *cellForRowAtIndexPath(const NSIndexPath &indexPath) const;
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell *cell) const;
    std::optional<NSIndexPath> indexPathForRowAtPoint(const QPointF &point) const;
    QList<UITableViewCell *> visibleCells() const;
    QList<NSIndexPath> indexPathsForVisibleRows() const;
    UIView *headerViewForSection(int section) const { return m_headers.value(section); }

    int numberOfSections() const { return int(m_sections.size()); }
    int numberOfRowsInSection(int section) const;
    QRectF rectForRowAtIndexPath(const NSIndexPath &indexPath) const;
    QRectF rectForSection(int section) const;
    QRectF rectForHeaderInSection(int section) const;

    std::optional<NSIndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath(const NSIndexPath &indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPath &indexPath, bool animated);
    void scrollToRowAtIndexPath(const NSIndexPath &indexPath, UITableViewScrollPosition position, bool animated);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    QStringList sectionIndexTitles() const { return m_indexTitles; }
    UITableViewIndex *sectionIndexView() const { return m_index.data(); }
    // What a tap on the index title at `index` does.
    void jumpToSectionIndexTitle(int index);

    void layoutSubviews() override;

protected:
    void didScroll() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct SectionLayout
    {
        double top = 0;
        double header = 0;
        double footer = 0;
        std::vector<double> rowTops; // relative to the table's content
        std::vector<double> rowHeights;
        double bottom = 0;
    };
    void relayout();
    void computeLayout();
    void layoutVisibleRows();
    void layoutHeaders();
    void recycle(UITableViewCell *cell);
    void forgetCell(const UITableViewCell *gone);
    void dropAllCells();
    double cellWidth() const;
    double visibleRight() const;
    void tapRow(const NSIndexPath &indexPath);
    void offerDelete(const NSIndexPath &indexPath);
    void hideDeleteConfirmations();
    bool canDelete(const NSIndexPath &indexPath);
    void commitDelete(const NSIndexPath &indexPath);

    Style m_style;
    UITableViewDataSource *m_dataSource = nullptr;
    UITableViewDelegate *m_delegate = nullptr;
    double m_rowHeight = 44;
    double m_sectionHeaderHeight = -1;
    double m_sectionFooterHeight = -1;
    SeparatorStyle m_separatorStyle = SeparatorStyle::SingleLine;
    QColor m_separatorColor;
    bool m_allowsSelection = true;
    bool m_allowsSelectionDuringEditing = false;
    bool m_editing = false;
    bool m_loaded = false;
    std::vector<SectionLayout> m_sections;
    double m_headerViewHeight = 0;
    QPointer<UIView> m_tableHeaderView;
    QPointer<UIView> m_tableFooterView;
    // The cells are the table's subviews, yet others may delete them: each leaves these lists
    // as it goes (forgetCell).
    QMap<NSIndexPath, UITableViewCell *> m_visible;
    QMultiHash<QString, UITableViewCell *> m_reusePool;
    QMap<int, UIView *> m_headers;
    std::optional<NSIndexPath> m_selected;
    QStringList m_indexTitles;
    QPointer<UITableViewIndex> m_index;
    // Touch tracking.
    std::optional<NSIndexPath> m_pressedRow;
    bool m_swiped = false;
};

// The column of section index titles at the right edge of a table.
class UITableViewIndex : public UIView
{
    Q_OBJECT
public:
    explicit UITableViewIndex(UITableView *table);
    void setTitles(const QStringList &titles);
    QStringList titles() const { return m_titles; }
    // Wide enough for the widest title, and never narrower than kWidth.
    double indexWidth() const { return m_width; }
    void setTextColor(const QColor &color) { m_color = color; update(); }
    // The rectangle of title `index` in the index's own coordinates.
    QRectF rectForTitle(int index) const;
    static constexpr double kWidth = 16;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int titleAt(double y) const;
    UITableView *m_table;
    QStringList m_titles;
    double m_width = kWidth;
    QColor m_color = UIColorRGB(0, 122, 255);
};
