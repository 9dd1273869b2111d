// The local videos screen against a real documents folder: what it lists, deleting, the reload
// on a transfer, thumbnails of ffmpeg-made clips, playing a file; screenshots on both idioms.
#include "Bundle.h"
#include "ConfigAgent.h"
#include "Device.h"
#include "LocalMedieViewController.h"
#include "Log.h"
#include "MenuNavigationController.h"
#include "NotificationCenter.h"
#include "PullToRefreshControl.h"
#include "thumbs/ThumbTestSupport.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "LayoutChecks.h"
#include "TipViewWithText.h"
#include "UILabel.h"
#include "UIWindow.h"
#include "VqMovieViewController.h"

#include <QRandomGenerator>
#include <QThreadPool>

namespace {

// Runs the screen inside a real UIWindow, steers it with synthetic taps, drags and notifications,
// then reads back its rows, its player and the disk. A test first puts files into the documents
// folder, then calls show(), whose first appearance starts the reload, then listed(), which moves
// the main queue along until rows and thumbnails are there. The idiom, the log sink and the
// first-appearance flag are process-wide, so the fixture sets or restores them around a test.
// Answers from worker threads arrive through MainQueue, so a test has to pump it to see them.
QString documents() { return FilePathHelper::getInstance().getAPPDocumentPath(); }


// rectForRowAtIndexPath answers in content coordinates while gestures are aimed at the visible
// area, so the scroll offset is taken off: a row centred at y 300 in a table scrolled by 100 is
// touched at y 200.
QPointF rowCenter(UITableView *table, int row)
{
    return table->rectForRowAtIndexPath({0, row}).center() - table->contentOffset();
}

class LocalVideosTest : public ThumbTest
{
protected:
    void SetUp() override
    {
        ThumbTest::SetUp();
        // Removed as a whole, since tests leave directories in it too, such as d.mp4. It has to
        // exist again before a clip is copied into it: QFile::copy makes no directories.
        QDir(documents()).removeRecursively();
        QDir().mkpath(documents());
        // Earlier tests in the same process may have used up the first appearance; without the
        // reset a phone screen would not read the folder and listed() would wait in vain for rows.
        LocalMedieViewController::resetFirstAppearance();
        UIApplication::setIdleInhibitor([](bool) {});
        // The lock lets lines come in from worker threads while a test searches them. The sink
        // holds a bare this, so TearDown takes it out before the fixture is destroyed.
        Log::setSink([this](const QString &line) {
            QMutexLocker lock(&logMutex);
            logLines << line;
        });
    }
    void TearDown() override
    {
        // A test may end with a player still up. It is sent through its normal way out while the
        // window and the screen still exist, because the screen is what takes it away.
        if (screen && screen->vc())
            leaveFullscreen();
        window.reset();
        screen.reset();
        Log::setSink({});
        Device::setIdiom(Device::Idiom::Phone);
        ThumbTest::TearDown();
    }

    QString document(const QString &name) const { return documents() + "/" + name; }

