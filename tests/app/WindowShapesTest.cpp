// The launched application while its window changes shape, driven through the X server as a
// user does it (keys, clicks, a dragged window edge): the first-start disclaimer, the
// phone's search turned while shown, the tablet's player page through a run of window sizes
// and the section index of the tablet's list beside the detail page and in its popover.
#include "AppDelegate_main.h"
#include "AppTestSupport.h"
#include "Bundle.h"
#include "ConfigAgent.h"
#include "DetailViewPage.h"
#include "Device.h"
#include "LaunchedProgram.h"
#include "LayoutChecks.h"
#include "LiveViewController.h"
#include "LiveViewController_search_iphone.h"
#include "LoopbackHttpServer.h"
#include "LoopbackMediaServer.h"
#include "MasterViewController.h"
#include "MediaFixtures.h"
#include "PhoneAppFixture.h"
#include "PlayerPager.h"
#include "ScreenChecks.h"
#include "ScreenShot.h"
#include "TabletAppFixture.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UIAlertView.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIPopoverController.h"
#include "UISearchBar.h"
#include "UISplitViewController.h"
#include "UITableView.h"
#include "UITextView.h"
#include "UIWindow.h"
#include "UserDefaults.h"
#include "VqMovieViewController.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using AppTestSupport::demoList;

bool isLandscape(const UIWindow *window)
{
    return UIInterfaceOrientationIsLandscape(window->interfaceOrientation()) && window->width() > window->height();
}

// Ctrl+R on the keyboard turns the device; true once the window has the other shape.
bool turn(UIWindow *window)
{
    const bool wasLandscape = isLandscape(window);
    return LaunchedProgram::pressKeys(window, "ctrl+r")
           && TestSupport::waitUntil([&] { return isLandscape(window) != wasLandscape; }, 10000);
}

void pointMirrorsAt(const LoopbackHttpServer &mirror)
{
    for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        Settings::set(name, mirror.url("/list.xml"));
}

// The first start in either form: the disclaimer's text, laid out as wide as it shows, lies
// whole in the alert with both its buttons, in each language and orientation; where the window
// has room for it the text does not scroll, and where it scrolls, its bar goes with it.
TEST(WindowShapes, TheFirstStartDisclaimerShowsItsTextWhole)
{
    const struct
    {
        Device::Idiom idiom;
        const char *form;
        const char *delegate;
    } forms[] = {{Device::Idiom::Phone, "phone", "AppDelegate_iphone"}, {Device::Idiom::Tablet, "tablet", "AppDelegate_main"}};
    for (const auto &form : forms)
        for (const char *language : {"en", "zh-Hans"}) {
            SCOPED_TRACE(std::string(form.form) + " " + language);
            Device::setIdiom(form.idiom);
            Bundle::setLanguage(language);
            LoopbackHttpServer mirror;
            mirror.route("GET", "/list.xml", {.body = TestSupport::demoChannelList(mirror.url(""))});
            pointMirrorsAt(mirror);
            UserDefaults::standard().removeObjectForKey("Accept_Disclaimer");
            AppTestSupport::keepDesktopInTheTest([](const QUrl &) {}, [](const QUrl &) {}, [](int) {});
            std::unique_ptr<AppDelegate> application = AppDelegate::create(form.delegate);
            ASSERT_TRUE(application->launch());
            UIWindow *window = application->window();
            ASSERT_TRUE(TestSupport::waitUntil([&] { return application->disclaimerAlert() && application->disclaimerAlert()->isVisible(); }));
            UIAlertView *alert = application->disclaimerAlert();
            auto *text = qobject_cast<UITextView *>(alert->contentView());
            ASSERT_NE(text, nullptr);
            for (int turned = 0; turned < 2; ++turned) {
                SCOPED_TRACE(isLandscape(window) ? "landscape" : "portrait");
                EXPECT_TRUE(LayoutChecks::notCovered(text));
                for (int button = 0; button < alert->numberOfButtons(); ++button)
                    EXPECT_TRUE(LayoutChecks::notCovered(alert->buttonAtIndex(button))) << button;
                TestSupport::waitUntil([] { return false; }, 200);
                EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::textFits(window) + ScreenChecks::placement(window)));
                EXPECT_TRUE(ScreenShot::save(window, QStringLiteral("%1-first-start-disclaimer-%2-%3")
                                                         .arg(QString::fromLatin1(form.form), QString::fromLatin1(language),
                                                              isLandscape(window) ? "landscape" : "portrait")));
                if (turned == 0)
                    ASSERT_TRUE(turn(window));
            }
            AppTestSupport::endLaunch(application);
            AppTestSupport::forgetChannelList();
        }
    Bundle::setLanguage("en");
    Device::setIdiom(Device::Idiom::Phone);
}

class PhoneSearchTurnedTest : public PhoneAppFixture
{
};

