/*
 * Lists the playable files of the application's document folder and plays, deletes or re-reads
 * them. A refresh, started by the pull control, a notification or an appearance, reads the folder
 * on a background queue and hands the paths back to the main queue, where showMovies replaces the
 * list behind the table. A tapped row becomes the current file, and its player is added as a child
 * screen with this one as its delegate; tearDownPlayer is the single way it is taken down again.
 * Table rows are indexes into the path list, so a row has to be checked against the list before it
 * is used.
 */
#include "LocalMedieViewController.h"

#include "Bundle.h"
#include "ConfigAgent.h"
#include "DispatchQueues.h"
#include "FilePathHelper.h"
#include "Log.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "PullToRefreshControl.h"
#include "StreamEntry.h"
#include "TextRules.h"
#include "ThumbnailTableCell.h"
#include "TipViewWithText.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDrawerController.h"
#include "UILabel.h"
#include "VqMovieViewController.h"

#include <QFile>

namespace {

const QString kCellIdentifier = QStringLiteral("sourcecell");
const QString kReloadMovies = QStringLiteral("Notification_ReloadMoviesAndView");
const QString kRePlayLocal = QStringLiteral("Notification_RePlayForRefreshBtn_LocalVideo");
// Lets a burst of transfer events settle before the folder is read.
constexpr double kReloadDelay = 0.1;
// As long as a channel's "NotSupport" tip shows.
constexpr double kFailureTipSeconds = 10;

// One flag for all instances, kept while the program runs: it outlives a screen that is closed and
// built again. resetFirstAppearance clears it.
bool &phoneListLoaded()
{
    static bool loaded = false;
    return loaded;
}

bool isListed(const QString &path, const QString &name, const QString &supportFormat)
{
    // Names starting with a dot are dropped first, which saves reading their file attributes.
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    const QString type =
        FilePathHelper::getInstance().getFileAttributeIn(path).value(QStringLiteral("NSFileType")).toString();
    // Looks at the kind of file as well as its name, so a folder called "clips.mp4" is not listed.
    if (type != QLatin1String("NSFileTypeRegular") && type != QLatin1String("NSFileTypeSymbolicLink"))
        return false;
    // A substring test on the whole list, as the list is written ("mp4,mkv,..."); no extension
    // never matches.
    return Text::contains(supportFormat.toLower(), Text::pathExtension(name).toLower());
}

UILabel *makeTabletTitle()
{
    auto *title = new UILabel(QRectF(0, 0, 300, 40));
    title->setFont(UIFont::boldSystemFontOfSize(18));
    title->setTextAlignment(NSTextAlignment::Center);
    title->setTextColor(Qt::white);
    title->setBackgroundColor(Qt::transparent);
    title->setText(Bundle::localizedString(QStringLiteral("LOCAL_SEGMENTNAME")));
    return title;
}

} // namespace

LocalMedieViewController::Ptr LocalMedieViewController::initWithFrame(const QRectF &frame)
{
    // The screen has to live in a shared_ptr: reloading takes weak_from_this and playing takes
    // shared_from_this. Neither works inside the constructor, so the first reload waits for
    // viewWillAppear.
    return Ptr(new LocalMedieViewController(frame));
}

LocalMedieViewController::LocalMedieViewController(const QRectF &frame)
    : CoreViewController(frame)
{
    view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->setBackgroundColor(Qt::white);
    buildNavigationItems();

    const bool modern = UIDevice::iOSVersion() >= 7;
    const QRectF bounds = view()->bounds();
    // A starting frame only; updateLayout sets the real one, by device and orientation, before the
    // screen appears.
    m_mainTableView = new UITableView(modern ? QRectF(0, 64, bounds.width(), bounds.height() - 64) : bounds);
    m_mainTableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_mainTableView->setDelegate(this);
    m_mainTableView->setDataSource(this);
    m_mainTableView->setSeparatorStyle(UITableView::SeparatorStyle::SingleLine);
    if (modern)
        m_mainTableView->setSectionIndexBackgroundColor(Qt::transparent);
    m_mainTableView->setSectionIndexColor(Qt::gray);
    view()->addSubview(m_mainTableView);

    // The control lives in the table; it reaches the screen only through `this`, and the table
    // (with the control) goes with the screen.
    m_refreshControl = new PullToRefreshControl(m_mainTableView, [this] { reloadMoviesAndView(); });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The observers capture a bare this, so their removal in the destructor is what keeps a later
    // notification from calling into a destroyed screen.
    center.addObserver(this, kReloadMovies, [this](const Notification &) { reloadMoviesAndView(); });
    center.addObserver(this, kRePlayLocal, [this](const Notification &) { rePlayForRefreshBtnForLocal(); });
}

