// The thumbnail worker: the waiting list, the choice of the next request, channels over their
// stream entries, the periodic refresh and the cellular rule, grabbing real pictures.
#include "BrowseFixtures.h"
#include "LoopbackMediaServer.h"
#include "ThumbTestSupport.h"

using namespace BrowseFixtures;

namespace {

// Sends thumbnail requests from table cells to the shared agent and compares the sources it
// grabbed, in order, with the expected ones. Requests are made without running the queue in
// between, so the first starts at once and later ones pile up in the waiting list until settles()
// lets them run. Results are then read from the cells, the thumbnail files and the agent's
// counters. Expected orders are written as indexes into the clip paths, which must be in range.
QStringList pick(const QStringList &paths, std::initializer_list<int> indexes)
{
    QStringList picked;
    for (int i : indexes)
        picked << paths.at(i);
    return picked;
}

// The caller owns the cell; the tests here put it straight into a unique_ptr.
LocalVideoListTableCell *newCell()
{
    return new LocalVideoListTableCell(UITableViewCell::Style::Subtitle, "sourcecell");
}

} // namespace

TEST_F(ThumbTest, TwelveRequestsWhileOneRunsKeepTheNewestTenAndServeThemNewestFirst)
{
    const QStringList paths = clips(13);
    // Held by pointer so that a cell keeps its address, which a pending request may depend on,
    // when the vector grows.
    std::vector<std::unique_ptr<LocalVideoListTableCell>> cells;
    for (const QString &path : paths) {
        cells.emplace_back(newCell());
        ask(*cells.back(), path, "0");
    }
    // Read before anything settles: request 0 is running and 12 more were made, so the list is at
    // its limit.
    EXPECT_EQ(agent->waitingCount(), ThumbAgent::kMaxWaiting);
    ASSERT_TRUE(settles());

    // Of the waiting requests 1 to 12 the newest ten are 3 to 12. They run from 12 down to 3,
    // after request 0, and 1 and 2 were pushed out.
    EXPECT_EQ(grabbedSources(), pick(paths, {0, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));
    for (int i = 0; i < 13; ++i) {
        const bool served = i == 0 || i > 2;
        EXPECT_EQ(showsThumbnailOf(*cells[i], paths[i]), served) << i;
        // A request pushed out gets no answer, so the spinners of rows 1 and 2 keep turning.
        EXPECT_EQ(cells[i]->loadwaitingAct()->isAnimating(), !served) << i;
    }
}

// Waiting, newest last: 1 (no file), 2 (file, not forced), 3 (file, forced). The forced one
// runs, the second is dropped without a grab, and the first is still served after it.
TEST_F(ThumbTest, AWaitingRequestWithAFileIsDroppedUnlessForcedAndTheOthersStillRun)
{
    const QStringList paths = clips(4);
    for (int i : {0, 2, 3})
        writeThumbnail(paths[i]);
    std::vector<std::unique_ptr<LocalVideoListTableCell>> cells;
    for (auto [i, force] : {std::pair{0, "0"}, {1, "0"}, {2, "0"}, {3, "1"}}) {
        cells.emplace_back(newCell());
        ask(*cells.back(), paths[i], force);
    }
    ASSERT_TRUE(settles());
    // The first ran at once, though its file existed.
    EXPECT_EQ(grabbedSources(), pick(paths, {0, 3, 1}));
    // The request for path 2 has left the list as well, although it was not grabbed.
    EXPECT_EQ(agent->waitingCount(), 0);
}

TEST_F(ThumbTest, AChannelFallsThroughFailingEntriesAndNamesTheThumbnailAfterTheOneThatWorked)
{
    LoopbackMediaServer media(MediaFixtures::directory(), LoopbackMediaServer::Files);
    const QString unresolvable = "http://127.0.0.1:9/no-rule-for-this-page";
    const QString missing = media.url("missing.mp4");
    const QString working = media.url("video_only.mp4");
    ChannelListTableCell_thumb cell(UITableViewCell::Style::Subtitle, "sourcecell");
    cell.fillDataSource(channel("CCTV-1", {entry(unresolvable, {{"ptag", "3"}}), entry(missing), entry(working)}));
    EXPECT_TRUE(cell.loadwaitingAct()->isAnimating());
    ASSERT_TRUE(settles());

    // The first entry fails before any grab, so it is missing from this list; the second is tried
    // and fails, and the third succeeds.
    EXPECT_EQ(grabbedSources(), QStringList({missing, working}));
    EXPECT_TRUE(QFile::exists(ThumbnailTableCell::thumbnailFileOf(working)));
    EXPECT_FALSE(QFile::exists(ThumbnailTableCell::thumbnailFileOf(missing)));
    EXPECT_TRUE(showsThumbnailOf(cell, working));
    EXPECT_FALSE(cell.loadwaitingAct()->isAnimating());
    // The channel counts once, however many entries were tried.
    EXPECT_EQ(agent->registeredCount(), 1);
}

TEST_F(ThumbTest, WhenTheLastEntryFailsTheSpinnerStopsAndThePlaceholderStays)
{
    const struct
    {
        const char *name;
        // An empty list has nothing to try, yet it must stop the spinner like a failed last entry.
        QByteArrayList entries;
    } cases[] = {
        {"unresolvable", {entry("http://127.0.0.1:9/no-rule-for-this-page", {{"ptag", "3"}})}},
        {"unreadable file", {entry("/nowhere/clip.mp4")}},
        {"no entries", {}},
    };
    for (const auto &c : cases) {
        ChannelListTableCell_thumb cell(UITableViewCell::Style::Subtitle, "sourcecell");
        ask(cell, "http://example.invalid/" + QString(c.name), "0", false, channel(c.name, c.entries)["Children"].toList());
        ASSERT_TRUE(settles()) << c.name;
        EXPECT_FALSE(cell.loadwaitingAct()->isAnimating()) << c.name;
        EXPECT_TRUE(cell.thumbImage()->image().isNull()) << c.name;
    }
}

// Path 0 is being grabbed when its cell goes, so it still counts as grabbed. Path 1 is only
// waiting when its cell goes, so it is never grabbed.
TEST_F(ThumbTest, AReleasedRowLosesItsRequestAndAReusedRowKeepsItsNewPicture)
{
    const QStringList paths = clips(3);
    auto running = std::unique_ptr<LocalVideoListTableCell>(newCell());
    auto released = std::unique_ptr<LocalVideoListTableCell>(newCell());
    auto reused = std::unique_ptr<LocalVideoListTableCell>(newCell());
    ask(*running, paths[0], "0");
    ask(*released, paths[1], "0");
    ask(*reused, paths[2], "0");
    running.reset(); // while its picture is being grabbed
    released.reset();
    // Only the name changes, as when a row is reused for another item. The grab for path 2 still
    // runs and writes its file, but the picture must not appear in a cell that now carries another
    // name.
    reused->nameLabel()->setText("another row");
    ASSERT_TRUE(settles());

    EXPECT_EQ(grabbedSources(), pick(paths, {0, 2}));
    EXPECT_TRUE(reused->thumbImage()->image().isNull());
    EXPECT_TRUE(QFile::exists(ThumbnailTableCell::thumbnailFileOf(paths[2])));
}

TEST_F(ThumbTest, RegisteredRowsAreRefreshedFirstAfterThreeHundredSeconds)
{
    const QStringList paths = clips(1);
    writeThumbnail(paths[0], 10); // young: the row shows it and only registers
    ChannelListTableCell_thumb cell(UITableViewCell::Style::Subtitle, "sourcecell");
    cell.fillDataSource(userChannel("我的频道", paths[0]));
    ASSERT_TRUE(settles());
    EXPECT_EQ(agent->registeredCount(), 1);

    // Stops one step short of the interval, where nothing may be grabbed yet; the single step
    // below reaches it exactly and must trigger one grab.
    MainQueue::advance(ThumbAgent::kRefreshInterval - 1);
    ASSERT_TRUE(settles());
    EXPECT_TRUE(grabbedSources().isEmpty());

    MainQueue::advance(1);
    ASSERT_TRUE(settles());
    EXPECT_EQ(grabbedSources(), paths);
    EXPECT_TRUE(showsThumbnailOf(cell, paths[0]));
}

TEST_F(ThumbTest, OnCellularOnlyLocalFilesGetThumbnails)
{
    // Installed before any cell is filled, since filling is what makes the request.
    NetworkReachabilityAgent::installSource(std::make_unique<FixedReachability>(ReachabilitySource::Status::ViaWWAN));
    const QStringList paths = clips(1);
    LocalVideoListTableCell file(UITableViewCell::Style::Subtitle, "sourcecell");
    file.fillDataSource(paths[0]);
    ASSERT_TRUE(settles());
    EXPECT_TRUE(showsThumbnailOf(file, paths[0]));

    ChannelListTableCell_thumb stream(UITableViewCell::Style::Subtitle, "sourcecell");
    stream.fillDataSource(channel("CCTV-1", {entry("http://127.0.0.1:9/live.m3u8")}));
    // The stream is refused while the cell is being filled, so this holds without waiting: no
    // spinner, no running work, and the local file remains the only source grabbed.
    EXPECT_FALSE(stream.loadwaitingAct()->isAnimating());
    EXPECT_FALSE(agent->isBusy());
    EXPECT_EQ(grabbedSources(), paths);
}
