// The pages that fill the window in the launched application (a channel's player in full
// screen, a local video's player, the in-app browser; on the tablet and on the phone) while the
// window's edge is dragged through sizes of both shapes: at each size the page covers the window
// exactly, its controls lie inside it, and the picture, read from the X server's composed
// screen, is fitted to the window as a start at that size fits it. And a popover that hangs
// from the tablet's title bar in a short window.
#include "PlayingPictureFixture.h"

#include "Directories.h"
#include "LaunchedProgram.h"
#include "LayoutChecks.h"
#include "LeftMenuViewController.h"
#include "LocalMedieViewController.h"
#include "PassSettingViewController.h"
#include "ScreenChecks.h"
#include "SideMenuViewController.h"
#include "UIDrawerController.h"
#include "UILabel.h"
#include "UITableViewCell.h"
#include "WebBrowserViewController.h"

#include <QFile>

#include <algorithm>

namespace {

enum class Page { ChannelInFullScreen, LocalVideo, Browser };

struct FillingCase
{
    const char *name;
    Device::Idiom idiom;
    Page page;
};

void PrintTo(const FillingCase &fillingCase, std::ostream *out)
{
    *out << fillingCase.name;
}

// From the form's own size: the other shape at another size than a turn gives, a short one of
// the first shape, one of the same shape (no turn at all), and the own size again.
QList<QSize> sizesFor(Device::Idiom idiom)
{
    if (idiom == Device::Idiom::Tablet) // 1024x768 in landscape
        return {QSize(700, 1000), QSize(1000, 500), QSize(1200, 800), QSize(1024, 768)};
    return {QSize(700, 400), QSize(420, 760), QSize(340, 600), QSize(375, 667)}; // 375x667
}

// The flat orange picture's pixels, also where a bar's shade lies over them (never the bars'
// own greys or the black around the picture).
bool isPicture(QRgb pixel)
{
    return qRed(pixel) > 120 && qRed(pixel) - qGreen(pixel) > 40 && qGreen(pixel) - qBlue(pixel) > 40;
}

QRect pictureBox(const QImage &image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (isPicture(line[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where the 320x240 picture lies when it is fitted whole into an area of `size`.
QRect fittedPicture(const QSize &size)
{
    const double scale = std::min(size.width() / 320.0, size.height() / 240.0);
    const QSizeF picture(320 * scale, 240 * scale);
    return QRectF(QPointF((size.width() - picture.width()) / 2, (size.height() - picture.height()) / 2), picture).toRect();
}

bool alike(const QRect &a, const QRect &b)
{
    constexpr int kEdge = 3; // a scaled picture's edge is blended over a pixel or two
    return std::abs(a.left() - b.left()) <= kEdge && std::abs(a.top() - b.top()) <= kEdge
           && std::abs(a.right() - b.right()) <= kEdge && std::abs(a.bottom() - b.bottom()) <= kEdge;
}

std::string describe(const QRectF &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

QString sizeName(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

class FillingPagesTest : public PlayingPictureFixture, public ::testing::WithParamInterface<FillingCase>
{
protected:
    void TearDown() override
    {
        PlayingPictureFixture::TearDown();
        if (!localVideo.isEmpty())
            QFile::remove(localVideo);
    }

    bool tablet() const { return GetParam().idiom == Device::Idiom::Tablet; }

    // A click through the X server at the middle of what shows of the view.
    void click(QWidget *view)
    {
        ASSERT_NE(view, nullptr);
        const QRect shown = ScreenChecks::visibleRect(view, window);
        ASSERT_FALSE(shown.isEmpty()) << qPrintable(ScreenChecks::describe(view));
        ASSERT_TRUE(LaunchedProgram::tapWindow(window, shown.center()));
    }

    // The player's controls hide by themselves: a click on the picture brings them back.
    void clickPlayerControl(const std::shared_ptr<VqMovieViewController> &player, UIButton *control)
    {
        if (player->getHiddenHud())
            click(player->frameView());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->getHiddenHud() && player->bottomHUD()->alpha() == 1; }, 5000));
        click(control);
    }

    void openPage()
    {
        switch (GetParam().page) {
        case Page::ChannelInFullScreen:
            playFirstChannel();
            if (tablet()) // the phone plays in full screen from the start
                enterFullScreen();
            player = flow->vc();
            break;
        case Page::LocalVideo:
            playLocalVideo();
            break;
        case Page::Browser:
            openBrowser();
            break;
        }
    }

    // The black backdrop covers the window from the moment it shows, while it fades in.
    void enterFullScreen()
    {
        const auto playing = flow->vc();
        ASSERT_TRUE(playing);
        clickPlayerControl(playing, playing->fullscreenButton());
        UIView *backdrop = playing->movieBackgroundView();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return backdrop->superview() == window; }, 5000));
        EXPECT_EQ(describe(backdrop->frame()), describe(window->bounds()));
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return playing->moviefullscreen() && playing->view()->superview() == backdrop && playing->view()->alpha() == 1;
        }, 5000));
    }

    // Full screen left at one size, the window resized, and full screen entered again: the
    // player goes back into its page at the page's size and comes out at the window's.
    void leaveAndEnterFullScreenAt(const QSize &size)
    {
        clickPlayerControl(player, player->fullscreenButton());
        PlayerPager *page = detail->playerPagerView();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->moviefullscreen() && player->view()->superview() == page->view(); }, 5000));
        // Left once its backdrop has faded out and gone: full screen is then entered afresh.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->movieBackgroundView()->superview(); }, 5000));
        resizeTo(size);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return player->view()->frame() == page->view()->bounds(); }, 5000))
            << describe(player->view()->frame()) << " in a page of " << describe(page->view()->bounds());
        enterFullScreen();
        expectTheWindowFilled(QStringLiteral("entered-again-%1").arg(sizeName(size)));
    }

    // The local video closed with its back button and a channel played at once, while the
    // closed player's picture still fades out: the channel shows over the window.
    void closeAndPlayAChannel()
    {
        clickPlayerControl(player, player->doneButton());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !player->view()->window() || player->view()->window() != window; }, 5000));
        player.reset();
        if (tablet()) {
            auto *navigation = dynamic_cast<UINavigationController *>(detail->presentedViewController());
            ASSERT_NE(navigation, nullptr);
            detail->dismissViewController(false);
        } else {
            LeftMenuViewController *menu = static_cast<AppDelegate_iphone *>(application.get())->leftMenu();
            menu->didSelectRowAtIndexPath(menu->tableView(), {0, 0}); // all channels
        }
        playFirstChannel();
        ASSERT_FALSE(HasFatalFailure());
        player = flow->vc();
        if (tablet())
            enterFullScreen();
        expectTheWindowFilled("channel-after-local-video");
    }

    void resizeTo(const QSize &size)
    {
        ASSERT_TRUE(LaunchedProgram::resizeWindow(window, size));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return window->frame().size() == QSizeF(size); }, 10000));
    }

    // The local videos screen, from the tablet's settings popover or the phone's side menu; a
    // click on the video's row plays it.
    void playLocalVideo()
    {
        LocalMedieViewController *local = tablet() ? openTabletLocalVideos() : openPhoneLocalVideos();
        ASSERT_NE(local, nullptr);
        UITableView *files = local->mainTableView();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return files->numberOfRowsInSection(0) >= 1 && files->cellForRowAtIndexPath({0, 0}); }));
        TestSupport::waitUntil([] { return false; }, 500); // the screen slides in
        click(files->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return (player = local->vc()) && player->frameView(); }, 20000));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return pictureBox(ScreenChecks::composedImage(window)).width() > 100; }, 20000))
            << "the local video's picture never reached the screen";
    }

    LocalMedieViewController *openTabletLocalVideos()
    {
        click(detail->aboutmeBtn());
        UIPopoverController *popover = nullptr;
        PassSettingViewController *settings = nullptr;
        const bool shown = TestSupport::waitUntil([&] {
            popover = detail->popoverControllerAbout();
            auto navigation = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
            settings = navigation ? dynamic_cast<PassSettingViewController *>(navigation->viewControllers().front().get()) : nullptr;
            return settings && popover->isPopoverVisible();
        });
        if (!shown) {
            ADD_FAILURE() << "the settings popover never showed";
            return nullptr;
        }
        int row = 0;
        while (row < PassSettingViewController::kRowCount && PassSettingViewController::rowTitleKey(row) != "LOCAL_SEGMENTNAME")
            ++row;
        click(settings->mainTableView()->cellForRowAtIndexPath({0, row}));
        LocalMedieViewController *local = nullptr;
        TestSupport::waitUntil([&] {
            auto *navigation = dynamic_cast<UINavigationController *>(detail->presentedViewController());
            local = navigation ? dynamic_cast<LocalMedieViewController *>(navigation->topViewController()) : nullptr;
            return local != nullptr;
        });
        return local;
    }

    LocalMedieViewController *openPhoneLocalVideos()
    {
        auto *phone = static_cast<AppDelegate_iphone *>(application.get());
        phone->drawerController()->openDrawerSide(UIDrawerController::Side::Left, false);
        UITableView *menu = phone->leftMenu()->tableView();
        for (int section : {0, 1})
            for (int index = 0; index < menu->numberOfRowsInSection(section); ++index)
                if (SideMenuViewController::rowAt({section, index}) == SideMenuViewController::Row::LocalVideos)
                    click(menu->cellForRowAtIndexPath({section, index}));
        LocalMedieViewController *local = nullptr;
        TestSupport::waitUntil([&] {
            auto *navigation = dynamic_cast<UINavigationController *>(phone->drawerController()->centerViewController());
            local = navigation ? dynamic_cast<LocalMedieViewController *>(navigation->topViewController()) : nullptr;
            return local != nullptr;
        });
        return local;
    }

    // A channel whose stream does not answer goes on to its web page, in the in-app browser.
    void openBrowser()
    {
        const QString channel = QString::fromUtf8("体育频道");
        const auto showsChannel = [&](UITableViewCell *cell) {
            const QList<UILabel *> labels = cell ? cell->findChildren<UILabel *>() : QList<UILabel *>();
            return std::any_of(labels.begin(), labels.end(), [&](UILabel *label) { return label->text() == channel; });
        };
        UITableViewCell *row = nullptr;
        for (int section = 0; section < table->numberOfSections() && !row; ++section)
            for (int index = 0; index < table->numberOfRowsInSection(section) && !row; ++index)
                if (showsChannel(table->cellForRowAtIndexPath({section, index}))) {
                    table->scrollToRowAtIndexPath({section, index}, UITableViewScrollPosition::Middle, false);
                    row = table->cellForRowAtIndexPath({section, index});
                }
        ASSERT_NE(row, nullptr) << "no row of " << qPrintable(channel);
        click(row);
        UIViewController *presenter = tablet() ? static_cast<UIViewController *>(detail)
                                               : static_cast<AppDelegate_iphone *>(application.get())->liveViewController_iphone();
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            auto *navigation = dynamic_cast<UINavigationController *>(presenter->presentedViewController());
            browser = navigation ? dynamic_cast<WebBrowserViewController *>(navigation->topViewController()) : nullptr;
            return browser != nullptr;
        }, 20000));
        TestSupport::waitUntil([] { return false; }, 600); // the browser slides up
    }

    // The window at its size: its topmost view (the page) covers it, the page's bars lie at its
    // edges and its controls inside it; a player's picture shows fitted to it on the screen.
    void expectTheWindowFilled(const QString &stop)
    {
        const QString name = QStringLiteral("filling-%1-%2").arg(QString::fromLatin1(GetParam().name), stop);
        SCOPED_TRACE(name.toStdString());
        const QSize size = window->size();
        const QRect whole(QPoint(), size);
        QRect shown;
        if (player) {
            // The picture takes its new size with the next frame drawn.
            TestSupport::waitUntil([&] { return alike(shown = pictureBox(ScreenChecks::composedImage(window)), fittedPicture(size)); }, 5000);
            EXPECT_TRUE(alike(shown, fittedPicture(size)))
                << "the picture shows at " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
                << " in the window, fitted it lies at " << fittedPicture(size).x() << "," << fittedPicture(size).y() << " "
                << fittedPicture(size).width() << "x" << fittedPicture(size).height();
        }
        UIView *page = window->subviews().last();
        EXPECT_EQ(describe(page->frame()), describe(window->bounds())) << qPrintable(ScreenChecks::describe(page));
        if (player) {
            EXPECT_EQ(describe(QRectF(player->view()->mapTo(window, QPoint()), player->view()->size())), describe(window->bounds()));
            const QRect bottomBar(player->bottomHUD()->mapTo(window, QPoint()), player->bottomHUD()->size());
            EXPECT_EQ(bottomBar.bottom(), whole.bottom());
            EXPECT_EQ(bottomBar.width(), size.width());
            if (UILabel *title = player->titleLable())
                EXPECT_NEAR(title->mapTo(window, title->rect().center()).x(), whole.center().x(), 1);
        } else {
            const QRect toolbar(browser->toolbar()->mapTo(window, QPoint()), browser->toolbar()->size());
            EXPECT_EQ(toolbar.bottom(), whole.bottom());
            EXPECT_EQ(toolbar.width(), size.width());
        }
        EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::placement(window)));
        if (player)
            expectButtonRowAsAtStart(size);
        QDir().mkpath(QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots"));
        ScreenChecks::composedImage(window).save(QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/%1.png").arg(name));
    }

    // The player's row of buttons, centred in the window with the spacing a player started at
    // this size has (wider in landscape), whatever sizes the window took before.
    void expectButtonRowAsAtStart(const QSize &size)
    {
        const bool landscape = size.width() > size.height();
        const double spacing = tablet() ? (landscape ? 100 : 82) : (landscape ? 90 : 45);
        const double playLeft = size.width() / 2.0 - (tablet() ? 50 : 25);
        const UIButton *row[] = {player->lockRotateButton(), player->rewindButton(), player->playButton(), player->forwardButton()};
        for (int place = 0; place < 4; ++place)
            EXPECT_NEAR(row[place]->mapTo(window, QPoint()).x(), playLeft + (place - 2) * spacing, 1)
                << "button " << place << " of the row at " << qPrintable(sizeName(size));
    }

    QString localVideo;
    std::shared_ptr<VqMovieViewController> player;
    WebBrowserViewController *browser = nullptr;
};

