/*
 * Builds a page around a channel table and a play flow, which reach each other through
 * notifications and this page. A tapped row arrives as the kind's play request, passes the
 * guide-mode and block tests, and ends as a walk started in the flow. A reload request makes the
 * page read the store again and hand the list to the table. The two kinds at the end supply the
 * table, the title and the notification names that keep the pages apart.
 */
#include "StoredChannelsPage_iphone.h"

#include "Bundle.h"
#include "ChannelStore.h"
#include "DrawerButton.h"
#include "IPAddressInfoHelper.h"
#include "NotificationCenter.h"
#include "UIBarButtonItem.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"

// The kind is copied into a member because the subclass passes a temporary, while the play handler
// still reads it long after construction.
StoredChannelsPage_iphone::StoredChannelsPage_iphone(const QRectF &frame, StoredChannelsTable_iphone::Ptr table,
                                                     const Kind &kind)
    : CoreViewController(frame)
    , m_kind(kind)
    , m_tableController(std::move(table))
{
    view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    navigationItem().setLeftBarButtonItem(drawerBarButtonItem([this] { leftDrawerButtonPress(); }));
    showEditButton(false);
    setTitle(Bundle::localizedString(m_kind.titleKey));
    view()->setBackgroundColor(Qt::white);

    view()->addSubview(m_tableController->view());
    addChildViewController(m_tableController);

    // The three switches below default to true in the flow, so each has to be turned off here. The
    // guide request carries the kind's own name, so a guide asked for on one page is not answered
    // by the other page's flow.
    PlayRequestFlow::Options options;
    options.guideRequest = m_kind.guideRequest;
    options.labelsPlayer = false;
    options.answersBlockRecheck = false;
    options.answersLocalVideoRefresh = false;
    options.exceptionLine = QStringLiteral("get error when play url");
    m_flow = PlayRequestFlow::create(*this, options); // its tips lie over the table

    observe(m_kind.playRequest, [this](const Notification &n) { onHandlePlayVideoRequest(n.object.toMap()); });
    observe(m_kind.reloadRequest, [this](const Notification &) { loadCacheData(); });
}

