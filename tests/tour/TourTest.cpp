// The whole application, launched in this process as the program launches it, against
// scripts/demo-server's channel list and streams: a walk over every screen a user reaches, in
// one device form, language and orientation per test, checking each stop as the user sees it.
#include "AppDelegate.h"
#include "AppTestSupport.h"
#include "Bundle.h"
#include "DemoServer.h"
#include "Device.h"
#include "LaunchedProgram.h"
#include "MFMailComposeViewController.h"
#include "PlayerChecks.h"
#include "Settings.h"
#include "TestSupport.h"
#include "Tour.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UISearchBar.h"
#include "UISegmentedControl.h"
#include "UITableView.h"
#include "UITableViewCell.h"
#include "UITextField.h"
#include "UIWindow.h"
#include "UserDefaults.h"
#include "WebServer.h"

#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using AppTestSupport::httpStatus;

// A name longer than a row: the local videos list cuts it with an ellipsis.
const QString kLongVideoName = QStringLiteral("a holiday by the sea with the whole family recorded on the last evening.mp4");

class TourTest : public ::testing::TestWithParam<Combination>
{
protected:
    void SetUp() override
    {
        Device::setIdiom(form() == "tablet" ? Device::Idiom::Tablet : Device::Idiom::Phone);
        // Only the names of local videos are meant to be cut when too long.
        tour.setMayElide([](const QWidget *w) { return w->parentWidget() && w->parentWidget()->parentWidget()
                                                       && w->parentWidget()->parentWidget()->inherits("LocalVideoListTableCell"); });
        Bundle::setLanguage(GetParam().language);
        ASSERT_TRUE(demo.isServing()) << qPrintable(demo.error());
        demo.pointSettingsHere();
        const auto note = [this](const QUrl &url) { openedAddresses << url; };
        AppTestSupport::keepDesktopInTheTest(note, note, [this](int status) { exitStatuses << status; });
    }
    void TearDown() override { AppTestSupport::endLaunch(delegate); }
    QString form() const { return GetParam().form; }
    bool landscape() const { return GetParam().orientation == "landscape"; }

    void launch()
    {
        delegate = AppDelegate::create(form() == "tablet" ? "AppDelegate_main" : "AppDelegate_iphone");
        ASSERT_TRUE(delegate->launch());
        tour.setWindow(delegate->window());
        turnTo(landscape());
    }
    // Ctrl+R turns the device, as tilting it would.
    void turnTo(bool toLandscape)
    {
        UIWindow *window = delegate->window();
        if (UIInterfaceOrientationIsLandscape(window->interfaceOrientation()) != toLandscape)
            tour.key(Qt::Key_R, Qt::ControlModifier);
        tour.waitFor("the window turned", [&] {
            return UIInterfaceOrientationIsLandscape(window->interfaceOrientation()) == toLandscape
                   && (window->width() > window->height()) == toLandscape;
        });
    }
    UIView *waitForText(const QString &text)
    {
        UIView *found = nullptr;
        tour.waitFor("\"" + text + "\" shown", [&] { return (found = tour.withText(text)) != nullptr; });
        return found;
    }
    UIView *waitForLocalized(const char *key) { return waitForText(Bundle::localizedString(key)); }
    void tapText(const QString &text)
    {
        if (UIView *view = waitForText(text))
            tour.tap(view);
    }
    void tapLocalized(const char *key) { tapText(Bundle::localizedString(key)); }
    // A screen just closed may still lie over what comes next while it slides away: a user
    // waits for it to go before the tap.
    void tapOnceFree(const QString &what, const std::function<UIView *()> &find)
    {
        if (tour.waitFor(what + QStringLiteral(" free"), [&] { return tour.reachable(find()); }))
            tour.tap(find());
    }