    // Can be called again within a test: the earlier window and screen are replaced, so pointers
    // to old tables or cells are void afterwards. The idiom is set before anything is built, so
    // that all parts are made for the same device.
    void show(Device::Idiom idiom = Device::Idiom::Phone)
    {
        Device::setIdiom(idiom);
        window = std::make_unique<UIWindow>();
        screen = LocalMedieViewController::initWithFrame(window->bounds());
        auto nav = std::make_shared<MenuNavigationController>(screen);
        nav->navigationBar()->setBarTintColor(UIColorRGB(178, 0, 16));
        nav->navigationBar()->setTintColor(Qt::white);
        nav->navigationBar()->setTitleColor(Qt::white);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    // The reload's short wait passes, the folder is read, the rows are shown and their
    // thumbnails made.
    bool listed(int rows)
    {
        MainQueue::advance(0.1);
        // The row count alone would not do: with listed(0), a table that has not been read yet
        // already has 0 rows. So the refresh control must have stopped too. settles() is reached
        // only when the rows came, so a timeout fails without waiting for thumbnails.
        return TestSupport::waitUntil([this, rows] {
            MainQueue::runPending();
            return !screen->refreshControl()->isRefreshing() && screen->mainTableView()->numberOfRowsInSection(0) == rows;
        }) && settles();
    }
    QStringList names() const
    {
        QStringList names;
        for (const QString &path : screen->objects())
            names << QFileInfo(path).fileName();
        return names;
    }
    LocalVideoListTableCell *row(int index) const
    {
        return static_cast<LocalVideoListTableCell *>(screen->mainTableView()->cellForRowAtIndexPath({0, index}));
    }
    // Deletes as a user does: a drag 120 points to the left uncovers the row's button, and a tap
    // on it deletes. The button is recognised by the title "Delete", so a translated one would not
    // be found.
    void swipeDelete(int index)
    {
        UITableView *table = screen->mainTableView();
        UIDriver::drag(table, rowCenter(table, index), rowCenter(table, index) - QPointF(120, 0));
        for (UIButton *button : row(index)->findChildren<UIButton *>(QString(), Qt::FindDirectChildrenOnly))
            if (!button->isHidden() && button->currentTitle() == "Delete") {
                // Returns right after the tap, since deleting may take the row and its buttons
                // away and the loop must not look at them again.
                UIDriver::tap(button);
                return;
            }
        ADD_FAILURE() << "no delete button on row " << index;
    }
    // The player's Done: it leaves full screen and tells the screen, which takes it away.
    void leaveFullscreen() const { screen->vc()->setFullscreen(false, false); }
    // A text tip shown whole (faded in) anywhere in the window.
    TipViewWithText *shownTip() const
    {
        // The search goes through the whole window, so tips laid over the player are found as
        // well. The 0.99 limit leaves out a tip still fading: at alpha 0.5 the answer is nullptr.
        for (TipViewWithText *tip : window->findChildren<TipViewWithText *>())
            if (tip->isVisible() && tip->alpha() > 0.99)
                return tip;
        return nullptr;
    }
    bool logged(const QString &text)
    {
        QMutexLocker lock(&logMutex);
        return std::any_of(logLines.begin(), logLines.end(), [&](const QString &line) { return line.contains(text); });
    }

    std::unique_ptr<UIWindow> window;
    // Shared with the navigation controller in the window; a test that wants the screen gone has
    // to reset both.
    LocalMedieViewController::Ptr screen;
    QMutex logMutex;
    QStringList logLines;
};

} // namespace

TEST_F(LocalVideosTest, ListsTheVideoFilesOfTheDocumentsFolderWithTheirThumbnails)
{
    ASSERT_TRUE(QFile::copy(clip, document("clip.MP4")));
    // Listed in the end although its content is no video: the name decides. The next three are
    // left out, one for having no extension, one for being hidden and one for being a directory
    // named like a video.
    TestSupport::writeFile(document("x.m"), "not a video");
    TestSupport::writeFile(document("noext"), "no extension");
    TestSupport::writeFile(document(".h.mp4"), "hidden");
    QDir().mkpath(document("d.mp4"));
    ASSERT_TRUE(QFile::link(clip, document("link.mkv")));
    ConfigAgent::getInstance().supportFormat = ConfigAgent::defaultSupportFormat();
    show();
    ASSERT_TRUE(listed(3));

    EXPECT_EQ(names(), QStringList({"clip.MP4", "link.mkv", "x.m"}));
    EXPECT_EQ(row(0)->nameLabel()->text(), "clip.MP4");
    EXPECT_TRUE(showsThumbnailOf(*row(0), document("clip.MP4")));
    EXPECT_TRUE(showsThumbnailOf(*row(1), document("link.mkv")));
    EXPECT_FALSE(row(2)->loadwaitingAct()->isAnimating()); // no picture in it: the placeholder stays
    EXPECT_TRUE(LocalMedieViewController::reloadMovies(documents() + "/missing", "mp4").isEmpty());
}

TEST_F(LocalVideosTest, ATransferReloadsTheListAndAReleasedScreenIsLeftAlone)
{
    show();
    // Waiting for the empty list first makes sure the file below is found by the reload the
    // notification starts, not by the one from show().
    ASSERT_TRUE(listed(0));
    ASSERT_TRUE(QFile::copy(clip, document("新闻.mp4")));
    NotificationCenter::defaultCenter().post("Notification_ReloadMoviesAndView");
    ASSERT_TRUE(listed(1));
    EXPECT_EQ(names(), QStringList({"新闻.mp4"}));

    // The folder is read after the screen went away: the work does not keep it, and its answer
    // finds nobody.
    screen->reloadMoviesAndView();
    // Tells whether anything still owns the screen. The expiry is checked while the reload asked
    // for above is still waiting, so work that held the screen strongly would fail the test.
    const std::weak_ptr<LocalMedieViewController> weak = screen;
    window.reset();
    screen.reset();
    EXPECT_TRUE(weak.expired());
    // Lets the orphaned reload run to its end: the wait passes, the pool finishes reading, and the
    // answer is delivered on the main queue, where a use of the dead screen would show up.
    MainQueue::advance(0.1);
    QThreadPool::globalInstance()->waitForDone();
    MainQueue::runPending();
}

TEST_F(LocalVideosTest, DeletingRemovesTheFileAndARowWhoseFileCannotBeRemovedStays)
{
    for (const char *name : {"a.mp4", "b.mp4", "c.mp4"})
        TestSupport::writeFile(document(name), "video");
    show();
    ASSERT_TRUE(listed(3));

    // Row 1 is b.mp4 here; once it is gone, row 1 is c.mp4, which is why the same index is swiped
    // again below.
    swipeDelete(1);
    EXPECT_EQ(names(), QStringList({"a.mp4", "c.mp4"}));
    EXPECT_FALSE(QFile::exists(document("b.mp4")));
    // The file became a folder with contents since it was listed: it cannot be removed.
    QFile::remove(document("c.mp4"));
    // Turns the name into a directory that is not empty, which a plain file removal refuses; the
    // list must then stay as it is.
    TestSupport::writeFile(document("c.mp4/inside"), "x");
    swipeDelete(1);
    EXPECT_EQ(names(), QStringList({"a.mp4", "c.mp4"}));
    EXPECT_TRUE(logged("del file error: "));
    // A row that is no longer in the list deletes nothing.
    screen->commitEditingStyle(screen->mainTableView(), UITableViewCellEditingStyle::Delete, {0, 5});
    EXPECT_EQ(names(), QStringList({"a.mp4", "c.mp4"}));
}

TEST_F(LocalVideosTest, ATapPlaysTheFileAndTheRefreshButtonReplacesThePlayer)
{
    ASSERT_TRUE(QFile::copy(clip, document("clip.mp4")));
    show();
    ASSERT_TRUE(listed(1));
    int stops = 0;
    NotificationCenter::defaultCenter().addObserver(this, "stopvedioall", [&](const Notification &) { ++stops; });

    UIDriver::tap(screen->mainTableView(), rowCenter(screen->mainTableView(), 0));
    const auto first = screen->vc();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path(), document("clip.mp4"));
    EXPECT_EQ(screen->videoURL(), document("clip.mp4"));
    EXPECT_EQ(stops, 1);

