// The phone's screens as a user finds them after the first start, driven with the mouse, the
// wheel and the keyboard on the real widgets: what they show must be whole, below the bar and
// uncovered, in portrait and landscape.
#include "Bundle.h"
#include "DeclareViewController.h"
#include "Directories.h"
#include "LayoutChecks.h"
#include "LiveViewController_iphone.h"
#include "LiveViewController_search_iphone.h"
#include "LocalMedieViewController.h"
#include "PhoneAppFixture.h"
#include "StoredChannelsPage_iphone.h"
#include "TipViewWithText.h"
#include "UIBarButtonItem.h"
#include "UINavigationBar.h"
#include "UISearchBar.h"
#include "UISegmentedControl.h"
#include "UITableView.h"
#include "UIWindow.h"
#include "WifiSettingViewController.h"

#include <QInputMethodEvent>
#include <QLineEdit>

namespace {

using Orientation = UIInterfaceOrientation;

class PhoneScreensTest : public PhoneAppFixture
{
protected:
    UINavigationBar *bar() const
    {
        auto *navigation = static_cast<UINavigationController *>(phone->drawerController()->centerViewController());
        return navigation->navigationBar();
    }
    void rotate(Orientation orientation)
    {
        if (phone->window()->interfaceOrientation() != orientation)
            ASSERT_TRUE(phone->window()->rotateToInterfaceOrientation(orientation));
    }
    // The rows of every section (a search keeps the sections it empties).
    static QList<NSIndexPath> rowsOf(UITableView *table)
    {
        QList<NSIndexPath> rows;
        for (int section = 0; section < table->numberOfSections(); ++section)
            for (int row = 0; row < table->numberOfRowsInSection(section); ++row)
                rows.append({section, row});
        return rows;
    }
    static bool hasRows(UITableView *table)
    {
        return table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0 && table->cellForRowAtIndexPath({0, 0});
    }
    // A row of a table and the section headers: below the bar, the row uncovered.
    void expectRowInSight(UITableView *table, const NSIndexPath &row, const char *where)
    {
        UITableViewCell *cell = table->cellForRowAtIndexPath(row);
        ASSERT_NE(cell, nullptr) << where;
        EXPECT_TRUE(LayoutChecks::below(cell, bar())) << where;
        EXPECT_TRUE(LayoutChecks::notCovered(cell)) << where;
        for (UIView *header : table->findChildren<UIView *>(Qt::FindDirectChildrenOnly))
            if (qobject_cast<UILabel *>(header) && header->isVisible())
                EXPECT_TRUE(LayoutChecks::below(header, bar())) << where;
    }
};

TEST_F(PhoneScreensTest, ASearchShowsItsOnlyResultBelowTheBar)
{
    launchPastTheDisclaimer();
    choose(Row::Search);
    auto *search = dynamic_cast<LiveViewController_search_iphone *>(centerScreen());
    ASSERT_NE(search, nullptr);
    UITableView *table = search->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return hasRows(table); }));

    QTest::mouseClick(search->searchBar()->lineEdit(), Qt::LeftButton);
    // Chinese arrives through the input method, as a committed text.
    QInputMethodEvent typed;
    typed.setCommitString(QString::fromUtf8("体育"));
    QApplication::sendEvent(search->searchBar()->lineEdit(), &typed);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowsOf(table).size() == 1; }));
    const NSIndexPath result = rowsOf(table).first();
    expectRowInSight(table, result, "portrait");
    // The wheel keeps it in sight.
    UIDriver::wheel(table, 240);
    expectRowInSight(table, result, "portrait, wheeled up");
    shot("phone-search-result");

    rotate(Orientation::LandscapeRight);
    // The search field stays whole in the lower bar.
    EXPECT_TRUE(LayoutChecks::notCovered(search->searchBar()->lineEdit()));
    expectRowInSight(table, result, "landscape");
    UIDriver::wheel(table, 240);
    expectRowInSight(table, result, "landscape, wheeled up");
    shot("phone-search-result-landscape");
    rotate(Orientation::Portrait);
}