    // The tablet in portrait shows the lists behind the bar's menu button.
    void showChannelList()
    {
        const auto listsShown = [&] {
            auto *segments = tour.topmost<UISegmentedControl>();
            return segments && segments->titleForSegmentAtIndex(0) == Bundle::localizedString("ONLINE_SEGMENTNAME");
        };
        if (!listsShown()) // a popover just closed may still be fading out over the button
            tapOnceFree(QStringLiteral("the menu button"), [&] { return tour.buttonWithImage("sidebar_icon.png"); });
        tour.waitFor("the lists", listsShown);
        waitForText(QString::fromUtf8("综合频道"));
    }

    void acceptDisclaimer()
    {
        tour.waitFor("the disclaimer", [&] { return delegate->disclaimerAlert() && tour.withLocalizedText("AcceptBUTTON"); });
        tour.stop("disclaimer-dialog");
        turnWhileShown("disclaimer-dialog");
        tapLocalized("AcceptBUTTON");
        tour.waitFor("the disclaimer gone", [&] { return UIAlertView::visibleAlerts().isEmpty(); });
    }

    // Phone: the side menu opens from the bar's menu button; the centre then slides aside.
    void openMenu()
    {
        UIView *button = nullptr;
        tour.waitFor("the menu button", [&] { return (button = tour.buttonWithImage("sidebar_icon.png")) != nullptr; });
        const auto menuOpen = [&] {
            UIView *moved = tour.buttonWithImage("sidebar_icon.png");
            return moved && moved->mapTo(delegate->window(), QPoint()).x() > delegate->window()->width() / 3;
        };
        tour.tap(button);
        // A screen just closed may still be on its way out and miss the first press.
        if (!TestSupport::waitUntil(menuOpen, 3000))
            tour.tap(tour.buttonWithImage("sidebar_icon.png"));
        tour.waitFor("the menu open", menuOpen);
    }
    UITableView *menuList() const
    {
        for (const char *key : {"ALL_CHANNEL", "MY_FAVORITES", "SEARCH_CHANNEL", "SETINGPAGETITLE", "Disclaimer", "FEEDBACK"})
            for (const QString &text : {Bundle::localizedString(key)}) {
                QWidget *label = tour.find([&](QWidget *w) {
                    auto *l = qobject_cast<UILabel *>(w);
                    return l && l->text() == text && l->parentWidget() && l->parentWidget()->parentWidget()
                           && l->parentWidget()->parentWidget()->inherits("UITableViewCell");
                });
                for (QWidget *w = label; w; w = w->parentWidget())
                    if (auto *table = qobject_cast<UITableView *>(w))
                        return table;
            }
        return nullptr;
    }
    bool menuClosed() const
    {
        UIView *button = tour.buttonWithImage("sidebar_icon.png");
        return button && button->mapTo(delegate->window(), QPoint()).x() < delegate->window()->width() / 3;
    }
    // A row that shows a screen closes the menu; one that only opens an address outside leaves
    // it open.
    void chooseFromMenu(const char *key, bool closesMenu = true)
    {
        openMenu();
        QWidget *list = menuList();
        // The row's title in the menu (the screen beside it may bear the same title), tapped once
        // it shows whole: one half under the menu's bar is not a row to tap.
        const QString title = Bundle::localizedString(key);
        const auto row = [&] {
            return tour.find([&](QWidget *w) {
                auto *label = qobject_cast<UILabel *>(w);
                return label && label->text() == title && list && list->isAncestorOf(label);
            });
        };
        const auto wholeRow = [&] { return row() && ScreenChecks::hiddenParts(row()).isEmpty(); };
        for (int turn = 0; turn < 16 && list && !wholeRow(); ++turn)
            tour.wheel(list, turn < 8 ? 2 : -2); // down to the foot, then up to the top
        if (tour.waitFor(QStringLiteral("the menu's row ") + title, [&] { return row() != nullptr; }))
            tour.tap(row());
        if (closesMenu)
            tour.waitFor("the menu closed", [&] { return menuClosed(); });
    }
    bool opened(const QString &scheme)
    {
        return std::any_of(openedAddresses.cbegin(), openedAddresses.cend(), [&](const QUrl &url) { return url.scheme() == scheme; });
    }

