/*
 * Runs the phone's all-channels screen: it downloads the channel list, shows ads by lottery and
 * opens the feedback mail. A first appearance, a pull or a due reload leads to
 * onGetChannelsList(), whose answer rebuilds the groups and then the table. Ads depend on rates
 * and delays from the configuration and are held back by its reviewing mode when drawn. Delayed
 * work and the download's answer hold only weak handles, so they do nothing once the screen is
 * gone. Create the screen through initWithFrame(), since the banner is laid out there and not in
 * the constructor.
 */
#include "LiveViewController_iphone.h"

#include "AdInterstitial.h"
#include "Bundle.h"
#include "ChannelListSchedule.h"
#include "ConfigAgent.h"
#include "ConfigFileHelper.h"
#include "HttpTipView.h"
#include "MFMailComposeViewController.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "PullToRefreshControl.h"
#include "Settings.h"
#include "UIAlertView.h"
#include "TextRules.h"
#include "UIApplication.h"
#include "UILabel.h"

#include <QRandomGenerator>

#include <cstdlib>
#include <ctime>

namespace {

// The key names the one interstitial that the constructor, showFullAd(), the dismissal and the
// destructor all work on, so they have to agree on it.
QString phoneAdKey() { return Settings::value(QStringLiteral("AdKeyPhone")); }

// One replacement draw shared by all screens; while it is empty, drawAdNumber() uses the random
// lottery. To affect the banner it must be set before initWithFrame(), which draws for it.
std::function<int()> &adDraw()
{
    static std::function<int()> draw;
    return draw;
}

// The lottery of the ads: reseeded with the time and a random number below 9999 at each draw.
int drawAdNumber()
{
    if (adDraw())
        return adDraw()();
    std::srand(unsigned(std::time(nullptr) + QRandomGenerator::global()->bounded(9999)));
    return std::rand();
}

// The rate (0..1) wins when ten times it exceeds the draw's last digit.
bool wins(float rate, int draw)
{
    // A rate of 0.5 gives 5, which beats the digits 0 to 4, so half the draws win; a rate of 1
    // beats even 9, and 0 never wins.
    return rate * 10 > float(draw % 10);
}

// Forwards the interstitial's dismissal while the screen exists.
class InterstitialListener : public AdInterstitialDelegate
{
public:
    // Keeps a plain reference, so the screen must outlive the listener's use as a delegate; its
    // destructor clears the delegate for that reason.
    explicit InterstitialListener(LiveViewController_iphone &screen) : m_screen(screen) {}
    void interstitialDidDismiss(AdInterstitial *) override { m_screen.interstitialDidDismiss(); }
    bool interstitialShouldExpire(AdInterstitial *) override { return false; }
    UIViewController *viewControllerForPresentingInterstitial() override { return &m_screen; }

private:
    LiveViewController_iphone &m_screen;
};

} // namespace

LiveViewController_iphone::Ptr LiveViewController_iphone::initWithFrame(const QRectF &frame)
{
    // Inside the constructor weak_from_this() would be empty, and the timed removal would find no
    // screen and leave the banner up.
    Ptr screen(new LiveViewController_iphone(frame));
    // The banner's removal later needs a weak handle on the screen, which exists only now.
    screen->layoutAdView();
    return screen;
}

LiveViewController_iphone::LiveViewController_iphone(const QRectF &frame)
    : ChannelListScreen_iphone(frame, QStringLiteral("ALL_CHANNEL"), QRectF())
{
    m_refreshControl = new PullToRefreshControl(m_mainTableView, [this] { refreshChannelList(); });
    m_listUnavailableTip = makeListUnavailableTip(view()->frame().width());
    view()->addSubview(m_listUnavailableTip);
    // Called after the line has its frame, whose top is recorded as the resting place.
    moveWithPull(m_listUnavailableTip);

    observe(QStringLiteral("MoreApp"), [this] { showFullAd(); });
    observe(QStringLiteral("sendEmail"), [this] { onSendEmail(); });
    observe(UIApplicationNotification::DidBecomeActive, [this] { applicationWillBecomeActive(); });
    listChanged(); // the base has listed the cached groups before this screen could answer

    if (!ConfigAgent::getInstance().isReviewingMode()) {
        m_interstitialListener = std::make_unique<InterstitialListener>(*this);
        AdInterstitialManager::shared().interstitialForKey(phoneAdKey())->setDelegate(m_interstitialListener.get());
    }
}

LiveViewController_iphone::~LiveViewController_iphone()
{
    // The banner goes with the view, later: it must not call back meanwhile.
    if (m_largeAd)
        m_largeAd->setDelegate(nullptr);
    MainQueue::cancel(m_interstitialTask);
    MainQueue::cancel(m_bannerTask);
    AdInterstitialManager &kit = AdInterstitialManager::shared();
    // The listener is destroyed with the members right after this body, so the interstitial has to
    // let go of its raw pointer first.
    kit.interstitialForKey(phoneAdKey())->setDelegate(nullptr);
    kit.removeInterstitialForKey(phoneAdKey());
}