LocalMedieViewController::~LocalMedieViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LocalMedieViewController::buildNavigationItems()
{
    if (UIDevice::userInterfaceIdiom() == UIDevice::Idiom::Pad) {
        navigationItem().setTitleView(makeTabletTitle());
        m_closeButton = UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Done,
                                                        [this](UIBarButtonItem *) { doneButtonTapped(); });
        navigationItem().setLeftBarButtonItem(m_closeButton);
    } else {
        setTitle(Bundle::localizedString(QStringLiteral("LOCAL_SEGMENTNAME")));
        auto *drawerButton = new UIButton;
        drawerButton->setBackgroundImage(UIImage::imageNamed(QStringLiteral("sidebar_icon.png")));
        drawerButton->setFrame(UIDevice::iOSVersion() >= 7 ? QRectF(0, 15, 20, 20) : QRectF(0, 0, 25, 25));
        drawerButton->setShowsTouchWhenHighlighted(true);
        drawerButton->addTarget([this](UIControl *) { leftDrawerButtonPress(); }, UIControlEventTouchUpInside);
        navigationItem().setLeftBarButtonItem(UIBarButtonItem::withCustomView(drawerButton));
    }
    // Comes after the branches because showEditButton puts m_closeButton in the bar, and on the
    // tablet that has just been made. On the phone it stays null and the drawer button is left
    // alone.
    showEditButton(false);
}

// The tablet's own Done, which closes the screen, leaves the bar while the list is edited: one
// Done shows, and it ends the editing first.
void LocalMedieViewController::showEditButton(bool editing)
{
    // The button is replaced, not changed, so its look follows the editing state while its action
    // stays the same toggle.
    navigationItem().setRightBarButtonItem(UIBarButtonItem::forEditing(editing, [this](UIBarButtonItem *) { editTable(); }));
    if (m_closeButton)
        navigationItem().setLeftBarButtonItem(editing ? nullptr : m_closeButton);
}

void LocalMedieViewController::resetFirstAppearance()
{
    phoneListLoaded() = false;
}

void LocalMedieViewController::viewWillAppear(bool animated)
{
    CoreViewController::viewWillAppear(animated);
    updateLayout(UIApplication::sharedApplication().statusBarOrientation());
    const bool tablet = UIDevice::userInterfaceIdiom() == UIDevice::Idiom::Pad;
    // The tablet reads the folder on each appearance, the phone on the first one after the flag
    // was cleared. Later changes reach the phone's list through a pull or the reload notification.
    if (tablet || !phoneListLoaded()) {
        phoneListLoaded() = true;
        m_refreshControl->triggerRefresh();
    }
}

// ---- The list

void LocalMedieViewController::reloadMoviesAndView()
{
    // The folder and the format list are read here on the calling thread and travel by value, so
    // the background step uses no member of the screen. The weak pointer lets the screen close
    // while the read is under way; the result is then dropped.
    const std::weak_ptr<UIViewController> weak = weak_from_this();
    const QString directory = FilePathHelper::getInstance().getAPPDocumentPath();
    const QString supportFormat = ConfigAgent::getInstance().supportFormat;
    MainQueue::postAfter(kReloadDelay, [weak, directory, supportFormat] {
        GlobalQueue::async([weak, directory, supportFormat] {
            const QStringList paths = reloadMovies(directory, supportFormat);
            MainQueue::post([weak, paths] {
                if (const auto self = std::static_pointer_cast<LocalMedieViewController>(weak.lock()))
                    self->showMovies(paths);
            });
        });
    });
}

