/*
 * Plays a channel by walking its stream entries until one works. A row tap passes the guide,
 * cellular, geo and time checks; startWalk then loads the entries and initAndPlay hands out one
 * per step to the embedded player, the system player, a browser or the resolver. m_retryTimes is
 * the index of the next entry and advances as an entry is handed out. Failures, timeouts and
 * resolver answers return as delegate calls or notifications and lead to the next step. Screens
 * and a page share the code, told apart by inPage(). A shared_ptr must own the flow before it
 * observes anything.
 */
#include "PlayRequestFlow.h"

#include "Bundle.h"
#include "ChannelRecord.h"
#include "ChannelStore.h"
#include "ConfigAgent.h"
#include "HttpTipView.h"
#include "IPAddressInfoHelper.h"
#include "Log.h"
#include "MPMoviePlayerController.h"
#include "MPMoviePlayerViewController.h"
#include "NetworkReachabilityAgent.h"
#include "PlayBlockHelper.h"
#include "PlayListTableViewController.h"
#include "StreamEntry.h"
#include "TipViewWithText.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIView.h"
#include "UIViewController.h"
#include "URLObject.h"
#include "VideoPathHelper.h"
#include "VqMovieViewController.h"
#include "WebBrowserViewController.h"

#include <exception>

namespace {

// The first three names carry the resolver's answers, the last two the refresh button's requests.
// Observers are matched by the exact string, so the uneven capitals matter.
const QString kOnPlayerVideo = QStringLiteral("OnPlayerVideo");
const QString kOnLoadWebPage = QStringLiteral("OnLoadWebPage");
const QString kOnLoadNextStream = QStringLiteral("onLoadNextStream");
const QString kRePlayLive = QStringLiteral("Notification_RePlayForRefreshBtn_LiveVideo");
const QString kRePlayLocal = QStringLiteral("Notification_RePlayForRefreshBtn_LocalVideo");

// How long the user is told that no source of a channel plays.
constexpr double kConnectErrorSeconds = 5;

void postAddRecentSuccess()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("AddRecentSuccess"));
}

// Centres by the view's bounds, since a subview's centre is given in its parent's coordinates: a
// 320 x 480 view puts the tip at (160, 240). The four flexible margins keep it centred when the
// view is resized or rotated.
template<typename Tip>
void centreInView(Tip *tip, UIView *view)
{
    tip->setCenter(QPointF(view->bounds().width() / 2, view->bounds().height() / 2));
    tip->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
                             | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    tip->setHidden(true);
    view->addSubview(tip);
}

} // namespace

// The default asks the shared location helper; a host may override it, as the search screen does.
bool PlayRequestFlowHost::isGeoBlocked(const QString &geo)
{
    return IPAddressInfoHelper::sharedClient().checkGeoBlock(geo);
}

std::shared_ptr<PlayRequestFlow> PlayRequestFlow::create(PlayRequestFlowHost &host)
{
    return create(host, Options());
}

// Observing is a second step because observe() takes weak_from_this(), which is still empty inside
// the constructor. Handlers registered there could never lock the flow and would do nothing.
std::shared_ptr<PlayRequestFlow> PlayRequestFlow::create(PlayRequestFlowHost &host, Options options)
{
    std::shared_ptr<PlayRequestFlow> flow(new PlayRequestFlow(host, std::move(options)));
    flow->observeForLife();
    return flow;
}

PlayRequestFlow::PlayRequestFlow(PlayRequestFlowHost &host, Options options)
    : m_host(host)
    , m_options(std::move(options))
    , m_tipView(new HttpTipView)
    , m_tipViewWithText(new TipViewWithText)
{
    // The tips go into the host's view at once, so the host must already be able to return its
    // controller and that controller's view when it creates a flow.
    UIView *view = m_host.flowController().view();
    centreInView(m_tipView.data(), view);
    centreInView(m_tipViewWithText.data(), view);
}

PlayRequestFlow::~PlayRequestFlow()
{
    // The player is held only weakly here and may outlive the flow, so its delegate is cleared
    // along with the observers.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (const auto player = m_vc.lock())
        player->setDelegate(nullptr);
}

void PlayRequestFlow::observe(const QString &name, void (PlayRequestFlow::*handler)(const Notification &))
{
    // The weak pointer keeps a registration from extending the flow's life. Locking it for the
    // call keeps the flow alive until the handler returns, even if the handler causes its last
    // owner to let go.
    NotificationCenter::defaultCenter().addObserver(this, name, [weak = weak_from_this(), handler](const Notification &n) {
        if (const auto self = weak.lock())
            (self.get()->*handler)(n);
    });
}