void LiveViewController_iphone::setAdDraw(std::function<int()> draw)
{
    adDraw() = std::move(draw);
}

void LiveViewController_iphone::viewWillAppear(bool animated)
{
    drawOpeningInterstitial();
    if (!m_isDownloadedConfig) {
        // The flag turns true only after the trigger, because refreshChannelList() reads it to
        // recognise the first load. It records that a first refresh was started, not that it
        // succeeded.
        m_refreshControl->triggerRefresh();
        m_isDownloadedConfig = true;
    } else if (ChannelListSchedule::isReloadDue(ConfigAgent::getInstance().reloadTime)) {
        onGetChannelsList();
    }
    ChannelListScreen_iphone::viewWillAppear(animated);
}

// ---- The channel list ----

void LiveViewController_iphone::refreshChannelList()
{
    const ConfigAgent &config = ConfigAgent::getInstance();
    // The first load downloads without asking the schedule if the configuration says so, and so
    // does a pull while the last download failed and no list is stored.
    if ((!m_isDownloadedConfig && config.isOpenLoadConfig) || listUnavailable()) {
        onGetChannelsList();
        return;
    }
    if (ChannelListSchedule::isRefreshDue(config.nofreshTime)) {
        onGetChannelsList();
        return;
    }
    // Nothing is due: the control spins for a second and stops without a download. The guarded
    // pointer covers a control destroyed within that second.
    const QPointer<PullToRefreshControl> control = m_refreshControl;
    MainQueue::postAfter(1.0, [control] {
        if (control)
            control->stopRefreshing();
    });
}

void LiveViewController_iphone::onGetChannelsList()
{
    // The waiting tip shows only when there is no stored list to look at meanwhile.
    if (hasNoChannelList())
        flow().tipView()->setHidden(false);
    // Clears the last failure too, so until the answer comes listUnavailable() is false and a
    // further pull goes by the schedule.
    showDownloadOutcome(m_listUnavailableTip, false);
    const std::weak_ptr<UIViewController> weak = weak_from_this();
    ConfigFileHelper::create()->getInfoWithBlock(
        [weak](const std::optional<QVariantMap> &, bool stored, const std::optional<HttpError> &error) {
            const auto self = std::static_pointer_cast<LiveViewController_iphone>(weak.lock());
            if (!self)
                return;
            // The spinner and the waiting tip must end on failure as well, so this comes before
            // the early return.
            self->stopRefreshing();
            self->flow().tipView()->setHidden(true);
            self->showDownloadOutcome(self->m_listUnavailableTip, error.has_value());
            // On an error, or when nothing was stored, the rows already listed stay.
            if (error || !stored)
                return;
            // The groups are rebuilt before the reload, because the table reads its rows from
            // them.
            self->filterDatasWithInput(QString());
            self->reloadList();
            NotificationCenter::defaultCenter().post(QStringLiteral("ShowDisclaimerIfany"));
        });
}

void LiveViewController_iphone::stopRefreshing()
{
    if (m_refreshControl)
        m_refreshControl->stopRefreshing();
}

void LiveViewController_iphone::updateLayout(UIInterfaceOrientation orientation)
{
    const QRectF bounds = view()->bounds();
    if (UIDevice::iOSVersion() < 7) {
        m_mainTableView->setFrame(bounds);
        return;
    }
    // From iOS 7 on the table starts below the top bars and loses that height: in portrait, bounds
    // 667 high leave 667 - 64 = 603. In landscape the offset is 32, or 44 on a 1242 by 2208
    // screen.
    double top = 64;
    if (UIInterfaceOrientationIsLandscape(orientation))
        top = UIScreen::mainScreen().currentModeSize() == QSizeF(1242, 2208) ? 44 : 32;
    m_mainTableView->setFrame(QRectF(0, top, bounds.width(), bounds.height() - top));
}

// ---- Ads ----

void LiveViewController_iphone::drawOpeningInterstitial()
{
    const int draw = drawAdNumber();
    const ConfigAgent &config = ConfigAgent::getInstance();
    if (m_isLoadFullAd || config.isReviewingMode() || !wins(config.loadOpenAdRate_ip, draw))
        return;
    // Drops a show still pending from an earlier appearance, so that quick returns to the screen
    // do not queue several ads.
    MainQueue::cancel(m_interstitialTask);
    const std::weak_ptr<UIViewController> weak = weak_from_this();
    m_interstitialTask = MainQueue::postAfter(config.loadFullDelay, [weak] {
        if (const auto self = std::static_pointer_cast<LiveViewController_iphone>(weak.lock()))
            self->showFullAd();
    });
}

void LiveViewController_iphone::showFullAd()
{
    // No lottery or flag is consulted here; the callers decide whether an ad is wanted.
    AdInterstitialManager::shared().interstitialForKey(phoneAdKey())->presentFromRootViewController(this);
}

void LiveViewController_iphone::interstitialDidDismiss()
{
    AdInterstitialManager::shared().cancelInterstitialForKey(phoneAdKey());
    // Despite its name, the flag means that an ad was dismissed: it blocks the opening ad until
    // the app becomes active again.
    m_isLoadFullAd = true;
}

