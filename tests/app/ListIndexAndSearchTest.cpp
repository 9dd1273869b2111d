// The channel lists of both forms on a long channel list, driven through the X server: a tap on
// a title of the section index shows that section from its header on, right below whatever
// bar lies over the list, and a new search shows its results from the first, wherever the
// list had been scrolled to. Checked on the X server's image of the window.
#include "ChannelRowCell.h"
#include "ChannelSections.h"
#include "LaunchedProgram.h"
#include "ListsOnScreenTest.h"
#include "LiveViewController.h"
#include "LiveViewController_iphone.h"
#include "LiveViewController_search_iphone.h"
#include "LoopbackHttpServer.h"
#include "MasterViewController.h"
#include "PhoneAppFixture.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "TabletAppFixture.h"
#include "UISearchBar.h"
#include "UITableView.h"
#include "XInput.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using ListsOnScreen::longList;
using ListsOnScreen::showsAsDrawn;

bool listed(UITableView *table)
{
    return table->isVisible() && table->numberOfSections() > 1 && table->cellForRowAtIndexPath({0, 0});
}

// The top of what the table shows, in its window: below the bar that lies over it, if any.
int visibleTop(UITableView *table)
{
    return table->mapTo(table->window(), QPoint()).y() + qRound(table->contentInset().top);
}

// Each title of the table's index, tapped, shows its section's header at the top of the table
// and the section's first channel whole below it.
void expectEveryIndexTitleShowsItsSection(UITableView *table, const ChannelSections &sections, const QString &shot)
{
    UITableViewIndex *index = table->sectionIndexView();
    ASSERT_NE(index, nullptr);
    const QStringList titles = table->sectionIndexTitles();
    ASSERT_GE(titles.size(), 3);
    for (int i = titles.size() - 1; i >= 0; --i) { // from the end, so each tap moves the list
        SCOPED_TRACE(titles[i].toStdString());
        const int section = sections.sectionForIndexTitle(titles[i], i);
        ASSERT_TRUE(XInput::click(index->mapToGlobal(index->rectForTitle(i).center().toPoint())));
        const auto shown = [&] {
            UIView *header = table->headerViewForSection(section);
            UITableViewCell *first = table->cellForRowAtIndexPath({section, 0});
            return header && first && header->mapTo(table->window(), QPoint()).y() == visibleTop(table)
                && first->mapTo(table->window(), QPoint()).y() == visibleTop(table) + header->height() && showsAsDrawn(header)
                && showsAsDrawn(first);
        };
        EXPECT_TRUE(TestSupport::waitUntil(shown, 5000)) << "offset " << table->contentOffset().y() << ", inset " << table->contentInset().top;
        if (i == 1)
            ScreenShot::save(table->window(), shot);
    }
}

// Types the text into the search field through the X server, one key at a time.
void searchFor(UISearchBar *bar, const QString &text)
{
    ASSERT_TRUE(XInput::click(bar->lineEdit()));
    for (const QChar key : text)
        ASSERT_TRUE(LaunchedProgram::pressKeys(bar->window(), QString(key)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bar->text() == text; }, 5000));
}

// The first match of the search ("Ch5") shows first, right below the top of the table.
void expectResultsFromTheFirst(UITableView *table)
{
    const auto firstShown = [&] {
        auto *first = dynamic_cast<ChannelRowCell *>(table->cellForRowAtIndexPath({0, 0}));
        UIView *header = table->headerViewForSection(0);
        return first && header && first->nameLabel()->text() == "Ch5" && header->mapTo(table->window(), QPoint()).y() == visibleTop(table)
            && showsAsDrawn(header) && showsAsDrawn(first);
    };
    EXPECT_TRUE(TestSupport::waitUntil(firstShown, 5000)) << "offset " << table->contentOffset().y();
}

class PhoneListsTest : public PhoneAppFixture
{
protected:
    void SetUp() override
    {
        PhoneAppFixture::SetUp();
        mirror.route("GET", "/list.xml", {.body = longList(mirror.url(""), 6, 12)});
    }
};

TEST_F(PhoneListsTest, EveryIndexTitleShowsItsSectionFromItsHeaderInBothLists)
{
    launchPastTheDisclaimer();
    for (const Row row : {Row::Search, Row::AllChannels}) {
        SCOPED_TRACE(SideMenuViewController::titleKey(row).toStdString());
        choose(row);
        auto *list = dynamic_cast<ChannelListScreen_iphone *>(centerScreen());
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return listed(list->mainTableView()); }));
        expectEveryIndexTitleShowsItsSection(list->mainTableView(), list->sections(),
                                             QString("phone-index-tap-%1").arg(row == Row::Search ? "search" : "all-channels"));
    }
}

TEST_F(PhoneListsTest, ASearchShowsItsResultsFromTheFirst)
{
    mirror.route("GET", "/list.xml", {.body = longList(mirror.url(""), 40, 100)});
    launchPastTheDisclaimer();
    choose(Row::Search);
    auto *search = dynamic_cast<LiveViewController_search_iphone *>(centerScreen());
    ASSERT_NE(search, nullptr);
    UITableView *table = search->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listed(table); }));
    table->setContentOffset(QPointF(0, 100000 - table->contentInset().top)); // scrolled far down
    searchFor(search->searchBar(), "ch5");
    expectResultsFromTheFirst(table);
    ScreenShot::save(table->window(), "phone-search-long-list");
}

class TabletListsTest : public TabletAppFixture
{
protected:
    void SetUp() override
    {
        TabletAppFixture::SetUp();
        mirror.route("GET", "/list.xml", {.body = longList(mirror.url(""), 6, 12)});
        for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
            Settings::set(name, mirror.url("/list.xml"));
    }
    void TearDown() override
    {
        AppTestSupport::forgetChannelList();
        TabletAppFixture::TearDown();
    }
    void launchInLandscape()
    {
        launch();
        ASSERT_TRUE(application.window()->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    }
    UITableView *channels() const { return master->liveViewController()->mainTableView(); }

    LoopbackHttpServer mirror;
};

TEST_F(TabletListsTest, EveryIndexTitleShowsItsSectionFromItsHeader)
{
    launchInLandscape();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listed(channels()); }, 10000));
    expectEveryIndexTitleShowsItsSection(channels(), master->liveViewController()->sections(), "tablet-index-tap");
}

TEST_F(TabletListsTest, ASearchShowsItsResultsFromTheFirst)
{
    mirror.route("GET", "/list.xml", {.body = longList(mirror.url(""), 40, 100)});
    launchInLandscape();
    UITableView *table = channels();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listed(table); }, 10000));
    table->setContentOffset(QPointF(0, 100000)); // scrolled far down
    searchFor(master->liveViewController()->searchBar(), "ch5");
    expectResultsFromTheFirst(table);
    ScreenShot::save(table->window(), "tablet-search-long-list");
}

} // namespace