void PlayRequestFlow::observeForLife()
{
    if (inPage()) {
        // The page is always on screen. The resolver's answers are observed before any entry
        // goes to the resolver, so one that comes back within the call is not lost; answers
        // act only while an entry waits for them.
        observe(QStringLiteral("stopvedioall"), &PlayRequestFlow::stopVedioAllOnNotification);
        observe(kRePlayLive, &PlayRequestFlow::rePlayForRefreshBtn);
        observe(kOnPlayerVideo, &PlayRequestFlow::onPlayVideoWithPlayer_iphone);
        observe(kOnLoadWebPage, &PlayRequestFlow::onLoadWebPage_iphone);
        observe(kOnLoadNextStream, &PlayRequestFlow::onLoadNextStream);
        return;
    }
    observe(QStringLiteral("tapDoneByUser"), &PlayRequestFlow::tapDoneByUser);
    observe(QStringLiteral("stopvedioall"), &PlayRequestFlow::stopVedioAllOnNotification);
    if (m_options.answersBlockRecheck)
        observe(QStringLiteral("Notification_CheckBlockChannel"), &PlayRequestFlow::checkBlockChannelOnTime);
}

void PlayRequestFlow::addAppearanceObservers()
{
    // Removing first makes repeated appearances harmless: two calls in a row still leave one
    // observer for each name, so one resolver answer is not handled twice.
    removeAppearanceObservers();
    // Screens that share a guide request (all channels and search) live side by side; only the
    // one on screen holds the row whose guide button asked, so only it opens the guide.
    observe(m_options.guideRequest, &PlayRequestFlow::TOplaylistPage);
    observe(kOnPlayerVideo, &PlayRequestFlow::onPlayVideoWithPlayer_iphone);
    observe(kOnLoadWebPage, &PlayRequestFlow::onLoadWebPage_iphone);
    observe(kOnLoadNextStream, &PlayRequestFlow::onLoadNextStream);
    observe(kRePlayLive, &PlayRequestFlow::rePlayForRefreshBtn);
    if (m_options.answersLocalVideoRefresh)
        observe(kRePlayLocal, &PlayRequestFlow::rePlayForRefreshBtnForLocal);
}

void PlayRequestFlow::removeAppearanceObservers()
{
    // Covers every name that addAppearanceObservers can add, whatever the options say. In a page,
    // observeForLife registers four of these same names, so a call there would end those observers
    // too.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    for (const QString &name : {m_options.guideRequest, kOnPlayerVideo, kOnLoadWebPage, kOnLoadNextStream, kRePlayLive, kRePlayLocal})
        center.removeObserver(this, name);
}

// ---- The row tap and the request ----

void PlayRequestFlow::didSelectChannel(const QVariantMap &channel)
{
    // In guide mode the tap opens the guide and the channel is recorded without the cellular, geo
    // or time checks, since nothing is played.
    if (inGuideMode()) {
        openGuideAndRecord(channel, true);
        return;
    }
    // The cellular check comes first and short-circuits, so a refused connection shows its alert
    // alone, without a geo or time tip as well. A refused tap records nothing among the recent
    // channels.
    if (refusesCellularConnection() || !admitChannel(channel))
        return;
    // The channel is stored as recent inside this call, before the notification below goes out, so
    // a listener that reads the recent list on that notification finds the channel there.
    onHandlePlayVideoRequest(channel);
    postAddRecentSuccess();
}

bool PlayRequestFlow::inGuideMode()
{
    return ConfigAgent::getInstance().Appstate == QLatin1String("0");
}

void PlayRequestFlow::openGuideAndRecord(const QVariantMap &channel, bool announce)
{
    pushPlaylistAndGotoNextVC(channel);
    RecentChDataHelper::getInstance().AddChannelData(channel);
    if (announce)
        postAddRecentSuccess();
}

// Returning true means that the user has already been told by an alert; the caller only has to
// stop. Wi-Fi passes, and so does any connection when the configuration sets supportNotWifi.
bool PlayRequestFlow::refusesCellularConnection()
{
    if (ConfigAgent::getInstance().supportNotWifi || !NetworkReachabilityAgent::getInstance().isViaWWAN())
        return false;
    (new UIAlertView(QString(), Bundle::localizedString(QStringLiteral("NotSupport_cellular_network")), nullptr,
                     Bundle::localizedString(QStringLiteral("OK"))))
        ->show();
    return true;
}