    void walkWifiModes(const QString &prefix)
    {
        auto *modes = tour.topmost<UISegmentedControl>();
        ASSERT_NE(modes, nullptr);
        const QString url = QString("http://127.0.0.1:%1/").arg(Settings::value("WifiTransferPort"));
        tour.stop(prefix + "wifi-off");
        tapSegment(modes, 1);
        tour.waitFor("the upload page served", [&] { return httpStatus({url}) == "200"; });
        tour.stop(prefix + "wifi-upload-page");
        const QString film = TestSupport::writeFile(TestSupport::freshDirectory("uploads") + "/" + kLongVideoName, "not really a film");
        EXPECT_EQ(httpStatus({"-F", "file=@" + film, url + "upload"}), "200");
        tapSegment(modes, 2);
        tour.waitFor("the WebDAV share served", [&] { return httpStatus({"-X", "PROPFIND", "-H", "Depth: 1", url}) == "207"; });
        tour.stop(prefix + "wifi-webdav");
        // A real film, which the tour plays from the local videos.
        EXPECT_EQ(httpStatus({"-T", QStringLiteral(LIVETV_TEST_BUILD_DIR "/tour-media/vod/zonghe.mp4"), url + "clip.mp4"}), "201");
        tapSegment(modes, 0);
        tour.waitFor("the server stopped", [&] { return httpStatus({url}) == "000"; });
    }
    void tapSegment(UISegmentedControl *modes, int index)
    {
        tour.tapAt(modes, modes->segmentRect(index).center().toPoint());
    }

    void turnWhileShown(const QString &screen, const std::function<void()> &settle = {});
    void shrinkAndBack(const QString &screen);
    void dragWindowThroughSizes(const std::function<void(const QSize &)> &atSize);
    void resizeWhilePlaying();
    bool pictureCoversWindow() const;
    void resizeFillingPlayer(const QString &screen);
    void playLocalVideoThroughSizes();
    void phoneTour();
    void walkOutwardMenuRows();
    void tabletTour();
    void openSettings();
    void closePopover();
    void tapBack(QWidget *title);
    void walkSettingsRows();
    void playAndWatchTheControls(PlayerChecks &player);
    void playFirstChannel();
    void tapPlayerControl(const QString &image, const QString &what, const std::function<bool()> &done);
    void openGuide(UIView *guideButton);
    UIView *guideButtonOf(const QString &channel);
    bool guideRowShown() const;
    void addChannel(const QString &prefix = {});

    DemoServer demo{QStringLiteral(LIVETV_TEST_BUILD_DIR "/tour-media")};
    Tour tour{GetParam()};
    std::unique_ptr<AppDelegate> delegate;
    QList<int> exitStatuses;
    QList<QUrl> openedAddresses;
};

// The device turned while the screen shows, and turned back: the screen is checked in the other
// orientation, then again in its own.
void TourTest::turnWhileShown(const QString &screen, const std::function<void()> &settle)
{
    for (const bool toLandscape : {!landscape(), landscape()}) {
        turnTo(toLandscape);
        if (settle)
            settle();
        tour.stop(screen + (toLandscape == landscape() ? QStringLiteral("-turned-back") : QStringLiteral("-turned")));
    }
    shrinkAndBack(screen);
    if (settle)
        settle();
}

// The window made as short as a user may make it, and given its size again: the screen looks as
// it first did.
void TourTest::shrinkAndBack(const QString &screen)
{
    tour.smallAndBack(screen, form() == "tablet" ? QSize(1024, 360) : QSize(568, 300));
}

// The window dragged through sizes, a short one among them and one of the other shape (the
// tablet's as its split view is checked, the phone's as a phone's window may be dragged), then
// back to its own size; `atSize` checks each.
void TourTest::dragWindowThroughSizes(const std::function<void(const QSize &)> &atSize)
{
    UIWindow *window = delegate->window();
    const QSize own = window->size();
    QList<QSize> sizes = form() == "tablet" ? QList<QSize>{QSize(1024, 480), QSize(1024, 360), QSize(768, 1024)}
                                             : QList<QSize>{QSize(736, 414), QSize(568, 320), QSize(414, 736)};
    if (!sizes.contains(own))
        sizes << own;
    for (const QSize size : sizes) {
        ASSERT_TRUE(LaunchedProgram::resizeWindow(window, size));
        tour.waitFor(QStringLiteral("the window at %1x%2").arg(size.width()).arg(size.height()),
                     [&] { return window->size() == size; });
        atSize(size);
    }
}