// The bar is as tall as the screens below it expect: 64 points in portrait, 32 in landscape;
// the lists of the favourites, all channels and local videos and the disclaimer's text start
// right below it either way.
TEST_F(PhoneScreensTest, TheBarsLandscapeHeightIsTheOneTheScreensLayOutBelow)
{
    launchPastTheDisclaimer();
    UITableView *channels = phone->liveViewController_iphone()->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return hasRows(channels); }));
    const struct { Orientation orientation; double height; } cases[] = {
        {Orientation::Portrait, 64}, {Orientation::LandscapeRight, 32}, {Orientation::LandscapeLeft, 32}, {Orientation::Portrait, 64},
    };
    for (const auto &c : cases) {
        // The favourites turn with the phone: their rows follow the bar.
        choose(Row::Favorites);
        rotate(c.orientation);
        auto *favourites = static_cast<StoredChannelsPage_iphone *>(centerScreen());
        EXPECT_EQ(bar()->frame().height(), c.height);
        EXPECT_EQ(favourites->tableController().mainView()->contentInset().top, c.height);
        choose(Row::AllChannels);
        EXPECT_EQ(bar()->frame().height(), c.height);
        EXPECT_EQ(channels->frame().top(), c.height);
        expectRowInSight(channels, {0, 0}, "all channels");
        choose(Row::LocalVideos);
        auto *local = static_cast<LocalMedieViewController *>(centerScreen());
        EXPECT_EQ(bar()->frame().height(), c.height);
        EXPECT_EQ(local->mainTableView()->frame().top(), c.height);
    }
    // The disclaimer's text follows the bar as the phone turns (its row is chosen in portrait,
    // where the menu shows it).
    choose(Row::Disclaimer);
    auto *disclaimer = dynamic_cast<DeclareViewController *>(centerScreen());
    ASSERT_NE(disclaimer, nullptr);
    for (const auto &c : cases) {
        rotate(c.orientation);
        EXPECT_EQ(disclaimer->txtView()->frame().top(), c.height);
        EXPECT_TRUE(LayoutChecks::below(disclaimer->txtView(), bar()));
    }
    rotate(Orientation::LandscapeRight);
    choose(Row::AllChannels);
    shot("phone-all-channels-landscape");
    rotate(Orientation::Portrait);
}

// With the menu open, the strip of the list beside it belongs to the drawer: a click closes the
// menu and plays nothing, drags close it; closed, a drag to the right opens it while the list
// still scrolls and plays on its own gestures.
TEST_F(PhoneScreensTest, TheDrawerTakesClicksAndDragsOverTheListAndTheMenu)
{
    launchPastTheDisclaimer();
    LiveViewController_iphone *channels = phone->liveViewController_iphone();
    UITableView *table = channels->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return hasRows(table); }));
    UIDrawerController *drawer = phone->drawerController();
    const auto isOpen = [&] { return drawer->openSide() == UIDrawerController::Side::Left; };
    const auto menuButton = channels->navigationItem().leftBarButtonItem()->customView();
    UIView *menuView = drawer->leftDrawerViewController()->view();
    // The open menu pushes the list right: its left part shows beside the menu.
    const QPointF overTheStrip(60, 100);

    UIDriver::tap(menuButton);
    ASSERT_TRUE(isOpen());
    UIDriver::tap(table, overTheStrip + table->contentOffset());
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(channels->flow().streamURLArray().isEmpty()) << "a click that closes the menu played a row";
    shot("phone-drawer-closed-by-a-click-on-the-list");

    // Closed: a drag to the right over the list opens the menu; one to the left closes it.
    UIDriver::drag(table, QPointF(40, 200) + table->contentOffset(), QPointF(260, 205) + table->contentOffset());
    EXPECT_TRUE(isOpen());
    UIDriver::drag(table, overTheStrip + table->contentOffset(), overTheStrip + table->contentOffset() - QPointF(200, 0));
    EXPECT_FALSE(isOpen());
    // A drag to the left on the open menu closes it too; a click on a menu row still chooses.
    UIDriver::tap(menuButton);
    ASSERT_TRUE(isOpen());
    UIDriver::drag(menuView, QPointF(200, 300), QPointF(20, 305));
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(centerScreen(), channels);

    // Closed, the list scrolls with a vertical drag (in landscape, where it is longer than the
    // screen) and plays the row a click picks.
    rotate(Orientation::LandscapeRight);
    const double before = table->contentOffset().y();
    UIDriver::drag(table, QPointF(100, 250) + table->contentOffset(), QPointF(104, 50) + table->contentOffset());
    EXPECT_GT(table->contentOffset().y(), before);
    EXPECT_FALSE(isOpen());
    rotate(Orientation::Portrait);
    UITableViewCell *shown = nullptr;
    for (const NSIndexPath &row : rowsOf(table))
        if (UITableViewCell *cell = table->cellForRowAtIndexPath(row); cell && !shown && LayoutChecks::notCovered(cell))
            shown = cell;
    ASSERT_NE(shown, nullptr);
    UIDriver::tap(shown);
    EXPECT_FALSE(channels->flow().streamURLArray().isEmpty());
}