// Decides whether the channel may play now and shows the reason if it may not. A channel without a
// "geo" attribute skips the location question, and a geo refusal returns before the time check is
// made.
bool PlayRequestFlow::admitChannel(const QVariantMap &channel)
{
    m_retryTimes = 0;
    const QVariantMap attributes = channel.value(QStringLiteral("Attribute")).toMap();
    if (attributes.contains(QStringLiteral("geo"))
        && m_host.isGeoBlocked(attributes.value(QStringLiteral("geo")).toString())) {
        showTextTip(QStringLiteral("GEO_Block"), 3);
        return false;
    }
    // The helper answers in two ways: its return value decides this tap, while the callback shows
    // the tip and stops whatever is playing.
    const bool blocked = PlayBlockHelper::sharedClient().isBlockChannel(channel, [this](bool isBlocked, const QString &, const QString &) {
        if (isBlocked) {
            showTextTip(QStringLiteral("Time_Block"), 300);
            stopVedioAll();
        }
    });
    return !blocked;
}

void PlayRequestFlow::onHandlePlayVideoRequest(const QVariantMap &channel)
{
    startWalk(channel);
    RecentChDataHelper::getInstance().AddChannelData(channel);
}

// Begins a new walk in place of the one before. Dropping the awaited source makes a late resolver
// answer for the earlier channel find nothing waiting, so it cannot start a player over the new
// one.
void PlayRequestFlow::startWalk(const QVariantMap &channel)
{
    m_retryTimes = 0;
    m_awaitedSource.reset();
    m_streamURLArray = StreamEntry::entriesOf(channel);
    if (m_options.labelsPlayer)
        m_titleString = ChannelRecord::name(channel); // a user-added channel shows its own name
    m_tipViewWithText->hide(false, 0);
    if (inPage()) {
        // The loading tip stays until a player is prepared, a stop, or the list is exhausted.
        m_tipView->setHidden(false);
        // The inline player is kept for reuse but hidden, so the old picture does not show behind
        // the loading tip; playbackDidPrepare shows it again.
        if (m_inlinePlayer)
            m_inlinePlayer->view()->setHidden(true);
    } else {
        hideLoadingTip();
    }
    initAndPlay();
}

// ---- The walk ----

void PlayRequestFlow::initAndPlay()
{
    if (m_stepping) {
        // An entry failed while it was being handed out; its successor follows when that
        // step has returned, so a run of failing entries never deepens the stack.
        m_stepRequested = true;
        return;
    }
    // A step calls out to the host, the players and the resolver, and any of these may release the
    // flow. This reference keeps the members valid until the loop has ended.
    const auto keepAlive = shared_from_this();
    m_stepping = true;
    do {
        m_stepRequested = false;
        // Each step forgets the source awaited by the one before, so an answer that arrives after
        // the walk has moved on is ignored.
        m_awaitedSource.reset();
        try {
            playEntryAtIndex();
        } catch (const std::exception &error) {
            // Catching inside the loop keeps the exception from leaving m_stepping set, which
            // would turn every later call into a request that no loop serves.
            logException(error);
        }
    } while (m_stepRequested);
    m_stepping = false;
}

bool PlayRequestFlow::listExhausted() const
{
    // The unsigned comparison makes a negative index count as exhausted as well: -1 becomes the
    // largest unsigned value. With three entries, 0 to 2 can still be tried and 3 is the end.
    return unsigned(m_retryTimes) >= unsigned(m_streamURLArray.size());
}