// The tablet's window dragged through sizes while a channel plays in its page; at the size of
// the other shape a tap plays a channel again. Each size is checked as a start at that size
// would be.
void TourTest::resizeWhilePlaying()
{
    dragWindowThroughSizes([&](const QSize &size) {
        tour.waitFor("the picture", [&] { return tour.showsPicture(); });
        const QString name = QStringLiteral("resized-%1x%2").arg(size.width()).arg(size.height());
        tour.stop(name);
        if (size == QSize(768, 1024)) {
            showChannelList();
            tapText(QString::fromUtf8("综合频道"));
            tour.waitFor("the picture", [&] { return tour.showsPicture(); });
            tour.stop(name + "-tapped");
        }
    });
}

// A player that fills the window (in full screen, or a local video's) lays its picture's view
// over the whole window, neither cut by it nor smaller.
bool TourTest::pictureCoversWindow() const
{
    QWidget *picture = tour.find([](QWidget *w) { return w->inherits("VqMovieGLView"); });
    UIWindow *window = delegate->window();
    return picture && QRect(picture->mapTo(window, QPoint()), picture->size()) == window->rect();
}

// The window dragged through its sizes while a player fills it: at each the player covers the
// window and its picture shows, its controls inside the window.
void TourTest::resizeFillingPlayer(const QString &screen)
{
    dragWindowThroughSizes([&](const QSize &size) {
        tour.waitFor("the player over the whole window", [&] { return pictureCoversWindow(); });
        tour.waitFor("the picture", [&] { return tour.showsPicture(); });
        tour.stop(QStringLiteral("%1-resized-%2x%3").arg(screen).arg(size.width()).arg(size.height()));
    });
}

// A local video of the list plays over the window, follows the window through its sizes and
// closes with its back button.
void TourTest::playLocalVideoThroughSizes()
{
    tapText(QStringLiteral("clip.mp4"));
    tour.waitFor("the local video over the window", [&] { return pictureCoversWindow() && tour.showsPicture(); });
    tour.stop("local-video");
    resizeFillingPlayer("local-video");
    tapPlayerControl("returnbtn", "the local video closed", [&] {
        return !tour.find([](QWidget *w) { return w->inherits("VqMovieGLView"); });
    });
}

void TourTest::phoneTour()
{
    launch();
    acceptDisclaimer();
    waitForText(QString::fromUtf8("综合频道"));
    tour.stop("channel-list");
    turnWhileShown("channel-list");
    tour.wheel(tour.topmost<UITableView>(), 3);
    tour.stop("channel-list-scrolled", {}, true);
    tour.wheel(tour.topmost<UITableView>(), -3); // back to the first rows, which the next steps use

    openMenu();
    tour.stop("side-menu");
    tapLocalized("SEARCH_CHANNEL");
    auto *search = tour.topmost<UISearchBar>();
    ASSERT_NE(search, nullptr);
    tour.typeInto(search->findChild<QLineEdit *>(), QString::fromUtf8("体育"));
    waitForText(QString::fromUtf8("体育频道"));
    tour.stop("search");
    turnWhileShown("search");

    chooseFromMenu("SETINGPAGETITLE");
    walkWifiModes({});
    chooseFromMenu("LOCAL_SEGMENTNAME");
    waitForText(QStringLiteral("clip.mp4"));
    tour.stop("local-videos");
    turnWhileShown("local-videos");
    playLocalVideoThroughSizes();
    chooseFromMenu("Disclaimer");
    tour.stop("disclaimer");
    turnWhileShown("disclaimer");
    walkOutwardMenuRows();

    chooseFromMenu("ALL_CHANNEL");
    waitForText(QString::fromUtf8("综合频道"));
    tour.tap(tour.buttonWithImage("addtofavoriteicon.png"));
    tour.waitFor("a star set", [&] { return tour.buttonWithImage("addtofavoriteicon_selected.png") != nullptr; });
    tour.stop("channel-list-star-set");
    playFirstChannel();
    chooseFromMenu("MY_FAVORITES");
    tour.stop("favorites");
    turnWhileShown("favorites");
    chooseFromMenu("HISTORICAL_RECORDS");
    tour.stop("recents");
    turnWhileShown("recents");

    chooseFromMenu("ALL_CHANNEL");
    openGuide(guideButtonOf(QString::fromUtf8("综合频道")));

    openMenu();
    UIView *add = nullptr;
    if (tour.waitFor("the add-channel button", [&] { return (add = tour.buttonWithImage("plus_icon.png")) != nullptr; }, 5000)) {
        tour.tap(add);
        addChannel();
    }
}

