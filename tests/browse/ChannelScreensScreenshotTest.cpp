// The phone channel screens with the test channel list, portrait and landscape, saved into the
// build tree for a look.
#include "ChannelScreenshotFixture.h"
#include "ChannelStore.h"
#include "LiveViewController_iphone.h"
#include "LiveViewController_search_iphone.h"
#include "LoopbackHttpServer.h"
#include "Settings.h"

namespace {

// Serves a channel list from a loopback server, shows a phone screen in the fixture's window and
// saves a picture in each orientation. The pictures are for looking at: a test fails when the list
// does not arrive, the rotation is refused or a file cannot be saved, not when the drawing
// changes.
class ChannelScreensScreenshotTest : public ChannelScreenshotFixture
{
protected:
    void SetUp() override
    {
        ChannelScreenshotFixture::SetUp();
        mirror.route("GET", "/list.xml", {.body = TestSupport::demoChannelList(mirror.url(""))});
        // All eight settings name the same list, so it does not matter which of them the program
        // reads.
        for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
            Settings::set(name, mirror.url("/list.xml"));
        CustomChDataHelper::getInstance().AddChannelData({{"name", "我的频道"}, {"url", "http://127.0.0.1:1/mine.m3u8"}});
    }

    LoopbackHttpServer mirror;
};

} // namespace

TEST_F(ChannelScreensScreenshotTest, AllChannelsPortraitAndLandscape)
{
    auto screen = LiveViewController_iphone::initWithFrame(QRectF(0, 0, 375, 667));
    show(screen);
    // The list comes over HTTP, so a picture taken without this wait could show the screen before
    // its groups are there.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return screen->mainTableView()->numberOfSections() == 5; }));
    save("phone-all-channels.png");
    // The save that follows lets 300 ms pass before it grabs the window, which gives the new
    // layout time to settle.
    ASSERT_TRUE(window.rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    save("phone-all-channels-landscape.png");
}

TEST_F(ChannelScreensScreenshotTest, SearchWithATextPortraitAndLandscape)
{
    // The all-channels screen stores the list that the search screen then reads.
    auto all = LiveViewController_iphone::initWithFrame(QRectF(0, 0, 375, 667));
    show(all);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return all->mainTableView()->numberOfSections() == 5; }));
    auto search = LiveViewController_search_iphone::initWithFrame(QRectF(0, 0, 375, 667));
    show(search);
    search->searchBar()->setText("卫视");
    save("phone-search.png");
    ASSERT_TRUE(window.rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    save("phone-search-landscape.png");
}