void PlayRequestFlow::playEntryAtIndex()
{
    // Also reached at once by a channel with no entries. Outside a page stopVedioAll leaves the
    // text tip alone, so the error stays readable after the players are gone.
    if (listExhausted()) {
        hideLoadingTip();
        showTextTip(QStringLiteral("ConncetError"), kConnectErrorSeconds);
        if (!inPage())
            stopVedioAll();
        return;
    }
    const QVariantMap entry = m_streamURLArray.at(m_retryTimes).toMap();
    // An address that cannot be decrypted comes back as nullopt, which differs from an address
    // that is present but is no valid URL; the cases below treat the two differently.
    const std::optional<QString> address = StreamEntry::address(entry, ConfigAgent::getInstance().isEncrypt);
    if (!address)
        Log::line(QStringLiteral("stream entry %1 could not be decrypted").arg(m_retryTimes));
    const std::optional<QUrl> url = address ? URLObject::URLWithString(*address) : std::nullopt;
    const int ptag = StreamEntry::integerAttribute(entry, QStringLiteral("ptag"));
    if (m_options.labelsPlayer)
        m_sourceString = StreamEntry::attribute(entry, QStringLiteral("s"));
    const std::optional<QVariantMap> options = StreamEntry::avOptions(StreamEntry::attribute(entry, QStringLiteral("avopts")));
    // Must come before the old movie is stopped below. A finish notification caused by that stop
    // would otherwise be taken for the new entry's end and move the walk on again.
    stopObservingSystemPlayer();

    switch (unsigned(ptag)) {
    case StreamEntry::EmbeddedPlayer:
        // The page hands even an address the URL class refuses to the player, which then fails.
        if (!address || (!url && !inPage()))
            return;
        clearPlayersFor(ptag);
        // The index moves on before the player starts, here and in the other cases, so a failure
        // reported from within the start already leads to the next entry. With entry 0 handed out
        // it is 1, and the retry reads entry 1.
        ++m_retryTimes;
        playInEmbeddedPlayer(*address, options);
        return;
    case StreamEntry::SystemPlayer:
        if (!url)
            return;
        clearPlayersFor(ptag);
        ++m_retryTimes;
        if (inPage())
            playInInlinePlayer(*url);
        else
            playInSystemPlayer(*url, true);
        // Observed only once the new movie has been started, so these one-shot observers are not
        // used up by the end of the movie it replaces.
        observeSystemPlayer();
        return;
    case StreamEntry::WebPage:
        clearPlayersFor(ptag);
        ++m_retryTimes;
        // An address that is missing or refused by the URL class becomes an empty QUrl, so the
        // browser still opens and can show its failure tip.
        openBrowser(url.value_or(QUrl()));
        return;
    case StreamEntry::ResolveFirst:
        clearPlayersFor(ptag);
        if (!inPage())
            m_tipView->setHidden(false);
        ++m_retryTimes;
        if (!address) {
            // Nothing to resolve: the entry fails like one the resolver cannot read.
            initAndPlay();
            return;
        }
        // Set before the call, because the resolver may answer from within it. Such an answer is
        // then accepted, and if it asks for the next entry, initAndPlay only notes the request
        // until this step has returned.
        m_awaitedSource = *address;
        VideoPathHelper::getInstance().processVideoStreamURLWithWebURL(
            *address, StreamEntry::attribute(entry, QStringLiteral("h")), StreamEntry::attribute(entry, QStringLiteral("m")));
        return;
    default:
        return; // an unknown way to play: the walk waits for a refresh, a tap or a stop
    }
}

void PlayRequestFlow::clearPlayersFor(int ptag)
{
    // An embedded player is left in place when another one follows, because playInEmbeddedPlayer
    // must read its full-screen state before tearing it down. For the other kinds the page removes
    // it here.
    if (inPage()) {
        if (ptag != StreamEntry::EmbeddedPlayer)
            tearDownEmbeddedPlayer();
        stopSystemPlayerMovie();
        return;
    }
    // Whatever is presented goes first: playInSystemPlayer and openBrowser present nothing outside
    // a page while the screen still has a presented controller. The embedded player is only
    // stopped and taken out of full screen here, not removed.
    dismissPresented();
    if (ptag != StreamEntry::EmbeddedPlayer)
        stopEmbeddedPlayerOutOfFullscreen();
    stopSystemPlayerMovie();
}

void PlayRequestFlow::playInEmbeddedPlayer(const QString &address, const std::optional<QVariantMap> &options)
{
    // In the page a new player takes over the full screen of the one it replaces.
    const auto previous = m_vc.lock();
    // Read before the teardown, which resets m_vc. Outside a page the player starts in full screen
    // whatever came before; in a page it does so only if its predecessor was in full screen.
    const bool fullscreen = !inPage() || (previous && previous->moviefullscreen());
    tearDownEmbeddedPlayer();
    auto player = VqMovieViewController::movieViewControllerWithContentPath(
        address, StreamEntry::playerParameters(address), options);
    player->setDelegate(shared_from_this());
    if (m_options.labelsPlayer) {
        player->setTitleString(m_titleString);
        // A source label of "=" stands for the address itself, so the player shows the address in
        // its place.
        player->setSourceString(m_sourceString == QLatin1String("=") ? address : m_sourceString);
    }
    embed(player, fullscreen);
    layoutViews();
}