// The menu is longer than the landscape window: opened from the bar's button, the wheel brings
// each of its last rows wholly into the window, where a click chooses it; so in portrait and
// again after turning back to landscape.
TEST_F(PhoneScreensTest, TheWheelBringsTheMenusLastRowsIntoTheWindow)
{
    launchPastTheDisclaimer();
    UITableView *table = menu().tableView();
    const auto isOpen = [&] { return phone->drawerController()->openSide() == UIDrawerController::Side::Left; };
    const struct { Orientation orientation; Row row; NSIndexPath path; } cases[] = {
        {Orientation::LandscapeRight, Row::MoreApp, {1, 4}}, {Orientation::LandscapeRight, Row::Disclaimer, {1, 3}},
        {Orientation::Portrait, Row::MoreApp, {1, 4}},       {Orientation::LandscapeLeft, Row::MoreApp, {1, 4}},
    };
    for (const auto &c : cases) {
        rotate(c.orientation);
        const QString where = QStringLiteral("%1 in %2").arg(SideMenuViewController::titleKey(c.row))
                                  .arg(UIInterfaceOrientationIsLandscape(c.orientation) ? "landscape" : "portrait");
        UIDriver::tap(centerScreen()->navigationItem().leftBarButtonItem()->customView());
        ASSERT_TRUE(isOpen()) << qPrintable(where);
        // Notch by notch down the list, as a user turns the wheel, until the row shows whole.
        const auto rowShown = [&] { return LayoutChecks::notCovered(table->cellForRowAtIndexPath(c.path)); };
        for (int notch = 0; notch < 20 && !rowShown(); ++notch)
            UIDriver::wheel(table, -120);
        ASSERT_TRUE(rowShown()) << qPrintable(where) << ", the list scrolled to " << table->contentOffset().y()
                                << " of " << table->contentSize().height() << " in " << table->frame().height();
        if (c.row == Row::MoreApp && c.orientation == Orientation::LandscapeRight)
            shot("phone-menu-last-row-landscape");
        UIDriver::tap(table->cellForRowAtIndexPath(c.path));
        EXPECT_FALSE(isOpen()) << qPrintable(where);
        EXPECT_EQ(centerScreen(), menu().screenFor(c.row).get()) << qPrintable(where);
    }
    rotate(Orientation::Portrait);
}

// A tip shows its whole text, over as many lines as it takes within its width.
TEST_F(PhoneScreensTest, ATipShowsItsWholeText)
{
    // Every source of the first channel fails at once: none is on the mirror, and all go to
    // the embedded player. The tip then says none could be reached.
    const QByteArray list = AppTestSupport::demoList(mirror.url(""), mirror.url("/missing.m3u8"))
                                .replace(QString::fromUtf8("ptag=\"1\" s=\"备用\"").toUtf8(), QString::fromUtf8("ptag=\"0\" s=\"备用\"").toUtf8());
    mirror.route("GET", "/list.xml", {.body = list});
    launchPastTheDisclaimer();
    LiveViewController_iphone *channels = phone->liveViewController_iphone();
    UITableView *table = channels->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return hasRows(table); }));
    UIDriver::tap(table->cellForRowAtIndexPath({0, 0}));
    TipViewWithText *tip = channels->flow().tipViewWithText();
    const QString text = Bundle::localizedString("ConncetError");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return tip->loadingText()->text() == text && tip->isVisible() && tip->alpha() == 1; }, 20000))
        << qPrintable(tip->loadingText()->text()) << " visible " << tip->isVisible() << " alpha " << tip->alpha();
    UILabel *label = tip->loadingText();
    EXPECT_TRUE(LayoutChecks::showsWholeText(label));
    EXPECT_TRUE(tip->bounds().contains(label->frame())) << "the text stands outside its tip";
    EXPECT_EQ(tip->frame().width(), 150);
    EXPECT_GT(tip->frame().height(), 80);
    shot("phone-tip-wrapped");
}

// The Wi-Fi page in each mode and both orientations: whole texts, nothing over another.
class PhoneWifiPageTest : public PhoneScreensTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        PhoneScreensTest::SetUp();
        Bundle::setLanguage(GetParam());
    }
    void TearDown() override
    {
        PhoneScreensTest::TearDown();
        Bundle::setLanguage("en");
    }
};

