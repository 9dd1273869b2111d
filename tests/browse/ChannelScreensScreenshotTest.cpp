// The phone channel screens with the test channel list, portrait and landscape, saved into the
// build tree for a look.
#include "ChannelStore.h"
#include "LiveViewController_iphone.h"
#include "LiveViewController_search_iphone.h"
#include "LoopbackHttpServer.h"
#include "MenuNavigationController.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIImageView.h"
#include "UIWindow.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

class ChannelScreensScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Logos: a coloured badge per address, as the logo cache would hand them out.
        UIImageView::setURLImageLoader([](QObject *, const QString &url, UIImageView::ImageCallback done) {
            QImage logo(88, 88, QImage::Format_ARGB32);
            logo.fill(Qt::transparent);
            QPainter painter(&logo);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor::fromHsv(int(qHash(url) % 360), 160, 200));
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(4, 4, 80, 80), 16, 16);
            done(logo);
        });
        mirror.route("GET", "/list.xml", {.body = TestSupport::readFile(LIVETV_TEST_DATA_DIR "/channel-list.xml")});
        for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
            Settings::set(name, mirror.url("/list.xml"));
        CustomChDataHelper::getInstance().AddChannelData({{"name", "我的频道"}, {"url", "http://127.0.0.1:1/mine.m3u8"}});
        window.makeKeyAndVisible();
    }
    void TearDown() override { UIImageView::setURLImageLoader({}); }

    void show(const UIViewController::Ptr &screen)
    {
        window.setRootViewController(std::make_shared<MenuNavigationController>(screen));
    }
    void save(const QString &name)
    {
        TestSupport::waitUntil([] { return false; }, 300);
        const QString dir = QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(window.grab().toImage().save(dir + "/" + name));
    }

    LoopbackHttpServer mirror;
    UIWindow window;
};

} // namespace

TEST_F(ChannelScreensScreenshotTest, AllChannelsPortraitAndLandscape)
{
    auto screen = LiveViewController_iphone::initWithFrame(QRectF(0, 0, 375, 667));
    show(screen);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return screen->mainTableView()->numberOfSections() == 5; }));
    save("phone-all-channels.png");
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