StoredChannelsPage_iphone::~StoredChannelsPage_iphone()
{
    // The handlers capture this page by raw pointer, so they must be gone before it is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void StoredChannelsPage_iphone::observe(const QString &name, std::function<void(const Notification &)> handler)
{
    NotificationCenter::defaultCenter().addObserver(this, name, std::move(handler));
}

void StoredChannelsPage_iphone::viewWillAppear(bool animated)
{
    CoreViewController::viewWillAppear(animated);
    // Later changes come in through the reload request, so returning to the page reads nothing. A
    // reload posted before the first appearance does not set the flag, and the first appearance
    // then reads the store once more.
    if (!m_isInit) {
        loadCacheData();
        m_isInit = true;
    }
    insetTableBelowNavigationBar();
    // Paired with the removal in viewWillDisappear: while the page is hidden, its flow must not
    // react to guide requests or resolver answers meant for the screen that shows.
    m_flow->addAppearanceObservers();
}

void StoredChannelsPage_iphone::viewWillDisappear(bool animated)
{
    CoreViewController::viewWillDisappear(animated);
    m_flow->removeAppearanceObservers();
}

void StoredChannelsPage_iphone::insetTableBelowNavigationBar()
{
    if (UINavigationController *navigation = navigationController())
        navigation->insetBelowBar(m_tableController->mainView());
}

void StoredChannelsPage_iphone::willRotateToInterfaceOrientation(UIInterfaceOrientation, double)
{
    insetTableBelowNavigationBar();
}

void StoredChannelsPage_iphone::loadCacheData()
{
    ChannelStore &store = m_tableController->store();
    // The store's list is refreshed before it is copied; taking the copy first would show the
    // previous state.
    store.Update();
    m_dataSource = store.dataSource;
    m_tableController->fillDataSource(m_dataSource);
}

void StoredChannelsPage_iphone::editTable()
{
    UITableView *table = m_tableController->mainView();
    table->setEditing(!table->isEditing(), false);
    // Asks the table for its state after the change, so the button shows what the table really
    // does.
    showEditButton(table->isEditing());
}

void StoredChannelsPage_iphone::showEditButton(bool editing)
{
    // A new button replaces the old one on every change, as its form is fixed when it is made.
    navigationItem().setRightBarButtonItem(UIBarButtonItem::forEditing(editing, [this](UIBarButtonItem *) { editTable(); }));
}

void StoredChannelsPage_iphone::leftDrawerButtonPress()
{
    toggleLeftDrawer(*this);
}

void StoredChannelsPage_iphone::onHandlePlayVideoRequest(const QVariantMap &channel)
{
    // Guide mode comes first: the tap then plays nothing, so the geo and time blocks are not
    // tested and no walk starts.
    if (PlayRequestFlow::inGuideMode()) {
        m_flow->openGuideAndRecord(channel, m_kind.announcesToRecents);
        return;
    }
    // A refused channel leaves the walk's list alone, so the next failure or refresh of what
    // plays now never starts the refused channel.
    if (!m_flow->admitChannel(channel))
        return;
    // Done after the checks, so a refused channel never enters the recents. For the recents page
    // the flag is false: playing its third row leaves that row third instead of moving it to the
    // top under the user's finger.
    if (m_kind.announcesToRecents)
        recordInRecents(channel);
    m_flow->startWalk(channel);
}

void StoredChannelsPage_iphone::recordInRecents(const QVariantMap &channel)
{
    // Stored before the post, because the recents page answers it by reading the store again.
    RecentChDataHelper::getInstance().AddChannelData(channel);
    NotificationCenter::defaultCenter().post(QStringLiteral("AddRecentSuccess"));
}

bool StoredChannelsPage_iphone::isGeoBlocked(const QString &geo)
{
    return IPAddressInfoHelper::create()->checkGeoBlock(geo);
}

unsigned StoredChannelsPage_iphone::supportedInterfaceOrientations()
{
    return UIInterfaceOrientationMask::All;
}

// ---- The kinds ----

StoredChannelsPage_iphone::Ptr FavChPageController_iphone::initWithFrame(const QRectF &frame)
{
    // The constructor is private, which rules out std::make_shared.
    return Ptr(new FavChPageController_iphone(frame));
}

// The designated initialisers must keep the order in which Kind declares its fields. The play
// request has to match the name this kind's table posts, or taps go unheard.
FavChPageController_iphone::FavChPageController_iphone(const QRectF &frame)
    : StoredChannelsPage_iphone(frame, FavChTableController_iphone::initWithFrame(QRectF(QPointF(0, 0), frame.size())),
                                {.titleKey = QStringLiteral("MY_FAVORITES"),
                                 .playRequest = QStringLiteral("playvideo_fav"),
                                 .guideRequest = QStringLiteral("TOplaylistPage_FavPage"),
                                 .reloadRequest = QStringLiteral("AddFavoriteSuccess"),
                                 .announcesToRecents = true})
{
}

StoredChannelsPage_iphone::Ptr RecentChPageController_iphone::initWithFrame(const QRectF &frame)
{
    return Ptr(new RecentChPageController_iphone(frame));
}

// Its reload request is the very notification that recordInRecents posts, so a channel played from
// the favourites shows up here without the page being opened again.
RecentChPageController_iphone::RecentChPageController_iphone(const QRectF &frame)
    : StoredChannelsPage_iphone(frame, RecentChTableController_iphone::initWithFrame(QRectF(QPointF(0, 0), frame.size())),
                                {.titleKey = QStringLiteral("HISTORICAL_RECORDS"),
                                 .playRequest = QStringLiteral("playvideo_rec"),
                                 .guideRequest = QStringLiteral("TOplaylistPage_RecentPage"),
                                 .reloadRequest = QStringLiteral("AddRecentSuccess"),
                                 .announcesToRecents = false})
{
}
