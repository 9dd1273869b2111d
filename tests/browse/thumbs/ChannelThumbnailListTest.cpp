// A grouped channel list made of thumbnail rows, with the streams served over loopback HTTP from
// ffmpeg-made clips: every row ends with the picture of its first working stream, or with the
// placeholder and a stopped spinner. Screenshots on both idioms.
#include "BrowseFixtures.h"
#include "CoreViewController.h"
#include "Device.h"
#include "LoopbackMediaServer.h"
#include "MenuNavigationController.h"
#include "ThumbTestSupport.h"
#include "UITableView.h"
#include "UIWindow.h"


using namespace BrowseFixtures;

namespace {


// Shows grouped channels as thumbnail rows in a real table and checks each visible row once the
// thumbnail work has settled. The controller is data source and delegate of its own table, so a
// reload comes back to it for counts, titles and cells, and filling a cell is what starts its
// thumbnail request. The test builds the whole window anew for each idiom, over the same groups
// and the same media server.
class ThumbnailChannelList : public CoreViewController, public UITableViewDataSource, public UITableViewDelegate
{
public:
    // The groups are stored and the data source is set before reloadData, because the reload calls
    // back into this object. The table starts 64 below the top and is shorter by the same amount:
    // a frame 768 high leaves 704.
    ThumbnailChannelList(const QRectF &frame, QList<QPair<QString, QVariantList>> groups)
        : CoreViewController(frame)
        , groups(std::move(groups))
    {
        setTitle(QStringLiteral("全部频道"));
        table = new UITableView(QRectF(0, 64, frame.width(), frame.height() - 64));
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        table->setDataSource(this);
        table->setDelegate(this);
        view()->setBackgroundColor(Qt::white);
        view()->addSubview(table);
        table->reloadData();
    }
    int numberOfSectionsInTableView(UITableView *) override { return int(groups.size()); }
    int numberOfRowsInSection(UITableView *, int section) override { return int(groups.at(section).second.size()); }
    QString titleForHeaderInSection(UITableView *, int section) override { return groups.at(section).first; }
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 120; }
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override
    {
        // The cast holds because this table only puts ChannelListTableCell_thumb under that
        // identifier. Null means there is no cell to reuse.
        auto *cell = static_cast<ChannelListTableCell_thumb *>(tableView->dequeueReusableCellWithIdentifier("sourcecell"));
        if (!cell)
            cell = new ChannelListTableCell_thumb(UITableViewCell::Style::Subtitle, "sourcecell");
        // Runs for new and reused cells alike, so a reused one does not keep its former channel.
        cell->fillDataSource(groups.at(indexPath.section).second.at(indexPath.row).toMap());
        return cell;
    }

    QList<QPair<QString, QVariantList>> groups;
    UITableView *table;
};

} // namespace

TEST_F(ThumbTest, AChannelListOfThumbnailRowsOnPhoneAndTablet)
{
    const QString folder = TestSupport::freshDirectory("streams");
    // No clip is made under the name "gone", so that address has nothing behind it and serves as
    // the failing stream.
    for (const char *source : {"smptehdbars", "testsrc2", "mandelbrot", "rgbtestsrc", "yuvtestsrc", "cellauto"})
        ASSERT_TRUE(makeClip(folder + "/" + source + ".mp4", source)) << source;
    LoopbackMediaServer media(folder, LoopbackMediaServer::Files);
    auto stream = [&](const QString &name) { return entry(media.url(name + ".mp4")); };
    const QList<QPair<QString, QVariantList>> groups = {
        {"央视", {channel("CCTV-1 综合", {stream("smptehdbars")}), channel("CCTV-5 体育", {stream("gone"), stream("testsrc2")}),
                  channel("停播频道", {stream("gone")})}},
        {"卫视", {channel("湖南卫视", {stream("rgbtestsrc")}), channel("东方卫视", {stream("yuvtestsrc")}),
                  channel("浙江卫视", {stream("cellauto")}), channel("CCTV-新闻", {stream("mandelbrot")})}},
    };

    for (auto [idiom, file] : {std::pair{Device::Idiom::Phone, "channel-thumbnails-phone.png"},
                               std::pair{Device::Idiom::Tablet, "channel-thumbnails-tablet.png"}}) {
        // Set before the window and the list exist, so both are built under the idiom being
        // tested.
        Device::setIdiom(idiom);
        UIWindow window;
        auto list = std::make_shared<ThumbnailChannelList>(window.bounds(), groups);
        auto nav = std::make_shared<MenuNavigationController>(list);
        nav->navigationBar()->setBarTintColor(UIColorRGB(178, 0, 16));
        nav->navigationBar()->setTitleColor(Qt::white);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        // Pictures and spinners are final only after the thumbnail work has ended.
        ASSERT_TRUE(settles());

        for (UITableViewCell *visible : list->table->visibleCells()) {
            auto *cell = static_cast<ChannelListTableCell_thumb *>(visible);
            const QVariantList entries = cell->urlArray().value_or(QVariantList());
            // In these groups a working stream, if there is one, stands last, so the last entry
            // decides: CCTV-5 has gone, then testsrc2, and must show testsrc2; 停播频道 has only gone
            // and must show no picture. Each channel needs at least one entry for last().
            const QString last = entries.last().toMap().value("Content").toString();
            const bool hasStream = !last.endsWith("gone.mp4");
            EXPECT_EQ(showsThumbnailOf(*cell, last), hasStream) << qPrintable(cell->nameLabel()->text());
            EXPECT_FALSE(cell->loadwaitingAct()->isAnimating()) << qPrintable(cell->nameLabel()->text());
        }
        saveScreenshot(window, file);
        // Leaves the phone idiom behind for whatever runs after the tablet pass.
        Device::setIdiom(Device::Idiom::Phone);
    }
}
