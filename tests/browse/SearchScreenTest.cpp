// The phone search screen: filtering as the user types, cancelling, a new channel list, and
// deleting the user's channels from a filtered list.
#include "BrowseFixtures.h"
#include "ChannelStore.h"
#include "FilePathHelper.h"
#include "LiveViewController_search_iphone.h"
#include "MenuNavigationController.h"
#include "NotificationCenter.h"
#include "QtPrinting.h"
#include "TestSupport.h"
#include "UIDriver.h"
#include "UIWindow.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace BrowseFixtures;

namespace {

// Builds the same list for each test: the user's three channels in section 0, then two groups of
// two, so an unfiltered table counts {3, 2, 2}. The expectations below are read against that
// starting point.
class SearchScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setGroups({{"央视", {channel("CCTV-1 综合"), channel("CCTV-13 新闻")}},
                   {"卫视", {channel("东方卫视"), channel("Hunan TV")}}});
        for (const QString &name : {"gamma", "beta news", "alpha"})
            CustomChDataHelper::getInstance().AddChannelData(userChannel(name, "http://h/" + name));
        screen = LiveViewController_search_iphone::initWithFrame(QRectF(0, 0, 375, 667));
        window.setRootViewController(std::make_shared<MenuNavigationController>(screen));
        window.makeKeyAndVisible();
        // Keyboard focus in Qt needs an active window. type() sets the focus and a test checks
        // isFirstResponder(), so the window is activated before the screen is used.
        window.activateWindow();
        QTest::qWaitForWindowActive(&window);
        screen->addCostumerChannelOK(); // as the stored list's "reloadTable" does
    }
    // SetUp adds to the shared store without emptying it first, so channels left here would raise
    // the first count of the next test.
    void TearDown() override { CustomChDataHelper::getInstance().deleteAllObject(); }

    // Rows per section, as the table shows them.
    QList<int> rows() const
    {
        QList<int> counts;
        // A section whose channels are all filtered out stays in the table with no rows, so the
        // result keeps one number per section, as in {0, 2, 0}.
        for (int section = 0; section < screen->mainTableView()->numberOfSections(); ++section)
            counts << screen->mainTableView()->numberOfRowsInSection(section);
        return counts;
    }
    // Adds to what the bar already holds: "CCTV" and then "-13" make "CCTV-13".
    void type(const QString &text)
    {
        screen->searchBar()->lineEdit()->setFocus();
        UIDriver::type(screen->searchBar()->lineEdit(), text);
    }

    UIWindow window;
    LiveViewController_search_iphone::Ptr screen;
};

} // namespace

TEST_F(SearchScreenTest, TypingFiltersAtEveryChangeAndCancelShowsEverything)
{
    EXPECT_EQ(rows(), (QList<int>{3, 2, 2}));
    type("CCTV");
    EXPECT_EQ(rows(), (QList<int>{0, 2, 0}));
    type("-13");
    EXPECT_EQ(rows(), (QList<int>{0, 1, 0}));
    EXPECT_EQ(screen->searchString(), "CCTV-13");
    const QStringList allTitles = screen->mainTableView()->sectionIndexTitles();
    EXPECT_EQ(allTitles.size(), 3); // the index does not follow the filter

    // The leading blank is part of the search and case is ignored: " tv" finds "Hunan TV" but not
    // "CCTV-1 综合", where no blank stands before the letters.
    screen->searchBar()->setText(" tv");
    screen->searchBarSearchButtonClicked(screen->searchBar());
    EXPECT_EQ(rows(), (QList<int>{0, 0, 1}));
    EXPECT_TRUE(screen->searchBar()->isFirstResponder());

    screen->searchBar()->setText("zzz");
    screen->searchBarSearchButtonClicked(screen->searchBar());
    EXPECT_EQ(rows(), (QList<int>{0, 0, 0}));

    UIDriver::tap(screen->searchBar()->cancelButton());
    EXPECT_TRUE(screen->searchBar()->text().isEmpty());
    EXPECT_FALSE(screen->searchBar()->isFirstResponder());
    EXPECT_EQ(rows(), (QList<int>{3, 2, 2}));
}

TEST_F(SearchScreenTest, NewChannelListShowsEverythingWhileTheBarKeepsItsText)
{
    // The text is matched with channel names, not group names: "东方卫视" stays, while "Hunan TV" goes
    // although its group is called "卫视".
    screen->searchBar()->setText("卫视");
    EXPECT_EQ(rows(), (QList<int>{0, 0, 1}));
    TestSupport::writeFile(FilePathHelper::getInstance().getAPPCachePath() + "/channelslist.xml", "<plist/>");
    NotificationCenter::defaultCenter().post("UpdateChannle");
    EXPECT_EQ(rows(), (QList<int>{3, 2, 2}));
    EXPECT_EQ(screen->searchBar()->text(), "卫视");
}

TEST_F(SearchScreenTest, SwipeDeleteInTheFilteredUserSectionDeletesTheChannelShown)
{
    // "beta news" is in the middle both by order of adding and by name, so in either order row 0
    // of the full list is another channel. A delete that used the filtered row number on the full
    // list would remove the wrong one.
    type("news");
    ASSERT_EQ(rows(), (QList<int>{1, 0, 0}));
    UITableView *table = screen->mainTableView();
    ASSERT_TRUE(table->dataSource()->canEditRowAtIndexPath(table, {0, 0}));
    table->dataSource()->commitEditingStyle(table, UITableViewCellEditingStyle::Delete, {0, 0});

    CustomChDataHelper &store = CustomChDataHelper::getInstance();
    EXPECT_FALSE(store.isExist(userChannel("beta news", "http://h/beta news")));
    EXPECT_TRUE(store.isExist(userChannel("alpha", "http://h/alpha")));
    EXPECT_TRUE(store.isExist(userChannel("gamma", "http://h/gamma")));
    EXPECT_EQ(rows(), (QList<int>{2, 2, 2})); // a delete lists everything again
}

TEST_F(SearchScreenTest, EmptyChannelListShowsNoSectionsAndNoTip)
{
    CustomChDataHelper::getInstance().deleteAllObject(); // the user's own would be listed
    setGroups({});
    screen->addCostumerChannelOK();
    EXPECT_EQ(screen->mainTableView()->numberOfSections(), 0);
    EXPECT_TRUE(screen->tipLable()->isHidden());
}