// Search opened in landscape, then turned to portrait and back: its bar spans the room between
// the menu button and the bar's end each time, and the typed text shows in its field.
TEST_F(PhoneSearchTurnedTest, SearchOpenedInLandscapeFollowsEveryTurn)
{
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        Bundle::setLanguage(language);
        UserDefaults::standard().removeObjectForKey("Accept_Disclaimer");
        launch();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
        delegate->disclaimerAlert()->pressButton(1);
        UIWindow *window = delegate->window();
        ASSERT_TRUE(turn(window));
        choose(Row::Search);
        auto *search = dynamic_cast<LiveViewController_search_iphone *>(centerScreen());
        ASSERT_NE(search, nullptr);
        UISearchBar *bar = search->searchBar();
        auto *field = bar->findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        const QString typed = QString::fromUtf8("频道");
        // One key event per character carrying it as its text, as an input method gives them.
        for (const QChar character : typed) {
            QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
        for (int turned = 0; turned < 3; ++turned) {
            SCOPED_TRACE(isLandscape(window) ? "landscape" : "portrait");
            UINavigationBar *navigationBar = search->navigationController()->navigationBar();
            TestSupport::waitUntil([] { return false; }, 100);
            // Beside the menu button (at most 40 points with its margins) and the bar's margin.
            EXPECT_GE(bar->frame().width(), navigationBar->frame().width() - 40 - 8);
            EXPECT_LE(bar->frame().right(), navigationBar->frame().width());
            EXPECT_EQ(field->text(), typed);
            EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(typed) + 40);
            EXPECT_TRUE(LayoutChecks::notCovered(bar));
            EXPECT_TRUE(ScreenShot::save(window, QStringLiteral("phone-search-turned-%1-%2-%3")
                                                     .arg(QString::fromLatin1(language)).arg(turned)
                                                     .arg(isLandscape(window) ? "landscape" : "portrait")));
            if (turned < 2)
                ASSERT_TRUE(turn(window));
        }
        AppTestSupport::endLaunch(delegate);
        AppTestSupport::forgetChannelList();
    }
    Bundle::setLanguage("en");
}

class TabletWindowTest : public TabletAppFixture
{
protected:
    // A tap through the X server at the middle of what shows of the view.
    bool tap(QWidget *view)
    {
        UIWindow *window = application.window();
        const QRect shown = ScreenChecks::visibleRect(view, window);
        return !shown.isEmpty() && LaunchedProgram::tapWindow(window, shown.center());
    }
};

// A channel plays while the window's edge is dragged through three sizes, a short one among
// them: at each the page and its player are laid out as a start at that size lays them out,
// with the player no taller than the page leaves room for.
TEST_F(TabletWindowTest, ThePlayerPageFollowsEveryWindowSize)
{
    const QString hls = MediaFixtures::path("hls/index.m3u8");
    ASSERT_FALSE(hls.isEmpty());
    LoopbackMediaServer media(MediaFixtures::directory(), LoopbackMediaServer::Files);
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = demoList(mirror.url(""), media.url("hls/index.m3u8"))});
    pointMirrorsAt(mirror);
    launch();
    UIWindow *window = application.window();
    ASSERT_TRUE(window->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    UITableView *table = master->liveViewController()->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() >= 1 && table->numberOfRowsInSection(0) >= 1; }, 10000));
    ASSERT_TRUE(tap(table->cellForRowAtIndexPath({0, 0})));
    PlayRequestFlow &flow = detail->playerPagerView()->flow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return flow.vc() && flow.tipView()->isHidden(); }, 20000));

    for (const QSize size : {QSize(1024, 480), QSize(1024, 360), QSize(768, 1024)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        ASSERT_TRUE(LaunchedProgram::resizeWindow(window, size));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return window->frame().size() == QSizeF(size); }, 10000));
        const bool landscape = size.width() > size.height();
        EXPECT_EQ(isLandscape(window), landscape);
        const double pageLeft = landscape ? UISplitViewController::kMasterWidth + 1 : 0;
        UIView *page = detail->view();
        UIView *pager = detail->playerPagerView()->view();
        const auto player = flow.vc();
        ASSERT_TRUE(player);
        const QRectF expectedPager(5, 69, size.width() - pageLeft - 10, std::min(600.0, size.height() - 69.0));
        // The player takes the page's size once the layout's short pause is over.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return player->view()->frame() == QRectF(QPointF(), expectedPager.size()); }, 5000))
            << player->view()->frame().width() << "x" << player->view()->frame().height();
        EXPECT_EQ(page->frame(), QRectF(pageLeft, 0, size.width() - pageLeft, size.height()));
        EXPECT_EQ(pager->frame(), expectedPager);
        EXPECT_NEAR(detail->titleLable()->frame().center().x(), page->frame().width() / 2, 1);
        EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::placement(window)));
        TestSupport::waitUntil([] { return false; }, 300);
        EXPECT_TRUE(ScreenShot::save(window, QStringLiteral("tablet-resized-%1x%2").arg(size.width()).arg(size.height())));
    }
    detail->playerPagerView()->stopVedioAll();
}

// The list's index shows every title whole: beside the detail page, where the divider follows
// the pane, and in portrait in the popover the title bar's menu button opens.
TEST_F(TabletWindowTest, TheSectionIndexShowsWholeBesideTheDetailAndInThePopover)
{
    LoopbackHttpServer mirror;
    mirror.route("GET", "/list.xml", {.body = demoList(mirror.url(""), mirror.url("/none.m3u8"))});
    pointMirrorsAt(mirror);
    launch();
    UIWindow *window = application.window();
    ASSERT_TRUE(window->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    UITableView *table = master->liveViewController()->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() >= 3 && table->sectionIndexView(); }, 10000));
    ASSERT_TRUE(table->sectionIndexTitles().contains(QString::fromUtf8("央视频道")));
    EXPECT_TRUE(LayoutChecks::notCovered(table->sectionIndexView()));
    EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::placement(window)));

    ASSERT_TRUE(turn(window));
    UIView *menuButton = detail->toolbar()->viewWithTag(DetailViewPage::kMasterButtonTag);
    ASSERT_NE(menuButton, nullptr);
    ASSERT_TRUE(tap(menuButton));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return detail->popoverController() && detail->popoverController()->isPopoverVisible(); }));
    TestSupport::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(LayoutChecks::notCovered(table->sectionIndexView()));
    EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::placement(window)));
    EXPECT_TRUE(ScreenShot::save(window, "tablet-index-in-popover"));
}

} // namespace
