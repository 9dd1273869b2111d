/*
 * Drives a table view with simulated taps, drags and wheel turns, and checks which cells exist,
 * what is selected and where the list stands. Two fixtures serve the tests: a channel list with
 * sections and an index inside a navigation controller, and a plain list that empties and refills
 * the cells it hands out. The table asks its data source for counts and cells and reports taps to
 * its delegate, so the tests can compare the delegate's records with the table's own state. A
 * removed row must leave the data before the table is told.
 */
#include "CoreViewController.h"
#include "Log.h"
#include "MenuNavigationController.h"
#include "PullToRefreshControl.h"
#include "TestSupport.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UISearchBar.h"
#include "UITableView.h"
#include "UIWindow.h"
#include "Device.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// A channel list with sections of Chinese names and an index, the shape of the list screens.
class ChannelTable : public UITableViewDataSource, public UITableViewDelegate
{
public:
    // The sections hold 6, 7, 4 and 3 rows, 20 in all; tests below count on these numbers and on
    // the order of the names.
    QList<QPair<QString, QStringList>> sections = {
        {"央视", {"CCTV-1 综合", "CCTV-2 财经", "CCTV-3 综艺", "CCTV-4 中文国际", "CCTV-5 体育", "CCTV-6 电影"}},
        {"卫视", {"北京卫视", "东方卫视", "湖南卫视", "浙江卫视", "江苏卫视", "广东卫视", "深圳卫视"}},
        {"地方", {"上海新闻综合", "广州综合", "杭州综合", "南京新闻"}},
        {"其他", {"凤凰中文", "凤凰资讯", "星空卫视"}},
    };
    QList<NSIndexPath> selected;
    // Counts cells built with new, not cells handed out, which is what shows whether scrolling
    // reuses them.
    int cellsMade = 0;

    int numberOfSectionsInTableView(UITableView *) override { return int(sections.size()); }
    int numberOfRowsInSection(UITableView *, int s) override { return int(sections.at(s).second.size()); }
    QString titleForHeaderInSection(UITableView *, int s) override { return sections.at(s).first; }
    QStringList sectionIndexTitlesForTableView(UITableView *) override
    {
        QStringList titles;
        for (const auto &s : sections) // a Chinese name by its first character, a Latin one whole
            titles << (s.first.at(0).unicode() < 128 ? s.first : s.first.left(1));
        return titles;
    }
    UITableViewCell *cellForRowAtIndexPath(UITableView *table, const NSIndexPath &ip) override
    {
        UITableViewCell *cell = table->dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            ++cellsMade;
            cell = new UITableViewCell(UITableViewCell::Style::Subtitle, "Cell");
            cell->imageView()->setImage(UIImage::imageNamed("defaulttvlogo.png"));
            auto *fav = new UIButton(QRectF(0, 0, 30, 30));
            fav->setImage(UIImage::imageNamed("addtofavoriteicon.png"));
            cell->setAccessoryView(fav);
        }
        // Set for new and reused cells alike, since a reused one still carries the text of its
        // former row.
        cell->textLabel()->setText(sections.at(ip.section).second.at(ip.row));
        cell->detailTextLabel()->setText(QStringLiteral("正在播出：新闻联播 19:00"));
        return cell;
    }
    bool canEditRowAtIndexPath(UITableView *, const NSIndexPath &) override { return true; }
    void commitEditingStyle(UITableView *table, UITableViewCellEditingStyle, const NSIndexPath &ip) override
    {
        // The row leaves the data first: the table checks the data source's new count against the
        // rows removed, and a mismatch ends in a log line and a full reload.
        sections[ip.section].second.removeAt(ip.row);
        table->deleteRowsAtIndexPaths({ip}, UITableViewRowAnimation::Fade);
    }
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 60; }
    void didSelectRowAtIndexPath(UITableView *, const NSIndexPath &ip) override { selected << ip; }
};

