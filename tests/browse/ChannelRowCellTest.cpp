// The channel rows: what they show, the favourite toggle and the guide button.
#include "BrowseFixtures.h"
#include "TestSupport.h"
#include "ChannelRowCell.h"
#include "ChannelStore.h"
#include "NotificationCenter.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"

#include <functional>

#include <gtest/gtest.h>

using namespace BrowseFixtures;

namespace {

// Checks channel rows by filling a cell with a dictionary, calling its tap handlers directly and
// comparing what it shows with what it sent out. The image loader and two notification observers
// are replaced by recorders, so a test reads the requested logo addresses and the posted objects
// from the lists below. The rows also depend on process-wide state, the configuration and the
// favourites store, which outlives a test and is put back in TearDown. One cell is often filled
// several times, as a table reuses it, so state left over from an earlier row shows up as a
// failure.
class ChannelRowCellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Records the address and never calls the callback, so no picture arrives and a row keeps
        // what it set itself.
        UIImageView::setURLImageLoader([this](QObject *, const QString &url, UIImageView::ImageCallback) {
            requestedLogos << url;
        });
        NotificationCenter::defaultCenter().addObserver(this, "AddFavoriteSuccess", [this](const Notification &n) {
            favouritePosts << n.object;
        });
        NotificationCenter::defaultCenter().addObserver(this, "TOplaylistPage", [this](const Notification &n) {
            guidePosts << n.object.toMap();
        });
    }
    void TearDown() override
    {
        // The observers and the loader capture this fixture, so they must be gone before it is
        // destroyed.
        NotificationCenter::defaultCenter().removeObserver(this);
        UIImageView::setURLImageLoader({});
        FavChDataHelper::getInstance().deleteAllObject();
        ConfigAgent::getInstance().isEncrypt = false;
        ConfigAgent::getInstance().Appstate = "0";
    }

    QStringList requestedLogos;
    // One element per post; a post without an object leaves an invalid QVariant, so the size still
    // counts the posts.
    QVariantList favouritePosts;
    QList<QVariantMap> guidePosts;
};

} // namespace

// With encryption on, an address that already starts with http goes to the loader untouched, its
// "&amp;" included. The encrypted one is decrypted first, and there "&amp;" comes out as "&".
TEST_F(ChannelRowCellTest, LogoAddressIsDecryptedOnlyWithoutHttp)
{
    ConfigAgent::getInstance().isEncrypt = true;
    ChannelListTableCell_iphone cell(UITableViewCell::Style::Subtitle, "sourcecell");
    cell.fillDataSource(channel("A", {}, {{"iconURL", "http://h/a.png?x=1&amp;y=2"}}));
    cell.fillDataSource(channel("B", {}, {{"iconURL", TestSupport::encryptedChannelText("https://h/b.png?x=1&amp;y=2")}}));
    EXPECT_EQ(requestedLogos, (QStringList{"http://h/a.png?x=1&amp;y=2", "https://h/b.png?x=1&y=2"}));
    EXPECT_EQ(cell.nameLabel()->text(), "B");
}

TEST_F(ChannelRowCellTest, GuideButtonShowsForChannelRecordsOutsideGuideMode)
{
    const struct
    {
        // State "0" hides the button even for a channel record; "1" and "2" show it, but not for a
        // user's own channel.
        QString appstate;
        QVariantMap row;
        bool shown;
    } cases[] = {
        {"0", channel("A"), false},
        {"1", channel("A"), true},
        {"2", channel("A"), true},
        {"1", userChannel("Mine", "http://h/m"), false},
    };
    // The cell is shared by the cases on purpose: the third leaves the button visible, so the
    // fourth passes only if filling hides it again.
    ChannelListTableCell_iphone reused(UITableViewCell::Style::Subtitle, "sourcecell");
    for (const auto &c : cases) {
        ConfigAgent::getInstance().Appstate = c.appstate;
        reused.fillDataSource(c.row);
        EXPECT_EQ(!reused.playlistBtn()->isHidden(), c.shown) << c.appstate.toStdString();
    }
    // The handler posts the dictionary the cell was last filled with, here the fourth case's,
    // whole and unchanged.
    reused.onTapplaylistBtn();
    ASSERT_EQ(guidePosts.size(), 1);
    EXPECT_EQ(guidePosts[0], userChannel("Mine", "http://h/m"));
}

TEST_F(ChannelRowCellTest, UserChannelRowShowsPlaceholderAndItsFavouriteState)
{
    const QVariantMap mine = userChannel("Mine", "http://h/m");
    // Stored before the fill, since filling the row is what reads the favourite state here.
    FavChDataHelper::getInstance().AddChannelData(mine);
    ChannelListTableCell_iphone cell(UITableViewCell::Style::Subtitle, "sourcecell");
    cell.fillDataSource(mine);
    EXPECT_EQ(cell.nameLabel()->text(), "Mine");
    // A user channel has no logo address, so the picture that is present must be the placeholder.
    EXPECT_TRUE(cell.logoView()->imageURL().isEmpty());
    EXPECT_FALSE(cell.logoView()->image().isNull());
    EXPECT_EQ(cell.toggleImageName(), "addtofavoriteicon_selected.png");
    cell.fillDataSource(channel("Other"));
    EXPECT_EQ(cell.toggleImageName(), "addtofavoriteicon.png");
}