// The player's controls hide by themselves after a while: a tap on the picture brings them back
// before the press, and the press is made again until the player shows its result.
void TourTest::tapPlayerControl(const QString &image, const QString &what, const std::function<bool()> &done)
{
    const auto picture = [&] { return tour.find([](QWidget *w) { return w->inherits("VqMovieGLView"); }); };
    for (int attempt = 0; attempt < 3 && !done(); ++attempt) {
        if (!tour.buttonWithImage(image) && picture())
            tour.tap(picture());
        if (!TestSupport::waitUntil([&] { return tour.buttonWithImage(image) != nullptr; }, 3000))
            continue;
        tour.tap(tour.buttonWithImage(image));
        TestSupport::waitUntil(done, 3000);
    }
    tour.waitFor(what, done);
}

// Plays the first channel, watches its controls over real time and turns the device while it plays.
void TourTest::playAndWatchTheControls(PlayerChecks &player)
{
    tapText(QString::fromUtf8("综合频道"));
    tour.waitFor("the picture", [&] { return tour.showsPicture(); });
    tour.stop("playing");
    player.controlsHideByThemselves();
    tour.stop("player-controls-hidden");
    player.oneClickShowsControls();
    tour.stop("player-controls");
    turnWhileShown("playing", [&] { tour.waitFor("the picture", [&] { return tour.showsPicture(); }); });
}

void TourTest::playFirstChannel()
{
    PlayerChecks player(tour);
    playAndWatchTheControls(player);
    player.pauseStopsThePicture();
    if (tour.buttonWithImage("movieFullscreen")) {
        tapPlayerControl("movieFullscreen", "full screen", [&] { return tour.buttonWithImage("movieEndFullscreen") != nullptr; });
        tour.stop("player-fullscreen");
        tapPlayerControl("movieEndFullscreen", "full screen left", [&] { return tour.buttonWithImage("movieFullscreen") != nullptr; });
    }
    tapPlayerControl("returnbtn", "the player closed", [&] {
        return !tour.find([](QWidget *w) { return w->inherits("VqMovieGLView"); }) && tour.buttonWithImage("sidebar_icon.png");
    });
}

// Which programmes are today's depends on the hour and the zone the tour runs in: any row will do.
bool TourTest::guideRowShown() const
{
    return tour.find([](QWidget *w) { return w->inherits("PlayListTableViewCell"); }) != nullptr;
}

// The guide button in the row of the channel.
UIView *TourTest::guideButtonOf(const QString &channel)
{
    QWidget *row = waitForText(channel);
    while (row && !row->inherits("ChannelRowCell"))
        row = row->parentWidget();
    if (!row)
        return nullptr;
    for (auto *button : row->findChildren<UIButton *>())
        if (button->imageForState(button->state()).name().startsWith(QLatin1String("playlist_iphone")))
            return button;
    return nullptr;
}