// Places a 44-point search bar at y 64 and the table from 64 + 44 = 108 down to the bottom. The
// masks let both follow the view's width, and the table its height too. The table reaches the data
// member through plain pointers, which are set before reloadData() so that it has a source to ask.
class ChannelScreen : public CoreViewController
{
public:
    explicit ChannelScreen(const QRectF &frame)
        : CoreViewController(frame)
    {
        setTitle(QStringLiteral("全部频道"));
        search = new UISearchBar(QRectF(0, 64, frame.width(), 44));
        search->setPlaceholder(QStringLiteral("搜索频道"));
        search->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        view()->addSubview(search);
        table = new UITableView(QRectF(0, 108, frame.width(), frame.height() - 108));
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        table->setDataSource(&data);
        table->setDelegate(&data);
        table->setSectionIndexColor(UIColorRGB(178, 0, 16));
        view()->addSubview(table);
        table->reloadData();
        auto *menu = new UIButton(QRectF(0, 15, 20, 20));
        menu->setBackgroundImage(UIImage::imageNamed("sidebar_icon.png"));
        navigationItem().setLeftBarButtonItem(UIBarButtonItem::withCustomView(menu));
        navigationItem().setRightBarButtonItem(UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Edit));
    }
    ChannelTable data;
    UITableView *table;
    UISearchBar *search;
};

// A window showing a ChannelScreen in a navigation controller, for one idiom. The idiom is
// process-wide: it is set before the window and screen are made, so that they are built under it,
// and the destructor puts the phone back for whichever test comes next.
struct Screen
{
    explicit Screen(Device::Idiom idiom = Device::Idiom::Phone)
    {
        Device::setIdiom(idiom);
        window = std::make_unique<UIWindow>();
        screen = std::make_shared<ChannelScreen>(window->bounds());
        nav = std::make_shared<MenuNavigationController>(screen);
        nav->navigationBar()->setBarTintColor(UIColorRGB(178, 0, 16));
        nav->navigationBar()->setTintColor(Qt::white);
        nav->navigationBar()->setTitleColor(Qt::white);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    ~Screen() { Device::setIdiom(Device::Idiom::Phone); }
    UITableView *table() const { return screen->table; }
    std::unique_ptr<UIWindow> window;
    std::shared_ptr<ChannelScreen> screen;
    std::shared_ptr<MenuNavigationController> nav;
};

// The result is measured from the top left of the visible area; it equals the position in the
// content while the offset is zero.
QPointF rowCenter(UITableView *table, NSIndexPath ip)
{
    return table->rectForRowAtIndexPath(ip).center() - table->contentOffset();
}

// A list like the tablet's settings: every cell it hands out has its content view cleared (the
// cell's own labels deleted too) and a centred label of the list's own put in.
class ClearingList : public UITableViewDataSource, public UITableViewDelegate
{
public:
    QList<int> tapped;

    int numberOfRowsInSection(UITableView *, int) override { return 30; }
    UITableViewCell *cellForRowAtIndexPath(UITableView *table, const NSIndexPath &ip) override
    {
        UITableViewCell *cell = table->dequeueReusableCellWithIdentifier("Cell");
        if (!cell)
            cell = new UITableViewCell(UITableViewCell::Style::Subtitle, "Cell");
        // The old views leave the cell at once but are destroyed later, when deferred deletes run.
        // The cell's own labels are among them, so table and cell code must not count on those
        // labels afterwards.
        for (UIView *old : cell->contentView()->subviews()) {
            old->removeFromSuperview();
            old->deleteLater();
        }
        auto *label = new UILabel(QRectF(0, 5, 200, 40));
        label->setTextAlignment(NSTextAlignment::Center);
        label->setText(QStringLiteral("设置 %1").arg(ip.row));
        cell->contentView()->addSubview(label);
        cell->setAccessoryType(UITableViewCell::Accessory::DisclosureIndicator);
        return cell;
    }
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 50; }
    void didSelectRowAtIndexPath(UITableView *table, const NSIndexPath &ip) override
    {
        table->deselectRowAtIndexPath(ip, true);
        tapped << ip.row;
    }
};

// Makes the table the whole view of a screen. The default initialisers run in declaration order
// before the constructor's body, and both screen and table read window.bounds(), so window has to
// stay the first member. The struct does not delete the table itself; setView() hands it to the
// screen.
struct ListWindow
{
    explicit ListWindow(ClearingList &list)
    {
        screen->setView(table);
        table->setDataSource(&list);
        table->setDelegate(&list);
        table->reloadData();
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
    }
    UIWindow window;
    std::shared_ptr<CoreViewController> screen = std::make_shared<CoreViewController>(window.bounds());
    UITableView *table = new UITableView(window.bounds());
};