    // The replay builds a new player for the same file without posting stopvedioall again: the
    // count stays at the 1 from the tap.
    NotificationCenter::defaultCenter().post("Notification_RePlayForRefreshBtn_LocalVideo");
    const auto second = screen->vc();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->path(), document("clip.mp4"));
    EXPECT_EQ(stops, 1);

    leaveFullscreen();
    EXPECT_FALSE(screen->vc());
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(LocalVideosTest, PhonesReadTheFolderOnTheFirstAppearanceOfTheRunAndTabletsOnEvery)
{
    for (auto [idiom, everyTime] : {std::pair{Device::Idiom::Phone, false}, std::pair{Device::Idiom::Tablet, true}}) {
        LocalMedieViewController::resetFirstAppearance();
        show(idiom);
        EXPECT_TRUE(screen->refreshControl()->isRefreshing());
        ASSERT_TRUE(listed(0));
        screen->beginAppearanceTransition(false, false);
        screen->endAppearanceTransition();
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
        EXPECT_EQ(screen->refreshControl()->isRefreshing(), everyTime);
        ASSERT_TRUE(listed(0));
        show(idiom); // a new screen of the same run
        // The first-appearance flag was not reset in between, so a phone that does not refresh
        // here shows that the flag belongs to the run and not to one screen.
        EXPECT_EQ(screen->refreshControl()->isRefreshing(), everyTime);
        ASSERT_TRUE(listed(0));
    }
}