// The player is asked for full screen before its view is made and shown, so that it appears
// in the form it plays in.
void PlayRequestFlow::embed(const std::shared_ptr<VqMovieViewController> &player, bool fullscreen)
{
    UIViewController &screen = m_host.flowController();
    screen.addChildViewController(player);
    // This reference does not own the player. Once the caller's pointer is gone, the player lives
    // only as long as the screen it was added to keeps it.
    m_vc = player;
    if (fullscreen)
        player->setFullscreen(true);
    screen.view()->addSubview(player->view());
    // A player put on a screen already shown appears with it at once, as one that was there
    // when the screen appeared: in a page it hides its own way back and title, which the page
    // shows; everywhere it shows its controls, which the user-activity watchdog then hides.
    player->appearWithParent();
}

// One controller serves all system-player entries. A later entry only gives its movie a new
// address, so presentFullScreen has an effect solely when the controller is first made: true for a
// direct entry, false for a resolved one.
void PlayRequestFlow::playInSystemPlayer(const QUrl &url, bool presentFullScreen)
{
    UIViewController &screen = m_host.flowController();
    if (m_moviePlayViewController) {
        MPMoviePlayerController *movie = m_moviePlayViewController->moviePlayer();
        movie->stop();
        movie->setContentURL(url);
        movie->setShouldAutoplay(true);
        movie->play();
    } else {
        m_moviePlayViewController = std::make_shared<MPMoviePlayerViewController>(url);
        MPMoviePlayerController *movie = m_moviePlayViewController->moviePlayer();
        movie->setMovieSourceType(MPMovieSourceType::Streaming);
        movie->setContentURL(url);
        movie->prepareToPlay();
        UIView *view = m_moviePlayViewController->view();
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        view->setFrame(QRectF(QPointF(0, 0), screen.view()->frame().size()));
        movie->setShouldAutoplay(true);
        if (presentFullScreen) {
            movie->setFullscreen(true, false);
            m_moviePlayViewController->setModalTransitionStyle(UIViewController::ModalTransitionStyle::CoverVertical);
        }
        movie->play();
    }
    // clearPlayersFor has dismissed the controller before a reuse, so it is normally presented
    // again here; a controller that is already up is left alone.
    if (!screen.presentedViewController())
        screen.presentViewController(m_moviePlayViewController, false);
}

// The page's counterpart to playInSystemPlayer: the movie's view is a subview of the page and
// nothing is presented. The player is made once and then given new addresses.
void PlayRequestFlow::playInInlinePlayer(const QUrl &url)
{
    if (m_inlinePlayer) {
        m_inlinePlayer->stop();
        m_inlinePlayer->setContentURL(url);
    } else {
        UIView *page = m_host.flowController().view();
        m_inlinePlayer = std::make_shared<MPMoviePlayerController>(url);
        m_inlinePlayer->prepareToPlay();
        UIView *view = m_inlinePlayer->view();
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        view->setFrame(QRectF(QPointF(0, 0), page->frame().size()));
        page->addSubview(view);
        view->setHidden(true); // shown once prepared
    }
    m_inlinePlayer->setShouldAutoplay(true);
    m_inlinePlayer->play();
}

void PlayRequestFlow::openBrowser(const QUrl &url)
{
    // A page names its own presenter for the browser. Elsewhere the screen presents it, and only
    // if it has nothing presented already.
    UIViewController &screen = inPage() ? m_host.browserPresenter() : m_host.flowController();
    if (screen.presentedViewController() && !inPage())
        return;
    auto browser = std::make_shared<WebBrowserViewController>(url);
    // A page never ends the walk; one that fails to load tells the user over the page.
    browser->setFailureTip(Bundle::localizedString(QStringLiteral("ConncetError")));
    screen.presentViewController(std::make_shared<UINavigationController>(browser), true);
}

// Removes the embedded player but leaves m_retryTimes and the entries untouched, so the walk can
// go on with the next one; stopVedioAll is the variant that also ends the walk. The local
// shared_ptr keeps the player alive while its owners let go of it.
void PlayRequestFlow::tearDownEmbeddedPlayer()
{
    const auto player = m_vc.lock();
    if (!player)
        return;
    player->stop();
    player->setDelegate(nullptr);
    player->disappearFromScreen();
    player->removeFromParentViewController();
    player->view()->removeFromSuperview();
    m_vc.reset();
}

void PlayRequestFlow::stopEmbeddedPlayerOutOfFullscreen()
{
    if (const auto player = m_vc.lock()) {
        player->stop();
        player->setFullscreen(false, false);
    }
}

void PlayRequestFlow::stopSystemPlayerMovie()
{
    if (m_moviePlayViewController)
        m_moviePlayViewController->moviePlayer()->stop();
    if (m_inlinePlayer)
        m_inlinePlayer->stop();
}