// What the event loop would do to the views handed to deleteLater().
void runDeferredDeletes()
{
    // The tests do not go back to an event loop between steps, so pending deletes are sent by
    // hand; a null receiver means those of every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The row under a point of the visible area (not of the content).
std::optional<NSIndexPath> rowAtVisiblePoint(UITableView *table, const QPointF &point)
{
    return table->indexPathForRowAtPoint(table->contentOffset() + point);
}

} // namespace

TEST(UITableView, RowsWhoseOwnLabelsTheirListDeletedStillTapAndScroll)
{
    ClearingList list;
    ListWindow w(list);
    UITableView *table = w.table;
    runDeferredDeletes();
    QList<int> expected;
    const QPointF topRow(100, 25);
    // Starts from an offset the table does not have, so the first round runs. Each round taps the
    // top row, notes which row that was and turns the wheel; the loop ends when a turn moves
    // nothing, at the end of the 30 x 50 = 1500 points of rows.
    for (QPointF before(-1, -1); table->contentOffset() != before;) {
        const auto row = rowAtVisiblePoint(table, topRow);
        ASSERT_TRUE(row);
        UIDriver::tap(table, table->contentOffset() + topRow);
        expected << row->row;
        runDeferredDeletes();
        before = table->contentOffset();
        UIDriver::wheel(table, table->contentOffset() + QPointF(100, 100));
        runDeferredDeletes();
    }
    EXPECT_EQ(list.tapped, expected);
    // Guards against a loop that ended early because the wheel did not scroll, which would let the
    // comparison above pass with a single row.
    EXPECT_GT(expected.size(), 5);
    const UITableViewCell *last = table->cellForRowAtIndexPath({0, 29});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->findChildren<UILabel *>().value(0)->text(), QStringLiteral("设置 29"));
}

TEST(UITableView, ACellDeletedUnderItsTableIsMadeAgain)
{
    ClearingList list;
    ListWindow w(list);
    UITableView *table = w.table;
    // Deleted without telling the table, which must forget the pointer and answer null instead of
    // handing out a dangling one.
    delete table->cellForRowAtIndexPath({0, 1});
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), nullptr);
    UIDriver::wheel(table, QPointF(100, 100));
    // The first turn scrolls on and this one, with 120, scrolls back; laying out the rows again
    // makes the missing cell, which must then take taps.
    UIDriver::wheel(table, table->contentOffset() + QPointF(100, 100), 120);
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 1}));
    UIDriver::tap(table, table->rectForRowAtIndexPath({0, 1}).center());
    EXPECT_EQ(list.tapped, QList<int>{1});
}

TEST(UITableView, PullToRefreshGoesQuietlyWithItsTable)
{
    ClearingList list;
    ListWindow w(list);
    int refreshes = 0;
    auto *pull = new PullToRefreshControl(w.table, [&] { ++refreshes; });
    // Pulls down three times the control's height, enough to start one refresh. Nothing ends that
    // refresh, so the table is deleted while it is still running.
    UIDriver::drag(w.table, QPointF(100, 100), QPointF(100, 100 + 3 * PullToRefreshControl::kHeight));
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(pull->isRefreshing());
    // The table goes first; the control, one of its subviews, goes after the table's own
    // destructor has run and must not reach back into it.
    delete w.table;
    // The table was the screen's view, so the screen must notice the loss and count as not loaded.
    EXPECT_FALSE(w.screen->isViewLoaded());
}