// Only a lower-case "wmv" extension asks for the longer buffer; phones never deinterlace.
TEST_F(LocalVideosTest, TheFileDecidesThePlayersBuffer)
{
    // Both files hold the same clip, so a difference in the parameters can come only from the
    // name. The list puts a.wmv in row 0 and b.WMV in row 1.
    for (const char *name : {"a.wmv", "b.WMV"})
        ASSERT_TRUE(QFile::copy(clip, document(name)));
    show();
    ASSERT_TRUE(listed(2));
    for (auto [row, longBuffer] : {std::pair{0, true}, std::pair{1, false}}) {
        UIDriver::tap(screen->mainTableView(), rowCenter(screen->mainTableView(), row));
        ASSERT_TRUE(screen->vc());
        const QVariantMap parameters = screen->vc()->parameters();
        EXPECT_EQ(parameters.contains(VqMovieParameterMinBufferedDuration), longBuffer) << row;
        EXPECT_TRUE(parameters.value(VqMovieParameterDisableDeinterlacing).toBool()) << row;
        leaveFullscreen();
    }
}

// Tablets present the screen in a navigation controller over another page; Done takes it away.
TEST_F(LocalVideosTest, DoneDismissesTheScreenPresentedOnATablet)
{
    // Built by hand instead of with show(), which makes the screen the root: here it needs another
    // controller below it to be dismissed to.
    Device::setIdiom(Device::Idiom::Tablet);
    window = std::make_unique<UIWindow>();
    auto page = std::make_shared<CoreViewController>(window->bounds());
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    screen = LocalMedieViewController::initWithFrame(window->bounds());
    page->presentViewController(std::make_shared<MenuNavigationController>(screen), false);
    ASSERT_TRUE(page->presentedViewController());

    screen->navigationItem().leftBarButtonItem()->trigger();
    MainQueue::advance(1);
    EXPECT_EQ(page->presentedViewController(), nullptr);
}