void TourTest::openGuide(UIView *guideButton)
{
    ASSERT_NE(guideButton, nullptr);
    tour.tap(guideButton);
    const bool rows = tour.waitFor("the guide's rows", [&] { return guideRowShown(); });
    tour.stop("guide");
    if (!rows) {
        tapLocalized("Done");
        return;
    }
    // The programmes to come follow the running one, which the guide shows first: a short
    // window in landscape shows them only once scrolled. Late in the guide's day none is left.
    UIView *clock = nullptr;
    const auto programmeToCome = [&] { return (clock = tour.buttonWithImage("alarmClock.png")) != nullptr; };
    QWidget *guide = tour.find([](QWidget *w) { return w->inherits("PlayListTableViewCell"); });
    while (guide && !qobject_cast<UITableView *>(guide))
        guide = guide->parentWidget();
    for (int turn = 0; turn < 12 && guide && !programmeToCome(); ++turn)
        tour.wheel(guide, 1);
    if (!programmeToCome()) {
        std::printf("no programme to come in today's guide at this hour: no reminder set\n");
        tapLocalized("Done");
        return;
    }
    tour.tap(clock);
    tour.waitFor("the reminder set", [&] { return tour.buttonWithImage("alarmClock_select.png") != nullptr; });
    tour.stop("guide-reminder-set");
    tapLocalized("Done");
}

void TourTest::addChannel(const QString &prefix)
{
    waitForLocalized("ADDBUTTON");
    tour.stop(prefix + "add-channel");
    if (form() == "phone")
        turnWhileShown(prefix + "add-channel");
    QList<UITextField *> fields = tour.allShown<UITextField>();
    ASSERT_GE(fields.size(), 2);
    tour.typeInto(fields.at(0)->findChild<QLineEdit *>(), QStringLiteral("My own channel"));
    tour.typeInto(fields.at(1)->findChild<QLineEdit *>(), demo.url("/live/tiyu/index.m3u8"));
    tapLocalized("ADDBUTTON");
    waitForLocalized("AddSuccess");
    tour.stop(prefix + "add-channel-added");
    tapLocalized("OK");
}

// The menu's rows that lead out of the program: the store's page, a mail to the makers, the
// other apps.
void TourTest::walkOutwardMenuRows()
{
    openedAddresses.clear();
    chooseFromMenu("COMMENT", false);
    tour.waitFor("the store's page opened", [&] { return opened("https") || opened("http"); });
    tour.stop("side-menu-rate");
    tour.tap(tour.buttonWithImage("sidebar_icon.png"));
    tour.waitFor("the menu closed", [&] { return menuClosed(); });
    chooseFromMenu("FEEDBACK");
    tour.waitFor("the mail written", [&] { return opened("mailto"); });
    tour.stop("feedback-sent");
    // Without an advertisement address set, the other apps' row shows the channel list.
    chooseFromMenu("MoreApp");
    tour.stop("more-apps");
}