void PlayRequestFlow::dismissPresented()
{
    UIViewController &screen = m_host.flowController();
    if (screen.presentedViewController())
        screen.dismissViewController(false);
}

void PlayRequestFlow::observeSystemPlayer()
{
    observe(MPMoviePlayerPlaybackDidFinishNotification, &PlayRequestFlow::playbackDidFinish);
    observe(MPMediaPlaybackIsPreparedToPlayDidChangeNotification, &PlayRequestFlow::playbackDidPrepare);
}

void PlayRequestFlow::stopObservingSystemPlayer()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.removeObserver(this, MPMoviePlayerPlaybackDidFinishNotification);
    center.removeObserver(this, MPMediaPlaybackIsPreparedToPlayDidChangeNotification);
}

// ---- The resolver's answers ----

bool PlayRequestFlow::takeResolverAnswer(const Notification &answer)
{
    // An answer counts only if it names the source being awaited, and only once. If the user taps
    // channel B while A's entry is being resolved, A's answer finds another source, or none, and
    // is logged and dropped.
    if (!m_awaitedSource) {
        Log::line(QStringLiteral("%1 ignored: no stream entry awaits the resolver").arg(answer.name));
        return false;
    }
    const QString asked = answer.userInfo.value(VideoPathHelper::kRequestedSourceKey).toString();
    if (asked != *m_awaitedSource) {
        Log::line(QStringLiteral("%1 ignored: it answers %2, the walk awaits %3").arg(answer.name, asked, *m_awaitedSource));
        return false;
    }
    m_awaitedSource.reset();
    return true;
}

std::optional<QVariantMap> PlayRequestFlow::resolvedEntry() const
{
    // The index already points past the entry that was sent to the resolver, hence the step back:
    // when entry 1 is being resolved, m_retryTimes is 2. The range check covers an index that was
    // reset or marked as stopped in the meantime.
    const int index = m_retryTimes - 1;
    if (index < 0 || index >= m_streamURLArray.size()) {
        Log::line(QStringLiteral("resolver answer ignored: no stream entry at %1").arg(index));
        return std::nullopt;
    }
    return m_streamURLArray.at(index).toMap();
}

void PlayRequestFlow::onPlayVideoWithPlayer_iphone(const Notification &notification)
{
    if (!takeResolverAnswer(notification))
        return;
    try {
        QString address = notification.object.toString();
        // In a page the address may carry HTML-escaped separators, so "a=1&amp;b=2" becomes
        // "a=1&b=2" before it is parsed. The page also keeps its loading tip until the player is
        // prepared.
        if (inPage())
            address.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        else
            hideLoadingTip();
        const std::optional<QUrl> url = URLObject::URLWithString(address);
        const std::optional<QVariantMap> entry = resolvedEntry();
        if (!entry || !url)
            return;
        // The entry's ptag only said to resolve first; subptag now selects the player for the
        // resolved address.
        const int subptag = StreamEntry::integerAttribute(*entry, QStringLiteral("subptag"));
        const std::optional<QVariantMap> options = StreamEntry::avOptions(StreamEntry::attribute(*entry, QStringLiteral("avopts")));
        if (subptag == StreamEntry::SystemPlayer) {
            // The same order as for a direct entry: stop observing, stop the old movie, start the
            // new one, then observe, so that the old movie's end is not mistaken for the new
            // one's.
            stopObservingSystemPlayer();
            clearPlayersFor(subptag);
            if (inPage())
                playInInlinePlayer(*url);
            else
                playInSystemPlayer(*url, false);
            observeSystemPlayer();
        } else if (subptag == StreamEntry::EmbeddedPlayer) {
            clearPlayersFor(subptag);
            if (const auto player = m_vc.lock(); player && !inPage())
                player->setFullscreen(false, false);
            playInEmbeddedPlayer(address, options);
        }
    } catch (const std::exception &error) {
        logException(error);
    }
}

void PlayRequestFlow::onLoadWebPage_iphone(const Notification &notification)
{
    // A notification without an object is dropped before the answer is taken, so the entry goes on
    // waiting.
    if (!notification.object.isValid() || !takeResolverAnswer(notification))
        return;
    const std::optional<QVariantMap> entry = resolvedEntry();
    if (!entry)
        return;
    // failptag decides what happens when the resolver offers only a web page: the value for a web
    // page opens it in the browser, and any other value moves on to the next entry.
    if (StreamEntry::integerAttribute(*entry, QStringLiteral("failptag")) == StreamEntry::WebPage) {
        if (inPage())
            tearDownEmbeddedPlayer();
        stopSystemPlayerMovie();
        hideLoadingTip();
        openBrowser(URLObject::URLWithString(notification.object.toString()).value_or(QUrl()));
    } else if (!m_streamURLArray.isEmpty()) {
        initAndPlay();
    }
}