TEST(UITableView, TheIndexStandsInsideWhatShowsOfATableWiderThanItsPane)
{
    // The tablet's list is 325 points wide in a 320-point pane, straight in it or in a screen of
    // its own width; its last index title is long.
    for (const bool inScreenOfItsWidth : {false, true}) {
        SCOPED_TRACE(inScreenOfItsWidth ? "in a screen of its width" : "straight in the pane");
        Screen s(Device::Idiom::Tablet);
        UITableView *table = s.table();
        auto *pane = new UIView(QRectF(0, 108, 320, 500));
        pane->setClipsToBounds(true);
        // Clips at 320, so the table's last 5 points are cut off and an index standing at the
        // table's own right edge would lose part of itself.
        s.screen->view()->addSubview(pane);
        table->setFrame(QRectF(0, 0, 325, 500));
        if (inScreenOfItsWidth) {
            auto *list = new UIView(QRectF(0, 0, 325, 500));
            pane->addSubview(list);
            list->addSubview(table);
        } else {
            pane->addSubview(table);
        }
        // Becomes section 4, the fifth. Its Latin title is kept whole by
        // sectionIndexTitlesForTableView, where a Chinese one is cut to a single character.
        s.screen->data.sections.append(qMakePair(QStringLiteral("My channels"), QStringList{"凤凰卫视"}));
        table->reloadData();
        UITableViewIndex *index = table->sectionIndexView();
        ASSERT_TRUE(index);
        EXPECT_EQ(index->titles().last(), "My channels");
        // The index's right edge is mapped into the pane, where it may be at most 320; the rows in
        // turn must end before the index begins.
        EXPECT_LE(index->mapTo(pane, QPoint(index->width(), 0)).x(), pane->frame().width());
        EXPECT_LE(table->rectForRowAtIndexPath({0, 0}).right(), index->frame().left());
        // A tap on the long title where it shows jumps to its section.
        const QRectF last = index->rectForTitle(int(index->titles().size()) - 1);
        // Taps 4 points inside the index's right edge, at the height of the last title. The last
        // section may be too short to reach the top, so the expected offset is clamped.
        UIDriver::tap(index, QPointF(index->frame().width() - 4, last.center().y()));
        EXPECT_EQ(table->contentOffset(), table->clampedOffset(QPointF(0, table->rectForSection(4).top())));
    }
}

TEST(UITableView, TappingARowSelectsItOnlyVisibleRowsHaveCells)
{
    Screen s;
    UITableView *table = s.table();
    EXPECT_EQ(table->numberOfSections(), 4);
    EXPECT_EQ(table->numberOfRowsInSection(1), 7);
    const int madeAtStart = s.screen->data.cellsMade;
    EXPECT_LT(madeAtStart, 20); // not every row
    // Nothing has been reused yet at the start, so the cells made equal the cells visible.
    EXPECT_EQ(table->visibleCells().size(), madeAtStart);

    UIDriver::tap(table, rowCenter(table, {0, 2}));
    EXPECT_EQ(s.screen->data.selected, QList<NSIndexPath>{NSIndexPath({0, 2})});
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath({0, 2}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());

    // Scrolling through the whole list reuses the cells instead of making new ones.
    for (int i = 0; i < 20; ++i)
        table->setContentOffset(table->clampedOffset(table->contentOffset() + QPointF(0, 60)));
    // The 20 steps of 60 add up to 1200, the height of the 20 rows, with clamping at the end. Two
    // spare cells are allowed, since a scrolled view can cut one row at the top and another at the
    // bottom.
    EXPECT_LE(s.screen->data.cellsMade, madeAtStart + 2);
    EXPECT_EQ(table->cellForRowAtIndexPath({3, 2})->textLabel()->text(), "星空卫视");
}

TEST(UITableView, IndexTitleJumpsToItsSectionAndHeadersStayPinned)
{
    Screen s;
    UITableView *table = s.table();
    ASSERT_TRUE(table->sectionIndexView());
    EXPECT_EQ(table->sectionIndexTitles(), (QStringList{"央", "卫", "地", "其"}));
    const QRectF title = table->sectionIndexView()->rectForTitle(1);
    UIDriver::tap(table->sectionIndexView(), title.center());
    EXPECT_EQ(table->contentOffset().y(), table->rectForSection(1).top());
    ASSERT_TRUE(table->headerViewForSection(1));
    EXPECT_EQ(static_cast<UILabel *>(table->headerViewForSection(1))->text().trimmed(), "卫视");
    // Half way through the section its header is still at the top of the visible area.
    table->setContentOffset(QPointF(0, table->rectForSection(1).top() + 90));
    // 90 points are one and a half rows into a section whose rows take 7 x 60 = 420, so the header
    // must have left its natural place and moved with the offset.
    EXPECT_EQ(table->headerViewForSection(1)->frame().top(), table->contentOffset().y());
    // The last title asks for more than the list can scroll: it stops at the end.
    UIDriver::tap(table->sectionIndexView(), table->sectionIndexView()->rectForTitle(3).center());
    EXPECT_EQ(table->contentOffset(), table->clampedOffset(QPointF(0, table->rectForSection(3).top())));

    table->selectRowAtIndexPath({1, 3}, false, UITableViewScrollPosition::Top);
    EXPECT_EQ(table->contentOffset().y(), table->rectForRowAtIndexPath({1, 3}).top());
    EXPECT_FALSE(s.screen->data.selected.contains(NSIndexPath({1, 3}))); // no delegate call for code
}