void TourTest::tabletTour()
{
    launch();
    acceptDisclaimer();
    showChannelList();
    tour.stop("channel-list");
    if (landscape()) // in portrait the list stands in a popover, which a turn closes
        turnWhileShown("channel-list");
    const auto channels = [&] { return tour.find([](QWidget *w) { return qobject_cast<UITableView *>(w) != nullptr; }); };
    tour.wheel(channels(), 3);
    tour.stop("channel-list-scrolled", {}, true);
    tour.wheel(channels(), -3); // back to the first rows, which the next steps use

    openSettings();
    tour.stop("settings-popover");
    tour.wheel(waitForLocalized("SETINGPAGETITLE"), 2);
    tour.stop("settings-popover-scrolled", {}, true);
    tour.wheel(waitForLocalized("SETINGPAGETITLE"), -2);
    walkSettingsRows();
    closePopover();

    showChannelList();
    tapOnceFree(QStringLiteral("a star"), [&] { return tour.buttonWithImage("addtofavoriteicon.png"); });
    tour.waitFor("a star set", [&] { return tour.buttonWithImage("addtofavoriteicon_selected.png") != nullptr; });
    PlayerChecks player(tour);
    playAndWatchTheControls(player);
    resizeWhilePlaying();
    // In full screen the picture's view covers the window; the controls may have hidden meanwhile.
    tapPlayerControl("movieFullscreen", "full screen", [&] { return pictureCoversWindow(); });
    tour.waitFor("the picture in full screen", [&] { return tour.showsPicture(); });
    tour.stop("player-fullscreen");
    resizeFillingPlayer("player-fullscreen");
    player.pauseStopsThePicture();
    tapPlayerControl("movieEndFullscreen", "full screen left", [&] { return !pictureCoversWindow(); });
    openSettings();
    tour.stop("settings-popover-over-picture");
    closePopover();
    if (UIView *guide = tour.buttonWithImage("Picture.png")) {
        tour.tap(guide);
        tour.waitFor("the guide's rows", [&] { return guideRowShown(); });
        tour.stop("guide-popover-over-picture");
        closePopover();
    }

    showChannelList();
    auto *segments = tour.topmost<UISegmentedControl>();
    ASSERT_NE(segments, nullptr);
    for (int index : {1, 2, 0}) {
        tapSegment(segments, index);
        tour.stop(QStringList{"channels-segment", "favorites-segment", "recents-segment"}.at(index));
        if (landscape()) // in portrait the lists stand in a popover, which a new size closes
            shrinkAndBack(QStringList{"channels-segment", "favorites-segment", "recents-segment"}.at(index));
    }
}

void TourTest::openSettings()
{
    UIView *about = nullptr;
    tour.waitFor("the about button", [&] { return (about = tour.buttonWithImage("info_64.png")) != nullptr; });
    tour.tap(about);
    // In portrait the first tap may only close the lists' own popover. The popover keeps the
    // screen it showed last (the Wi-Fi page): its back button leads to the settings.
    const auto shown = [&] { return tour.withLocalizedText("SETTING_SEGMENTNAME") || tour.withLocalizedText("SERVER_TITLE"); };
    if (!TestSupport::waitUntil(shown, 3000))
        tour.tap(tour.buttonWithImage("info_64.png"));
    tour.waitFor("the settings popover", shown);
    if (!tour.withLocalizedText("SETTING_SEGMENTNAME"))
        tapBack(tour.withLocalizedText("SERVER_TITLE"));
    waitForLocalized("SETTING_SEGMENTNAME");
}