void PlayRequestFlow::onLoadNextStream(const Notification &notification)
{
    if (!takeResolverAnswer(notification))
        return;
    if (!m_streamURLArray.isEmpty())
        initAndPlay();
}

// ---- The players' events ----

// One line per failed source; the player's own line before it says why that source failed.
void PlayRequestFlow::moviePlayFail()
{
    Log::line(QStringLiteral("MOVIE play failed"));
    // A list that is used up still counts here: the next step finds it exhausted and tells the
    // user. Only without a list is the "NotSupport" tip shown, centred on the player if there is
    // one.
    if (!m_streamURLArray.isEmpty()) {
        initAndPlay();
        return;
    }
    if (const auto player = m_vc.lock())
        m_tipViewWithText->setCenter(player->view()->center());
    if (!inPage())
        hideLoadingTip();
    showTextTip(QStringLiteral("NotSupport"), 10);
}

void PlayRequestFlow::moviePreparedToPlay()
{
    hideLoadingTip();
}

void PlayRequestFlow::movieTimedOut()
{
    Log::line(QStringLiteral("MOVIE TIMED OUT"));
    if (!m_streamURLArray.isEmpty())
        initAndPlay();
}

void PlayRequestFlow::moviePlayerWillMoveFromWindow()
{
    if (inPage()) {
        // Leaving full screen: the player goes on playing in the page.
        const auto player = m_vc.lock();
        UIView *page = m_host.flowController().view();
        // The view may have been moved out of the page for full screen; it is added back only if
        // its parent is no longer the page.
        if (player && player->view()->superview() != page)
            page->addSubview(player->view());
        layoutViews();
        return;
    }
    // Outside a page the player exists only in full screen, so leaving full screen closes it.
    tearDownEmbeddedPlayer();
    hideLoadingTip();
    layoutViews();
}

void PlayRequestFlow::playbackDidFinish(const Notification &notification)
{
    // One finish is handled for each started movie, so the stop further down cannot bring control
    // back here; observeSystemPlayer registers again with the next movie.
    NotificationCenter::defaultCenter().removeObserver(this, MPMoviePlayerPlaybackDidFinishNotification);
    const int reason = notification.userInfo.value(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey).toInt();
    const bool failed = notification.userInfo.contains(QStringLiteral("error"));
    // A failure moves the walk on even from the last entry: the exhausted step then tells the
    // user, as it does after the embedded player's last failure.
    if (failed || (reason == 0 && !listExhausted())) {
        initAndPlay();
        return;
    }
    if (reason == 0)
        showTextTip(QStringLiteral("ConncetError"), inPage() ? 2 : 3, false);
    if (inPage()) {
        if (m_inlinePlayer) {
            dismissPresented();
            m_inlinePlayer->stop();
            m_inlinePlayer->setInitialPlaybackTime(-1);
        }
        return;
    }
    if (m_moviePlayViewController) {
        MPMoviePlayerController *movie = m_moviePlayViewController->moviePlayer();
        movie->stop();
        movie->setInitialPlaybackTime(-1);
    }
    hideLoadingTip();
}

void PlayRequestFlow::playbackDidPrepare(const Notification &)
{
    // Handled once per movie, so later changes of the prepared state during the same playback do
    // not touch the views again.
    NotificationCenter::defaultCenter().removeObserver(this, MPMediaPlaybackIsPreparedToPlayDidChangeNotification);
    if (m_inlinePlayer)
        m_inlinePlayer->view()->setHidden(false);
    if (m_moviePlayViewController || m_inlinePlayer)
        hideLoadingTip();
}

// ---- Stops ----

void PlayRequestFlow::stopVedioAll()
{
    // Forgetting the awaited source keeps a resolver answer that is still on its way from starting
    // playback after the stop.
    m_awaitedSource.reset();
    if (const auto player = m_vc.lock()) {
        player->stop();
        player->disappearFromScreen();
        player->removeFromParentViewController();
        player->setDelegate(nullptr);
        if (!inPage())
            player->setFullscreen(false, false);
        player->view()->removeFromSuperview();
        m_vc.reset();
    }
    // Set before the system movie is stopped, because its finish may still be observed and
    // playbackDidFinish reads this index. The entries are kept, so a refresh can start the walk
    // again from the first.
    m_retryTimes = kStoppedIndex;
    stopSystemPlayerMovie();
    if (inPage())
        m_tipViewWithText->hide(false, 0);
    hideLoadingTip();
}

