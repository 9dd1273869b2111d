// The phone favourites and recents pages with a few channels, portrait and landscape, saved into
// the build tree for a look.
#include "../BrowseFixtures.h"
#include "../ChannelScreenshotFixture.h"
#include "ChannelStore.h"
#include "StoredChannelsPage_iphone.h"

using namespace BrowseFixtures;

namespace {

class StoredChannelsScreenshotTest : public ChannelScreenshotFixture
{
protected:
    void SetUp() override
    {
        ChannelScreenshotFixture::SetUp();
        ConfigAgent::getInstance().Appstate = "1"; // a list past review: rows offer the guide
        // Newest first, as the stores keep them.
        const QVariantList channels = {
            channel("CCTV-1 综合", {entry("http://h/1.m3u8")}, {{"iconURL", "http://logo/1.png"}, {"l", "cctv1"}}),
            channel("湖南卫视", {entry("http://h/2.m3u8")}, {{"iconURL", "http://logo/2.png"}, {"l", "hunan"}}),
            userChannel("我的频道", "http://h/mine.m3u8"),
            channel("东方卫视", {entry("http://h/3.m3u8")}, {{"iconURL", "http://logo/3.png"}, {"l", "dongfang"}}),
        };
        for (auto it = channels.crbegin(); it != channels.crend(); ++it) {
            FavChDataHelper::getInstance().AddChannelData(it->toMap());
            RecentChDataHelper::getInstance().AddChannelData(it->toMap());
        }
    }
};

} // namespace

TEST_F(StoredChannelsScreenshotTest, FavouritesPortraitLandscapeAndEditing)
{
    auto page = FavChPageController_iphone::initWithFrame(QRectF(0, 0, 375, 667));
    show(page);
    ASSERT_EQ(page->tableController().mainView()->numberOfRowsInSection(0), 4);
    save("phone-favourites.png");
    page->editTable();
    save("phone-favourites-editing.png");
    page->editTable();
    ASSERT_TRUE(window.rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    save("phone-favourites-landscape.png");
}

TEST_F(StoredChannelsScreenshotTest, RecentsPortraitAndLandscape)
{
    auto page = RecentChPageController_iphone::initWithFrame(QRectF(0, 0, 375, 667));
    show(page);
    ASSERT_EQ(page->tableController().mainView()->numberOfRowsInSection(0), 4);
    save("phone-recents.png");
    ASSERT_TRUE(window.rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    save("phone-recents-landscape.png");
}