TEST_P(FillingPagesTest, FollowsEveryWindowSize)
{
    if (GetParam().page == Page::LocalVideo) {
        localVideo = Directories::documents() + "/orange.ts";
        QFile::remove(localVideo);
        ASSERT_TRUE(QFile::copy(MediaFixtures::path("flat.ts"), localVideo));
    }
    launch(GetParam().idiom);
    openPage();
    ASSERT_FALSE(HasFatalFailure());
    for (const QSize &size : sizesFor(GetParam().idiom)) {
        resizeTo(size);
        expectTheWindowFilled(sizeName(size));
    }
    if (GetParam().page == Page::ChannelInFullScreen && tablet())
        leaveAndEnterFullScreenAt(QSize(1000, 500));
    if (GetParam().page == Page::LocalVideo)
        closeAndPlayAChannel();
}

INSTANTIATE_TEST_SUITE_P(Pages, FillingPagesTest,
                         ::testing::Values(FillingCase{"tablet-fullscreen", Device::Idiom::Tablet, Page::ChannelInFullScreen},
                                           FillingCase{"tablet-local-video", Device::Idiom::Tablet, Page::LocalVideo},
                                           FillingCase{"tablet-browser", Device::Idiom::Tablet, Page::Browser},
                                           FillingCase{"phone-player", Device::Idiom::Phone, Page::ChannelInFullScreen},
                                           FillingCase{"phone-local-video", Device::Idiom::Phone, Page::LocalVideo},
                                           FillingCase{"phone-browser", Device::Idiom::Phone, Page::Browser}),
                         [](const ::testing::TestParamInfo<FillingCase> &info) {
                             return QString::fromLatin1(info.param.name).replace('-', '_').toStdString();
                         });