void LiveViewController_iphone::applicationWillBecomeActive()
{
    m_isLoadFullAd = false;
}

void LiveViewController_iphone::adjustShowFullAd()
{
    const int frequency = ConfigAgent::getInstance().fullAdFrequency_ip;
    // The count is compared before it is raised. Counting from 0 with a frequency of 3, the ad
    // shows on the 4th call and then on every third, the 7th and the 10th; a frequency of 0 or
    // less turns it off.
    if (frequency > 0 && m_changeVideoTimes == frequency) {
        showFullAd();
        m_changeVideoTimes = 0;
    }
    ++m_changeVideoTimes;
}

void LiveViewController_iphone::layoutAdView()
{
    const int draw = drawAdNumber();
    const ConfigAgent &config = ConfigAgent::getInstance();
    if (config.isReviewingMode() || !wins(config.loadHomeBannerAdRate_ip, draw))
        return;
    m_largeAd = new AdBannerView(phoneAdKey(), 1);
    m_largeAd->setDelegate(this);
    m_largeAd->setViewPointType(512);
    m_largeAd->setFrame(QRectF(0, view()->frame().height() - m_largeAd->frame().height(), 0, 0));
    view()->addSubview(m_largeAd);
    const std::weak_ptr<UIViewController> weak = weak_from_this();
    // The time runs from the layout, not from the ad's arrival, so a banner that loads late is
    // seen for less time.
    m_bannerTask = MainQueue::postAfter(config.bannerOnhomepageTime, [weak] {
        if (const auto self = std::static_pointer_cast<LiveViewController_iphone>(weak.lock()))
            self->hideDelayed(false);
    });
}

void LiveViewController_iphone::adViewDidReceiveAd(AdBannerView *banner)
{
    upateFrameOfAd(banner);
}

// Places the banner at the bottom edge whenever an ad arrives: centred and visible in portrait,
// hidden in landscape. A 320-point banner in a 375-point view starts at (375 - 320) / 2 = 27.5. An
// orientation that is neither leaves it unchanged.
void LiveViewController_iphone::upateFrameOfAd(UIView *banner)
{
    const QSizeF size = banner->frame().size();
    const QRectF bounds = view()->bounds();
    const UIInterfaceOrientation orientation = getUIInterfaceOrientation();
    if (UIInterfaceOrientationIsLandscape(orientation)) {
        banner->setFrame(QRectF(0, bounds.height() - size.height(), size.width(), size.height()));
        banner->setHidden(true);
    } else if (UIInterfaceOrientationIsPortrait(orientation)) {
        banner->setFrame(QRectF((bounds.width() - size.width()) / 2, bounds.height() - size.height(), size.width(),
                                size.height()));
        banner->setHidden(false);
    }
}

void LiveViewController_iphone::hideDelayed(bool animated)
{
    // The closures below keep this guarded copy instead of the screen, so a fade that outlasts the
    // screen or the banner touches nothing deleted.
    const QPointer<AdBannerView> banner = m_largeAd;
    if (!banner)
        return;
    // Nothing keeps the banner once it is off the screen.
    auto takeAway = [banner] {
        if (banner) {
            banner->removeFromSuperview();
            delete banner.data();
        }
    };
    if (!animated) {
        banner->setAlpha(0);
        takeAway();
        return;
    }
    // The banner is deleted only in the completion, since doing it earlier would cut off the fade.
    UIView::animate(0.3, [banner] { if (banner) banner->setAlpha(0); }, [takeAway](bool) { takeAway(); });
}

// ---- The feedback mail ----

void LiveViewController_iphone::onSendEmail()
{
    // Without a mail account set up the composer cannot be used, so an alert takes its place.
    if (!MFMailComposeViewController::canSendMail()) {
        (new UIAlertView(Bundle::localizedString(QStringLiteral("EMAIL_INVALID")),
                         Bundle::localizedString(QStringLiteral("EMAIL_SET")), nullptr,
                         Bundle::localizedString(QStringLiteral("OK"))))
            ->show();
        return;
    }
    auto composer = std::make_shared<MFMailComposeViewController>();
    composer->setMailComposeDelegate(std::static_pointer_cast<LiveViewController_iphone>(shared_from_this()));
    composer->setToRecipients({Settings::value(QStringLiteral("SupportMail"))});
    composer->setSubject(Bundle::localizedString(QStringLiteral("FEEDBACK")));
    // The closing false marks the body as plain text, not HTML.
    composer->setMessageBody(Text::fillTemplate(QStringLiteral("Version%@ :"), {Bundle::version()}), false);
    presentViewController(composer, true);
}

void LiveViewController_iphone::mailComposeControllerDidFinish(MFMailComposeViewController *controller,
                                                               MFMailComposeResult, const QString &)
{
    // The result is not looked at: sent, cancelled or failed, the composer closes. The check
    // covers one that is no longer presented.
    if (controller->presentingViewController())
        controller->presentingViewController()->dismissViewController(true);
}
