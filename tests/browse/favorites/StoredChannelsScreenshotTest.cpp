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
            ChannelListFixtures::channelNamed("综合频道"),
            ChannelListFixtures::channelNamed("南方卫视"),
            userChannel("我的频道", "http://h/mine.m3u8"),
            ChannelListFixtures::channelNamed("东方卫视"),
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
