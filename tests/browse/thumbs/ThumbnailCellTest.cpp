// The thumbnail rows: what they show from the thumbnail cache and what they ask the worker for.
#include "BrowseFixtures.h"
#include "ThumbTestSupport.h"

using namespace BrowseFixtures;

TEST_F(ThumbTest, AFileRowAsksAgainOnlyForAThumbnailOlderThanFiveMinutes)
{
    const struct
    {
        double age;
        bool asksAgain;
    } cases[] = {{299, false}, {300, false}, {301, true}};
    const QStringList paths = clips(1);
    for (const auto &c : cases) {
        writeThumbnail(paths[0], c.age);
        LocalVideoListTableCell cell(UITableViewCell::Style::Subtitle, "sourcecell");
        cell.fillDataSource(paths[0]);
        EXPECT_FALSE(cell.thumbImage()->image().isNull()) << c.age; // the cached one at once
        EXPECT_EQ(agent->isBusy(), c.asksAgain) << c.age;
        ASSERT_TRUE(settles());
        grabbed.clear();
    }
}

TEST_F(ThumbTest, AFileRowShowsTheFileNameAndWaitsWithThePlaceholder)
{
    const QStringList paths = clips(1);
    LocalVideoListTableCell cell(UITableViewCell::Style::Subtitle, "sourcecell");
    cell.fillDataSource(paths[0]);
    EXPECT_EQ(cell.nameLabel()->text(), "clip-00.mp4");
    EXPECT_EQ(cell.videoURL(), paths[0]);
    EXPECT_EQ(cell.thumbImage()->image().name(), UIImage::imageNamed(ThumbnailTableCell::kThumbnailPlaceholder).name());
    EXPECT_TRUE(cell.loadwaitingAct()->isAnimating());
    EXPECT_FALSE(cell.needFreshThumbnail());
    ASSERT_TRUE(settles());
    EXPECT_TRUE(showsThumbnailOf(cell, paths[0]));
    EXPECT_EQ(agent->registeredCount(), 0);
}

// The row walks its entries for the first cached thumbnail; a young one only registers the row.
TEST_F(ThumbTest, AChannelRowShowsTheFirstCachedThumbnailOfItsEntries)
{
    const QString first = "http://127.0.0.1:9/first.m3u8";
    const QString second = "http://127.0.0.1:9/second.m3u8";
    writeThumbnail(second, 10);
    ChannelListTableCell_thumb cell(UITableViewCell::Style::Subtitle, "sourcecell");
    cell.fillDataSource(channel("CCTV-1", {entry(first), entry(second)}));

    EXPECT_EQ(cell.thumbImage()->image().image(), QImage(ThumbnailTableCell::thumbnailFileOf(second)));
    EXPECT_FALSE(cell.loadwaitingAct()->isAnimating());
    EXPECT_FALSE(agent->isBusy());
    EXPECT_EQ(agent->registeredCount(), 1);
    EXPECT_EQ(cell.videoURL(), first); // the refresh starts again from the row's address
    EXPECT_EQ(cell.urlArray().value_or(QVariantList()).size(), 2);
    EXPECT_TRUE(cell.needFreshThumbnail());
}