// Runs on a background queue and must not touch views or members. A folder that cannot be listed
// gives an empty result, and the paths keep the order in which the folder listing returned them.
QStringList LocalMedieViewController::reloadMovies(const QString &directory, const QString &supportFormat)
{
    QStringList paths;
    const QStringList names = FilePathHelper::getInstance().getFilesInDirectory(directory, QString()).value_or(QStringList());
    for (const QString &name : names) {
        const QString path = Text::appendingPathComponent(directory, name);
        if (isListed(path, name, supportFormat))
            paths.append(path);
    }
    return paths;
}

void LocalMedieViewController::showMovies(const QStringList &paths)
{
    // The whole list is replaced, not merged, so files that have gone disappear from it and rows
    // may now stand for other files.
    _objects = paths;
    // A reload can end after the list went with its window while the screen was being let go.
    if (!m_mainTableView)
        return;
    m_mainTableView->reloadData();
    if (m_refreshControl)
        m_refreshControl->stopRefreshing();
}

int LocalMedieViewController::numberOfRowsInSection(UITableView *, int)
{
    return int(_objects.size());
}

UITableViewCell *LocalMedieViewController::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    // The static cast holds as long as this table puts no other cell class under this identifier.
    // An empty reuse queue gives null, which the cast passes on.
    auto *cell = static_cast<LocalVideoListTableCell *>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = new LocalVideoListTableCell(UITableViewCell::Style::Subtitle, kCellIdentifier);
    // value() gives an empty path for a row outside the list, where at() would not allow it.
    cell->fillDataSource(_objects.value(indexPath.row));
    return cell;
}

void LocalMedieViewController::commitEditingStyle(UITableView *tableView, UITableViewCellEditingStyle style,
                                                  const NSIndexPath &indexPath)
{
    if (style != UITableViewCellEditingStyle::Delete)
        return;
    // The list may have been read again since the row was shown.
    if (indexPath.row < 0 || indexPath.row >= _objects.size()) {
        Log::line(QStringLiteral("no video in row %1 to delete").arg(indexPath.row));
        return;
    }
    const QString path = _objects.at(indexPath.row);
    QFile file(path);
    // The file goes first and the row after it: when removal fails, the row stays because the file
    // is still there.
    if (!file.remove()) {
        Log::line(Text::fillTemplate(QStringLiteral("del file error: %@"), {file.errorString()}));
        return;
    }
    _objects.removeAt(indexPath.row);
    tableView->reloadData();
}

void LocalMedieViewController::editTable()
{
    // One action serves both buttons. The new state is the opposite of the table's own, so no
    // separate flag can drift from it.
    const bool editing = !m_mainTableView->isEditing();
    m_mainTableView->setEditing(editing, true);
    showEditButton(editing);
}

// ---- Playing

void LocalMedieViewController::didSelectRowAtIndexPath(UITableView *, const NSIndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= _objects.size())
        return;
    // Kept after the player closes, because rePlayForRefreshBtnForLocal starts the same file again
    // from it.
    m_videoURL = _objects.at(indexPath.row);
    // Posted before this screen's new player exists, with the screen's address as the sender.
    NotificationCenter::defaultCenter().post(QStringLiteral("stopvedioall"),
                                             QVariant::fromValue(static_cast<void *>(this)));
    playFile(m_videoURL);
}

void LocalMedieViewController::playFile(const QString &path)
{
    auto player = VqMovieViewController::movieViewControllerWithContentPath(path, StreamEntry::playerParameters(path));
    // This shared_ptr shares ownership of the screen but points at its delegate part.
    // shared_from_this throws when no shared_ptr owns the screen.
    player->setDelegate(std::shared_ptr<RwMoviePlayerControllerDelegate>(shared_from_this(), this));
    addChildViewController(player);
    // m_vc is a weak reference and does not keep the player alive; once the player is gone, lock()
    // gives null and the methods below do nothing to it.
    m_vc = player;
    player->setFullscreen(true);
    view()->addSubview(player->view());
    player->appearWithParent();
}