TEST_F(LocalVideosTest, ScreenshotsWithThumbnailsOnPhoneAndTabletInBothOrientations)
{
    const QList<QPair<QString, QString>> clips = {{"新闻联播 2026-12-01.mp4", "smptehdbars"},
                                                  {"纪录片：长江之歌.mkv", "testsrc2"},
                                                  {"世界杯决赛 全场回放.mp4", "mandelbrot"},
                                                  {"动画片.ts", "rgbtestsrc"}};
    for (const auto &[name, source] : clips)
        ASSERT_TRUE(makeClip(document(name), source)) << qPrintable(source);
    for (auto [idiom, file] : {std::pair{Device::Idiom::Phone, "local-videos-phone"},
                               std::pair{Device::Idiom::Tablet, "local-videos-tablet"}}) {
        show(idiom);
        ASSERT_TRUE(listed(4));
        // The expected file is taken from the screen's own list, so the check does not depend on
        // how these names sort.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(showsThumbnailOf(*row(i), screen->objects().at(i))) << i;
        saveScreenshot(*window, QString(file) + ".png");
        ASSERT_TRUE(window->rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
        // Phones tuck the table under the lower landscape bar.
        const double top = idiom == Device::Idiom::Phone ? 32 : 64;
        EXPECT_EQ(screen->mainTableView()->frame(), QRectF(0, top, window->bounds().width(), window->bounds().height() - top));
        saveScreenshot(*window, QString(file) + "-landscape.png");
    }
}

// Edit mode after a play: the row just played, back from the player, shows its delete control
// like every other row; on a tablet the bar then shows one Done, the one that ends the editing,
// and the screen's own Done comes back with "Edit".
TEST_F(LocalVideosTest, EditModeAfterAPlayMarksEveryRowAndShowsOneDone)
{
    for (const char *name : {"a.mp4", "b.mp4"})
        ASSERT_TRUE(QFile::copy(clip, document(name)));
    for (const Device::Idiom idiom : {Device::Idiom::Phone, Device::Idiom::Tablet}) {
        SCOPED_TRACE(idiom == Device::Idiom::Tablet ? "tablet" : "phone");
        show(idiom);
        ASSERT_TRUE(listed(2));
        UITableView *table = screen->mainTableView();
        UIDriver::tap(table, rowCenter(table, 1));
        ASSERT_TRUE(screen->vc());
        leaveFullscreen();

        const auto barButtons = [&] {
            QList<UIButton *> shown;
            for (UIButton *button : screen->navigationController()->navigationBar()->findChildren<UIButton *>())
                if (button->isVisible() && !button->currentTitle().isEmpty())
                    shown << button;
            return shown;
        };
        // Sorted, so that two snapshots compare equal whatever the order of the buttons in the
        // bar.
        const auto barTitles = [&] {
            QStringList titles;
            for (UIButton *button : barButtons())
                titles << button->currentTitle();
            std::sort(titles.begin(), titles.end());
            return titles;
        };
        const QStringList before = barTitles();
        ASSERT_EQ(before.count("Edit"), 1);
        for (UIButton *button : barButtons())
            if (button->currentTitle() == "Edit")
                UIDriver::tap(button);
        ASSERT_TRUE(table->isEditing());
        // The loop variable hides the fixture's row(), hence this->row(row) below.
        for (int row = 0; row < 2; ++row) {
            EXPECT_TRUE(this->row(row)->isEditing()) << row;
            EXPECT_FALSE(this->row(row)->isSelected()) << row; // its shade would hide the control
        }
        EXPECT_EQ(barTitles(), QStringList{"Done"});
        screen->navigationItem().rightBarButtonItem()->trigger();
        EXPECT_FALSE(table->isEditing());
        EXPECT_EQ(barTitles(), before);
    }
}

// A file that cannot be opened, be it empty, cut short or not a video at all, says so over the
// player, in the chosen language, on both devices; the player stays, with its way back.
TEST_F(LocalVideosTest, AFileThatCannotPlaySaysSoOverThePlayer)
{
    const QString whole = TestSupport::freshDirectory("whole-clip") + "/clip.mp4";
    ASSERT_TRUE(makeClip(whole, "testsrc2"));
    const QByteArray clipBytes = TestSupport::readFile(whole);
    QByteArray noise(64 * 1024, '\0');
    // The fixed seed gives the same bytes in each run. fillRange counts quint32 values, not bytes:
    // 65536 bytes are 16384 values.
    QRandomGenerator(36).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    // The prefixes a, b and c fix the row order, so that file 2 below is the random one.
    TestSupport::writeFile(document("a-empty.mp4"), QByteArray());
    TestSupport::writeFile(document("b-truncated.mp4"), clipBytes.left(clipBytes.size() / 2));
    TestSupport::writeFile(document("c-random.mp4"), noise);
    const struct
    {
        Device::Idiom idiom;
        const char *language, *shot;
    } devices[] = {{Device::Idiom::Phone, "en", "local-video-cannot-play-phone.png"},
                   {Device::Idiom::Tablet, "zh-Hans", "local-video-cannot-play-tablet.png"}};
    for (const auto &device : devices) {
        SCOPED_TRACE(device.shot);
        Bundle::setLanguage(device.language);
        show(device.idiom);
        ASSERT_TRUE(listed(3));
        for (int file = 0; file < 3; ++file) {
            SCOPED_TRACE(names().value(file).toStdString());
            UIDriver::tap(screen->mainTableView(), rowCenter(screen->mainTableView(), file));
            ASSERT_TRUE(screen->vc());
            TipViewWithText *tip = nullptr;
            // Two clocks are at work: the poll waits in real time for the player to fail, and each
            // round adds 0.1 s of virtual time so that the tip can fade in.
            ASSERT_TRUE(TestSupport::waitUntil([&] {
                MainQueue::advance(0.1);
                return (tip = shownTip()) != nullptr;
            }, 15000));
            MainQueue::advance(1); // the player's way into full screen has ended too
            EXPECT_EQ(tip->loadingText()->text(), Bundle::localizedString("NotSupport"));
            // If the key had no translation and the lookup gave the key back, the comparison above
            // would still hold; this one would not.
            EXPECT_NE(tip->loadingText()->text(), "NotSupport");
            EXPECT_TRUE(LayoutChecks::notCovered(tip));
            EXPECT_TRUE(LayoutChecks::showsWholeText(tip->loadingText()));
            if (file == 2)
                saveScreenshot(*window, device.shot);
            MainQueue::advance(10); // the tip fades; the player stays
            EXPECT_EQ(shownTip(), nullptr);
            ASSERT_TRUE(screen->vc());
            leaveFullscreen();
            EXPECT_FALSE(screen->vc());
        }
    }
    Bundle::setLanguage("en");
}