TEST_F(ChannelRowCellTest, ToggleRemovesAndAddsBackAsNewestPostingEachTime)
{
    FavChDataHelper &favourites = FavChDataHelper::getInstance();
    const QVariantMap a = channel("A"), b = channel("B");
    // The store puts the newest first: adding A then B gives B, A. Removing A leaves B, and adding
    // it back gives A, B, so A does not return to its old place.
    favourites.AddChannelData(a);
    favourites.AddChannelData(b);
    RecentChTableCell_iphone cell(UITableViewCell::Style::Subtitle, "Keyword_Cell_Special_Code");
    cell.fillDataSource(a);

    cell.onTapCollectBtn();
    EXPECT_EQ(cell.toggleImageName(), "addtofavoriteicon.png");
    EXPECT_EQ(favourites.dataSource, QVariantList{b});
    cell.onTapCollectBtn();
    EXPECT_EQ(cell.toggleImageName(), "addtofavoriteicon_selected.png");
    EXPECT_EQ(favourites.dataSource, (QVariantList{a, b}));
    // Two taps make two posts, both without an object; the two direct additions to the store above
    // add none.
    EXPECT_EQ(favouritePosts, (QVariantList{QVariant(), QVariant()}));
}

// Another list changed the store while a row was out of sight (its list hidden behind another
// tab or screen): shown again, the row's star tells the store's state, and a tap does what the
// star shows. Every row that has a star.
TEST_F(ChannelRowCellTest, AStarShownAgainTellsTheStoreAndATapDoesWhatItShows)
{
    const struct
    {
        const char *list;
        std::function<ChannelRowCell *()> make;
    } kinds[] = {
        {"phone channels and search", [] { return new ChannelListTableCell_iphone(UITableViewCell::Style::Subtitle, "sourcecell"); }},
        {"phone recents", [] { return new RecentChTableCell_iphone(UITableViewCell::Style::Subtitle, "Keyword_Cell_Special_Code"); }},
        {"tablet channels", [] { return new ChannelListTableCell(UITableViewCell::Style::Subtitle, "sourcecell"); }},
        {"tablet recents", [] { return new RecentChTableCell(UITableViewCell::Style::Subtitle, "Keyword_Cell_Special_Code"); }},
    };
    FavChDataHelper &favourites = FavChDataHelper::getInstance();
    const QVariantMap news = channel("News");
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.list);
        UIView list(QRectF(0, 0, 320, 60));
        ChannelRowCell *row = kind.make();
        list.addSubview(row);
        list.show();
        row->fillDataSource(news);
        // This tap has to add, so the channel must not be in the store yet; the previous kind's
        // last tap removed it.
        row->onTapCollectBtn();
        ASSERT_TRUE(favourites.isExist(news));

        // The row is not filled again between hiding and showing, so the new star can only come
        // from the row reading the store when it reappears.
        list.hide();
        favourites.DeleteChannel(news); // swiped away in the favourites
        list.show();
        EXPECT_EQ(row->toggleImageName(), ChannelRowCell::kNotFavouriteImage);
        row->onTapCollectBtn();
        EXPECT_TRUE(favourites.isExist(news));
        EXPECT_EQ(row->toggleImageName(), ChannelRowCell::kFavouriteImage);

        list.hide();
        // The store ends up holding the channel again, so the star must stay selected and the next
        // tap must remove the channel, not add it a second time.
        favourites.deleteAllObject();
        favourites.AddChannelData(news); // starred again in another list
        list.show();
        EXPECT_EQ(row->toggleImageName(), ChannelRowCell::kFavouriteImage);
        row->onTapCollectBtn();
        EXPECT_FALSE(favourites.isExist(news));
        EXPECT_EQ(row->toggleImageName(), ChannelRowCell::kNotFavouriteImage);
        favourites.deleteAllObject();
    }
}

TEST_F(ChannelRowCellTest, ButtonsKeepTheirDistanceFromTheRightEdge)
{
    const struct
    {
        // The row is 320 wide in each case; only the screen's pixel width selects the offsets. At
        // 750 and 1242 the toggle starts at 272 and the guide button at 236; at 640 they move
        // right to 282 and 251.
        double screenPixels;
        double toggleX, guideX;
    } cases[] = {{750, 320 - 48, 320 - 84}, {1242, 320 - 48, 320 - 84}, {640, 320 - 38, 320 - 69}};
    for (const auto &c : cases) {
        const auto layout = ChannelRowCell::phoneChannelsLayout(320, c.screenPixels);
        EXPECT_EQ(layout.toggle->x(), c.toggleX);
        EXPECT_EQ(layout.guideButton->x(), c.guideX);
    }
    // Kinds without a toggle or a guide button have none.
    FavChTableCell_iphone favourite(UITableViewCell::Style::Subtitle, "Keyword_Cell_Special_Code");
    // The two kinds are opposites: the phone favourites row has only the guide button, the tablet
    // channel row only the toggle. Callers must expect null for the absent one.
    ChannelListTableCell tablet(UITableViewCell::Style::Subtitle, "sourcecell");
    EXPECT_EQ(favourite.collectBtn(), nullptr);
    EXPECT_NE(favourite.playlistBtn(), nullptr);
    EXPECT_NE(tablet.collectBtn(), nullptr);
    EXPECT_EQ(tablet.playlistBtn(), nullptr);
}