void LocalMedieViewController::rePlayForRefreshBtnForLocal()
{
    // The old player is taken down first, so that a replay does not leave two of them in the view.
    // Before any row was chosen the path is empty and nothing starts.
    tearDownPlayer();
    if (!m_videoURL.isEmpty())
        playFile(m_videoURL);
}

void LocalMedieViewController::tearDownPlayer()
{
    // The locked pointer keeps the player alive through the steps below, even when leaving its
    // parent drops another owner. Without a player the call does nothing, so it may be repeated.
    const auto player = m_vc.lock();
    if (!player)
        return;
    player->stop();
    // Cleared before the view is taken out, so that leaving the window cannot call
    // moviePlayerWillMoveFromWindow on this screen and enter the teardown a second time.
    player->setDelegate(nullptr);
    player->disappearFromScreen();
    player->removeFromParentViewController();
    player->view()->removeFromSuperview();
    m_vc.reset();
}

void LocalMedieViewController::moviePlayerWillMoveFromWindow()
{
    // The chosen path is left in place, so a replay still works after the player has closed
    // itself.
    tearDownPlayer();
}

void LocalMedieViewController::movieTimedOut()
{
    Log::line(QStringLiteral("MOVIE TIMED OUT"));
}

// The player stays as it is, black with its way back; the tip over it says why nothing plays,
// as a channel's stream that cannot be opened does. It goes with the player's view.
void LocalMedieViewController::moviePlayFail()
{
    Log::line(QStringLiteral("MOVIE play failed"));
    const auto player = m_vc.lock();
    if (!player)
        return;
    UIView *playerView = player->view();
    auto *tip = new TipViewWithText;
    // The tip becomes a child of the player's view, so its centre is given in that view's own
    // bounds.
    tip->setCenter(playerView->bounds().center());
    tip->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
                             | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    playerView->addSubview(tip);
    tip->showText(Bundle::localizedString(QStringLiteral("NotSupport")), kFailureTipSeconds);
}

// ---- Drawer, done and layout

void LocalMedieViewController::leftDrawerButtonPress()
{
    // Outside a drawer no ancestor is found and the button does nothing.
    if (auto *drawer = ancestorOfType<UIDrawerController>())
        drawer->toggleDrawerSide(UIDrawerController::Side::Left, true);
}

void LocalMedieViewController::doneButtonTapped()
{
    // The screen may have been presented itself or inside a container such as a navigation
    // controller. The second case looks one parent up and asks that parent's presenter.
    if (UIViewController *presenter = presentingViewController())
        presenter->dismissViewController(true);
    else if (UIViewController *container = parentViewController(); container && container->presentingViewController())
        container->presentingViewController()->dismissViewController(true);
}

void LocalMedieViewController::updateLayout(UIInterfaceOrientation orientation)
{
    // With no known orientation the table keeps the frame it has.
    if (orientation == UIInterfaceOrientation::Unknown)
        return;
    const QRectF bounds = view()->bounds();
    const bool modern = UIDevice::iOSVersion() >= 7;
    double top = 0;
    if (UIDevice::userInterfaceIdiom() == UIDevice::Idiom::Pad)
        top = modern ? 64 : 44;
    else if (modern)
        top = UIInterfaceOrientationIsLandscape(orientation) ? 32 : 64;
    m_mainTableView->setFrame(QRectF(0, top, bounds.width(), bounds.height() - top));
}

unsigned LocalMedieViewController::supportedInterfaceOrientations()
{
    return UIInterfaceOrientationMask::All;
}

void LocalMedieViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double)
{
    // Gets the orientation being turned to, so the top is already the new one, while the size
    // comes from the view's bounds at this moment. The table's flexible width and height follow
    // when the view is resized.
    updateLayout(orientation);
    // The frame alone keeps the rows below the bar; an inset left over would push them down a
    // second time.
    m_mainTableView->setContentInset(UIEdgeInsets());
}