class TitleBarPopoverTest : public PlayingPictureFixture
{
};

// In a short window a channel plays; each popover that its title bar's buttons open (the guide,
// the settings) hangs below the bar: the bar, its title and the button stay in sight, and the
// pane stays inside the window.
TEST_F(TitleBarPopoverTest, HangsBelowTheBarInAShortWindow)
{
    launch(Device::Idiom::Tablet);
    playFirstChannel();
    ASSERT_FALSE(HasFatalFailure());
    const QSize size(1000, 500);
    ASSERT_TRUE(LaunchedProgram::resizeWindow(window, size));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window->frame().size() == QSizeF(size); }, 10000));
    struct Opener
    {
        const char *name;
        UIButton *button;
        std::function<UIPopoverController *()> popover;
    };
    const Opener openers[] = {
        {"guide", detail->playerlistBtn(), [&] { return detail->popoverControllerPlayerlist(); }},
        {"settings", detail->aboutmeBtn(), [&] { return detail->popoverControllerAbout(); }},
    };
    for (const Opener &opener : openers) {
        SCOPED_TRACE(opener.name);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !opener.button->isHidden(); }));
        const QRect shown = ScreenChecks::visibleRect(opener.button, window);
        ASSERT_FALSE(shown.isEmpty());
        ASSERT_TRUE(LaunchedProgram::tapWindow(window, shown.center()));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return opener.popover() && opener.popover()->isPopoverVisible(); }));
        TestSupport::waitUntil([] { return false; }, 300);
        const QRectF pane = opener.popover()->paneFrame();
        const QRectF button(opener.button->mapTo(window, QPoint()), opener.button->size());
        EXPECT_GE(pane.top(), button.bottom());
        EXPECT_LE(pane.bottom(), size.height());
        // The popover's dimming lies over the whole window; the pane must keep clear of what
        // the button and the title draw.
        for (QWidget *inSight : {static_cast<QWidget *>(detail->titleLable()), static_cast<QWidget *>(opener.button)}) {
            const QRectF drawn = ScreenChecks::drawnRect(inSight).translated(inSight->mapTo(window, QPoint()));
            EXPECT_FALSE(pane.intersects(drawn)) << qPrintable(ScreenChecks::describe(inSight));
        }
        EXPECT_TRUE(ScreenShot::save(window, QStringLiteral("tablet-short-window-%1-popover").arg(QString::fromLatin1(opener.name))));
        opener.popover()->tapOutside();
    }
}

} // namespace