void PlayRequestFlow::tapDoneByUser(const Notification &)
{
    tearDownEmbeddedPlayer();
    // The host is told only when the user closes the player, not on other stops; the first screen
    // counts these calls towards its interstitial.
    m_host.playerClosedByUser();
    hideLoadingTip();
}

void PlayRequestFlow::rePlayForRefreshBtn(const Notification &)
{
    // Starts again at the first entry of the list already loaded, without reading the channel or
    // repeating the geo and time checks.
    m_retryTimes = 0;
    initAndPlay();
}

void PlayRequestFlow::rePlayForRefreshBtnForLocal(const Notification &)
{
    m_retryTimes = 0;
}

void PlayRequestFlow::onPlayLocalVideo(const QString &path)
{
    hideLoadingTip();
    // Observers go before the movie is stopped, so its end does not step the stream walk while a
    // local file is taking over.
    stopObservingSystemPlayer();
    m_localVideoPath = path;
    stopSystemPlayerMovie();
    const auto previous = m_vc.lock();
    // Unlike a stream entry, a local video takes over the previous player's full-screen state on
    // screens as well as in a page, and starts in the view if there was no player.
    const bool fullscreen = previous && previous->moviefullscreen();
    tearDownEmbeddedPlayer();
    auto player = VqMovieViewController::movieViewControllerWithContentPath(path, StreamEntry::playerParameters(path));
    player->setDelegate(shared_from_this());
    embed(player, fullscreen);
    layoutViews();
}

void PlayRequestFlow::checkBlockChannelOnTime(const Notification &notification)
{
    if (targetChannelDic.isEmpty())
        return;
    // The return value is not needed, since nothing is about to start; the callback does the work
    // and stops playback once the channel has become blocked.
    PlayBlockHelper::sharedClient().isBlockChannel(notification.object.toMap(), [this](bool blocked, const QString &, const QString &) {
        if (blocked) {
            showTextTip(QStringLiteral("Time_Block"), 300);
            stopVedioAll();
        }
    });
}

// ---- The guide ----

void PlayRequestFlow::pushPlaylistAndGotoNextVC(const QVariantMap &channel)
{
    // A channel without an "l" attribute has no guide to open, so the user gets a tip and nothing
    // is presented.
    if (!channel.value(QStringLiteral("Attribute")).toMap().contains(QStringLiteral("l"))) {
        showTextTip(QStringLiteral("NOPlaylistTip"), 3);
        return;
    }
    auto guide = std::make_shared<PlayListTableViewController>();
    auto navigation = std::make_shared<UINavigationController>(guide);
    // The channel must be set before loadData, which takes no argument of its own.
    guide->setTargetDic(channel);
    guide->loadData();
    UIViewController &screen = m_host.flowController();
    // The surrounding navigation controller presents the guide when there is one; otherwise the
    // screen does it itself.
    UIViewController *presenter = screen.navigationController();
    (presenter ? *presenter : screen).presentViewController(navigation, true);
}

void PlayRequestFlow::TOplaylistPage(const Notification &notification)
{
    pushPlaylistAndGotoNextVC(notification.object.toMap());
}

void PlayRequestFlow::setPlayerFullscreen()
{
    if (m_moviePlayViewController)
        m_moviePlayViewController->moviePlayer()->setFullscreen(true, true);
}

// ---- Tips and layout ----

void PlayRequestFlow::showTextTip(const QString &key, double seconds, bool bringToFront)
{
    m_tipViewWithText->showText(Bundle::localizedString(key), seconds);
    // The tips were added when the flow was made, so a player view added later lies above them;
    // without this the text could be hidden behind the picture.
    if (bringToFront)
        m_host.flowController().view()->bringSubviewToFront(m_tipViewWithText);
}

void PlayRequestFlow::hideLoadingTip()
{
    m_tipView->setHidden(true);
}

void PlayRequestFlow::logException(const std::exception &error) const
{
    const QString &line = m_options.exceptionLine;
    // The configured line may lack a place for the message, and QString::arg warns about a missing
    // marker. "play: %1" with the message "bad" gives "play: bad"; a line without %1 is logged as
    // it stands.
    Log::line(line.contains(QLatin1String("%1")) ? line.arg(QString::fromUtf8(error.what())) : line);
}

void PlayRequestFlow::layoutViews()
{
    m_host.layoutViews(UIApplication::sharedApplication().statusBarOrientation());
}