TEST(UITableView, SwipeOffersDeleteAndCommitRemovesTheRow)
{
    Screen s;
    UITableView *table = s.table();
    UIDriver::drag(table, rowCenter(table, {0, 1}), rowCenter(table, {0, 1}) - QPointF(120, 0));
    UITableViewCell *cell = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell->showsDeleteConfirmation());
    EXPECT_TRUE(s.screen->data.selected.isEmpty());
    // Tapping elsewhere takes the button away; swiping again and pressing it deletes.
    UIDriver::tap(table, rowCenter(table, {0, 3}));
    // The tap on row 3 is used up by closing the button, so the selection stays empty.
    EXPECT_FALSE(cell->showsDeleteConfirmation());
    EXPECT_TRUE(s.screen->data.selected.isEmpty());
    UIDriver::drag(table, rowCenter(table, {0, 1}), rowCenter(table, {0, 1}) - QPointF(120, 0));
    // The cell can have other buttons among its children, such as the accessory, so the right one
    // is picked by being shown and titled "Delete".
    QList<UIButton *> buttons = table->cellForRowAtIndexPath({0, 1})->findChildren<UIButton *>(QString(), Qt::FindDirectChildrenOnly);
    UIButton *deleteButton = nullptr;
    for (UIButton *b : buttons)
        if (!b->isHidden() && b->currentTitle() == "Delete")
            deleteButton = b;
    ASSERT_TRUE(deleteButton);
    UIDriver::tap(deleteButton);
    // The press goes through commitEditingStyle: the data loses row 1, then the table does. Six
    // rows become five, and CCTV-3 moves up from row 2 to row 1.
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "CCTV-3 综艺");
}

TEST(UITableView, EditModeMinusOffersDeleteAndBadCountsReload)
{
    Screen s;
    UITableView *table = s.table();
    // The row just chosen gives up its selection, whose shade would hide its delete control.
    UIDriver::tap(table, rowCenter(table, {0, 1}));
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    table->setEditing(true);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isEditing());
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isEditing());
    // 15 points from the left edge lies on the minus control that edit mode adds to the row.
    UIDriver::tap(table, QPointF(15, rowCenter(table, {0, 0}).y()));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->showsDeleteConfirmation());
    table->setEditing(false);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isEditing());

    // A data source that forgot to drop the row: a log line and a full reload, no crash.
    QStringList lines;
    Log::setSink([&](const QString &line) { lines << line; });
    // The data is left untouched: one row fewer would be 6 - 1 = 5, but the source still answers
    // 6, and the count read after the reload is the source's.
    table->deleteRowsAtIndexPaths({{0, 0}}, UITableViewRowAnimation::Fade);
    Log::setSink({});
    EXPECT_EQ(lines.size(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 6);
}

TEST(UITableView, ScreenshotsOfTheChannelListInBothIdioms)
{
    const QString dir = QStringLiteral(LIVETV_TEST_BUILD_DIR) + "/screenshots";
    QDir().mkpath(dir);
    for (auto [idiom, name] : {std::pair{Device::Idiom::Phone, "channel-list-phone.png"},
                               std::pair{Device::Idiom::Tablet, "channel-list-tablet.png"}}) {
        Screen s(idiom);
        s.table()->selectRowAtIndexPath({0, 1}, false, UITableViewScrollPosition::None);
        // The image is in device pixels, so its size is divided by the pixel ratio before it is
        // compared with the window.
        const QImage shot = s.window->grab().toImage();
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), s.window->size());
        ASSERT_TRUE(shot.save(dir + "/" + name));
        // The navigation bar carries its tint, the list is white under it.
        const QColor bar = shot.pixelColor(shot.width() / 2, 5);
        // The bar tint is (178, 0, 16). The limits 170 and 30 allow small shifts in drawing yet
        // rule out a white bar, whose green would be 255.
        EXPECT_GT(bar.red(), 170);
        EXPECT_LT(bar.green(), 30);
    }
}