// Every row of the settings popover: each screen it opens, each alert it shows.
void TourTest::walkSettingsRows()
{
    const struct { const char *key; const char *stop; } rows[] = {
        {"COMMENT", "popover-rate"},           {"FEEDBACK", "popover-feedback"},
        {"Disclaimer", "popover-disclaimer"},  {"SETINGPAGETITLE", "popover-wifi"},
        {"LOCAL_SEGMENTNAME", "popover-local-videos"}, {"Delete_all_video_thumbnail", "popover-clear-thumbnails"},
        {"AddCostumLiveURL", "popover-add-channel"},
    };
    for (const auto &row : rows) {
        // The rows below the popover's foot are reached with the wheel.
        QWidget *row0 = tour.withLocalizedText("COMMENT");
        while (row0 && !qobject_cast<UITableView *>(row0))
            row0 = row0->parentWidget();
        const QPointer<QWidget> list = row0;
        for (int turn = 0; turn < 6 && list && !tour.withLocalizedText(row.key); ++turn)
            tour.wheel(list, 2);
        if (!tour.waitFor(QStringLiteral("the row ") + row.key, [&] { return tour.withLocalizedText(row.key) != nullptr; }, 2000))
            continue;
        tapOnceFree(QStringLiteral("the row ") + row.key, [&] { return tour.withLocalizedText(row.key); });
        // A screen over the window (the disclaimer's sheet) leaves the popover's title in place.
        const auto settingsLeft = [&] {
            return !tour.withLocalizedText("SETTING_SEGMENTNAME") || !UIAlertView::visibleAlerts().isEmpty()
                   || tour.withLocalizedText("Done") || tour.withLocalizedText("CLOSEBUTTON");
        };
        if (!TestSupport::waitUntil(settingsLeft, 3000)) { // a row that leaves the program (a page, a mail)
            tour.stop(row.stop);
            continue;
        }
        if (!UIAlertView::visibleAlerts().isEmpty()) {
            tour.stop(row.stop);
            tour.tap(UIAlertView::visibleAlerts().last()->buttonAtIndex(0));
            tour.waitFor("the alert closed", [&] { return UIAlertView::visibleAlerts().isEmpty(); });
            continue;
        }
        if (QByteArray(row.key) == "SETINGPAGETITLE") {
            walkWifiModes("popover-");
        } else if (QByteArray(row.key) == "AddCostumLiveURL") {
            addChannel("popover-");
        } else {
            if (QByteArray(row.key) == "LOCAL_SEGMENTNAME") // the files uploaded on the Wi-Fi page
                waitForText(QStringLiteral("clip.mp4"));
            tour.stop(row.stop);
            if (QByteArray(row.key) == "LOCAL_SEGMENTNAME")
                playLocalVideoThroughSizes();
        }
        // A screen shown over the window closes with its own button; one pushed in the popover
        // goes back.
        if (tour.withLocalizedText("CLOSEBUTTON")) // an alert over it may still be fading out
            tapOnceFree(QStringLiteral("the close button"), [&] { return tour.withLocalizedText("CLOSEBUTTON"); });
        else if (tour.withLocalizedText("Done"))
            tapOnceFree(QStringLiteral("the done button"), [&] { return tour.withLocalizedText("Done"); });
        else
            tapBack(tour.topmost<UINavigationBar>());
        // The local videos close the popover for a screen of their own: it is opened again.
        if (QByteArray(row.key) == "LOCAL_SEGMENTNAME")
            openSettings();
        else
            waitForLocalized("SETTING_SEGMENTNAME");
        if (list)
            tour.wheel(list, -6);
    }
}

// The back button: the leftmost button of the bar that shows the title.
void TourTest::tapBack(QWidget *title)
{
    QWidget *bar = title;
    while (bar && !qobject_cast<UINavigationBar *>(bar))
        bar = bar->parentWidget();
    ASSERT_NE(bar, nullptr);
    QList<UIButton *> buttons = bar->findChildren<UIButton *>();
    buttons.removeIf([&](UIButton *b) { return !tour.isShown(b); });
    ASSERT_FALSE(buttons.isEmpty());
    std::sort(buttons.begin(), buttons.end(), [](UIButton *a, UIButton *b) { return a->x() < b->x(); });
    tour.tap(buttons.first());
}

// A tap outside a popover closes it.
void TourTest::closePopover()
{
    const auto closed = [&] { return !tour.withLocalizedText("SETTING_SEGMENTNAME") && !tour.withLocalizedText("SERVER_TITLE"); };
    tour.tapAt(delegate->window(), QPoint(4, delegate->window()->height() - 4));
    if (!TestSupport::waitUntil(closed, 3000)) // the first tap may only have ended a pushed screen's own state
        tour.tapAt(delegate->window(), QPoint(4, delegate->window()->height() - 4));
    tour.waitFor("the popover closed", closed);
}

TEST_P(TourTest, EveryScreenAsAUserSeesIt)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "the tour reads the X server's picture of the screen";
    if (form() == "tablet")
        tabletTour();
    else
        phoneTour();
    tour.finish();
}

QList<Combination> combinations()
{
    QList<Combination> all;
    for (const char *form : {"phone", "tablet"})
        for (const char *language : {"en", "zh-Hans"})
            for (const char *orientation : {"portrait", "landscape"})
                all << Combination{form, language, orientation};
    return all;
}

INSTANTIATE_TEST_SUITE_P(Tour, TourTest, ::testing::ValuesIn(combinations()),
                         [](const ::testing::TestParamInfo<Combination> &info) {
                             return QString(info.param.name()).replace('-', '_').toStdString();
                         });

} // namespace