TEST_P(PhoneWifiPageTest, ShowsEveryTextWholeAndUncovered)
{
    const QString language = GetParam();
    launchPastTheDisclaimer();
    choose(Row::WifiTransfer);
    auto *page = dynamic_cast<WifiSettingViewController *>(centerScreen());
    ASSERT_NE(page, nullptr);
    for (Orientation orientation : {Orientation::Portrait, Orientation::LandscapeRight}) {
        rotate(orientation);
        const QString shape = orientation == Orientation::Portrait ? "portrait" : "landscape";
        for (int mode : {1, 2, 0}) {
            page->webTypeSeg()->tapSegment(mode);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !page->fileSizeLabel()->text().isEmpty(); }));
            const QString where = QStringLiteral("%1, mode %2, %3").arg(language).arg(mode).arg(shape);
            for (UILabel *label : {page->addressLabel(), page->fileSizeLabel()}) {
                EXPECT_TRUE(LayoutChecks::showsWholeText(label)) << qPrintable(where);
                EXPECT_TRUE(LayoutChecks::notCovered(label)) << qPrintable(where);
            }
            EXPECT_TRUE(LayoutChecks::below(page->webTypeSeg(), bar())) << qPrintable(where);
            EXPECT_TRUE(LayoutChecks::notCovered(page->webTypeSeg())) << qPrintable(where);
            if (mode != 0)
                EXPECT_TRUE(LayoutChecks::notCovered(page->thumbImage())) << qPrintable(where);
            if (mode == 1)
                shot(QStringLiteral("phone-wifi-%1-%2").arg(language, shape));
        }
    }
    rotate(Orientation::Portrait);
}

INSTANTIATE_TEST_SUITE_P(Languages, PhoneWifiPageTest, ::testing::Values("en", "zh-Hans"));

// Local videos: "Edit" turns into "Done" while editing, and a long name ends in an ellipsis
// within its two lines.
TEST_F(PhoneScreensTest, LocalVideosEditTurnsIntoDoneAndLongNamesEndInAnEllipsis)
{
    const QString folder = Directories::documents();
    const QString longName = "A very long film title that goes on and on past two lines of the row.mp4";
    TestSupport::writeFile(folder + "/" + longName, "not really a film");
    launchPastTheDisclaimer();
    choose(Row::LocalVideos);
    auto *local = static_cast<LocalMedieViewController *>(centerScreen());
    UITableView *table = local->mainTableView();
    // Pulled down, the list reads the folder again.
    UIDriver::drag(table, QPointF(100, 20) + table->contentOffset(), QPointF(100, 300) + table->contentOffset());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return local->objects().join(",").contains(longName) && hasRows(table); }));

    // The rightmost button the bar shows.
    auto rightButton = [&]() -> UIButton * {
        UIButton *rightmost = nullptr;
        for (UIButton *button : bar()->findChildren<UIButton *>())
            if (button->isVisible() && (!rightmost || button->frame().left() > rightmost->frame().left()))
                rightmost = button;
        return rightmost;
    };
    ASSERT_NE(rightButton(), nullptr);
    EXPECT_EQ(rightButton()->currentTitle(), Bundle::localizedString("Edit"));
    UIDriver::tap(rightButton());
    EXPECT_TRUE(table->isEditing());
    ASSERT_NE(rightButton(), nullptr);
    EXPECT_EQ(rightButton()->currentTitle(), Bundle::localizedString("Done"));
    EXPECT_TRUE(LayoutChecks::notCovered(rightButton()));
    shot("phone-local-videos-editing");
    UIDriver::tap(rightButton());
    EXPECT_FALSE(table->isEditing());
    EXPECT_EQ(rightButton()->currentTitle(), Bundle::localizedString("Edit"));

    int row = 0;
    while (row < local->objects().size() && !local->objects()[row].endsWith("/" + longName))
        ++row;
    ASSERT_LT(row, local->objects().size());
    UITableViewCell *cell = table->cellForRowAtIndexPath({0, row});
    ASSERT_NE(cell, nullptr);
    UILabel *name = nullptr;
    for (UILabel *label : cell->findChildren<UILabel *>())
        if (label->text() == longName)
            name = label;
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(LayoutChecks::notCovered(name));
    const QStringList shown = name->shownLines();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.last().endsWith(QChar(0x2026))) << qPrintable(shown.join(" / "));
    EXPECT_TRUE(longName.startsWith(shown.first().trimmed())) << "the first line cut a word: " << qPrintable(shown.first());
    QFile::remove(folder + "/" + longName);
}

} // namespace
