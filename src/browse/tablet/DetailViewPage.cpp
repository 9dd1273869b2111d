/*
 * Runs the tablet's detail pane: it builds the title bar, player area, guide, popovers and ads,
 * and decides whether a requested channel may play. Requests arrive as "onPlayVideo"
 * notifications; onPlayVideo tests the time block and then the geo block, and either stops the
 * player and shows a tip or passes the channel to PlayerPager. Guide mode, read afresh from
 * ConfigAgent, decides whether the programme guide fills the page or waits in a popover, and
 * updateLayout applies that with the orientation. build() must run once a shared pointer owns the
 * page, because the notification handlers hold it weakly.
 */
#include "DetailViewPage.h"

#include "Bundle.h"
#include "ChannelRecord.h"
#include "ConfigAgent.h"
#include "IPAddressInfoHelper.h"
#include "Log.h"
#include "MainQueue.h"
#include "PlayBlockHelper.h"
#include "PlayListTableViewController.h"
#include "PlayerPager.h"
#include "RateString.h"
#include "Settings.h"
#include "TabletRowTap.h"
#include "TextRules.h"
#include "TipViewWithText.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIPopoverController.h"
#include "VqMovieViewController.h"

#include <algorithm>

namespace {

// Seconds a block tip stays up unless a channel that passes the checks hides it sooner: 300 is
// five minutes.
const double kBlockTipSeconds = 300;
// The play counter never holds this value: the request after 8887 puts it back to 0.
const int kPlayCountWrap = 8888;

QString tabletAdKey() { return Settings::value(QStringLiteral("AdKeyTablet")); }

// A function-local static is constructed on first use, so the factory can be set before any page
// exists. Until then it is an empty function, which onTapAboutBtn tests for before calling.
DetailViewPage::PopoverContentFactory &aboutPopoverFactory()
{
    static DetailViewPage::PopoverContentFactory factory;
    return factory;
}

// Chooses between the two sets of measures used throughout: a 64-point bar with its contents moved
// down from version 7 on, a 44-point bar before.
bool isModernSystem() { return UIDevice::iOSVersion() >= 7; }

} // namespace

DetailViewPage::Ptr DetailViewPage::initWithFrame(const QRectF &frame)
{
    Ptr page(new DetailViewPage(frame));
    page->build(); // the player page and the guides need the page's own handle
    return page;
}

DetailViewPage::DetailViewPage(const QRectF &frame)
    : CoreViewController(frame)
{
}

void DetailViewPage::setAboutPopoverFactory(PopoverContentFactory factory)
{
    aboutPopoverFactory() = std::move(factory);
}

// Only the exact text "0" means guide mode; an empty or any other state does not. The value is
// read on each call, so a changed configuration takes effect at the next layout or channel,
// without being stored here.
bool DetailViewPage::inGuideMode() const
{
    return ConfigAgent::getInstance().Appstate == QLatin1String("0");
}

double DetailViewPage::barHeight() const
{
    return isModernSystem() ? 64 : 44;
}

// Five points below the bar in both cases: 64 + 5 = 69 and 44 + 5 = 49. Change it together with
// barHeight().
double DetailViewPage::playerTop() const
{
    return isModernSystem() ? 69 : 49;
}

// The player is 600 points high where the page has room for it; a shorter window keeps it
// within the page, with its controls at its foot on screen.
double DetailViewPage::playerHeight()
{
    // The lower bound matters for a page shorter than the player's top, where the difference is
    // negative: the height becomes 0 instead. A page 500 points high under the 64-point bar gives
    // 500 - 69 = 431.
    return std::clamp(view()->frame().height() - playerTop(), 0.0, PlayerPager::kPlayerHeight);
}

// The master button is 53 points square, 15 points down on the 64-point bar (at the top of the
// older 44-point one): that would hang 4 points below the bar, which cuts it. It keeps its size
// and moves up just enough to end with the bar; a bar lower than the button makes it square
// to the bar's height.
QRectF DetailViewPage::masterButtonFrame() const
{
    // On the 64-point bar the side is 53 and the top min(15, 64 - 53) = 11, so the button ends at
    // 64. On the 44-point bar the side shrinks to 44 and the top is 0.
    const double bar = barHeight();
    const double side = std::min(53.0, bar);
    const double wantedTop = isModernSystem() ? 15 : 0;
    return QRectF(0, std::min(wantedTop, bar - side), side, side);
}

// Creates the views in stacking order: bar, player, tip, banner, guide. The tip therefore starts
// below the banner and the guide, and showBlockTip has to raise it. The bar comes first because
// the buttons and the title are placed from its frame.
void DetailViewPage::build()
{
    UIView *page = view();
    page->setClipsToBounds(true);
    page->setBackgroundColor(Qt::white);
    const double width = page->frame().width();

    m_toolbar = new UIView(QRectF(0, 0, width, barHeight()));
    m_toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_toolbar->setBackgroundColor(UIColorRGB(178, 0, 16));
    page->addSubview(m_toolbar);

    m_playerPager = std::make_shared<PlayerPager>(QRectF(5, playerTop(), width - 10, playerHeight()), *this);
    addChildViewController(m_playerPager);
    page->addSubview(m_playerPager->view());

    const double barWidth = m_toolbar->frame().width();
    const double bar = m_toolbar->frame().height();
    // Centres the button in the bar and, on the taller bar, moves it 10 points down, as is done
    // for the title: (64 - 25) * 0.5 + 10 = 29.5, against (44 - 24) * 0.5 = 10.
    const double aboutY = isModernSystem() ? (bar - 25) * 0.5 + 10 : (bar - 24) * 0.5;
    m_aboutmeBtn = new UIButton(QRectF(barWidth - 24 - 15, aboutY, 24, 24));
    m_aboutmeBtn->setTag(kAboutButtonTag);
    m_aboutmeBtn->setShowsTouchWhenHighlighted(true);
    m_aboutmeBtn->setBackgroundImage(UIImage::imageNamed(QStringLiteral("info_64.png")));
    m_aboutmeBtn->addTarget([this](UIControl *sender) { onTapAboutBtn(static_cast<UIButton *>(sender)); },
                            UIControlEventTouchUpInside);
    // The flexible left margin keeps the button at the right edge when the bar changes width with
    // the page.
    m_aboutmeBtn->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_toolbar->addSubview(m_aboutmeBtn);

    // Stands left of the about button: it starts 78 points from the right edge and ends 56 from
    // it, while the about button starts at 39, which leaves a gap of 17. The 3 extra points bring
    // the lower, 19-point image close to the other button's centre line.
    m_playerlistBtn = new UIButton(QRectF(barWidth - 24 - 15 - 24 - 15, aboutY + 3, 22, 19));
    m_playerlistBtn->setTag(kPlayerlistButtonTag);
    m_playerlistBtn->setShowsTouchWhenHighlighted(true);
    m_playerlistBtn->setImage(UIImage::imageNamed(QStringLiteral("Picture.png")));
    m_playerlistBtn->addTarget([this](UIControl *sender) { onTapPlayerlistBtn(static_cast<UIButton *>(sender)); },
                               UIControlEventTouchUpInside);
    m_playerlistBtn->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    // Stays hidden until there is a programme list to open: fillShowItemDataSource shows it
    // outside guide mode, and updateLayout then follows the player's stream list.
    m_playerlistBtn->setHidden(true);
    m_toolbar->addSubview(m_playerlistBtn);

    m_titleLable = new UILabel(QRectF(0, 0, 300, 40));
    m_titleLable->setFont(UIFont::boldSystemFontOfSize(18));
    m_titleLable->setTextAlignment(NSTextAlignment::Center);
    m_titleLable->setTextColor(Qt::white);
    m_titleLable->setBackgroundColor(Qt::transparent);
    m_titleLable->setText(Bundle::localizedString(QStringLiteral("DETAILPAGE_TITLE")));
    m_toolbar->addSubview(m_titleLable);
    m_titleLable->setCenter(QPointF(barWidth * 0.5, bar * 0.5 + (isModernSystem() ? 10 : 0)));

    m_tipViewWithText = TipViewWithText::initBig();
    m_tipViewWithText->setCenter(QPointF(width * 0.5, 350));
    m_tipViewWithText->setHidden(true);
    m_tipViewWithText->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
                                           | UIViewAutoresizingFlexibleTopMargin
                                           | UIViewAutoresizingFlexibleBottomMargin);
    page->addSubview(m_tipViewWithText);

    observe(QStringLiteral("onPlayVideo"), &DetailViewPage::onPlayVideo);
    observe(QStringLiteral("ShowFullAd"), [](DetailViewPage &self, const Notification &) { self.showFullAd(); });
    observe(QStringLiteral("closeaboutpge"), [](DetailViewPage &self, const Notification &) { self.closeaboutPge(); });
    observe(QStringLiteral("Notification_CheckBlockChannel"), &DetailViewPage::checkBlockChannelOnTime);
    observe(QStringLiteral("Notification_selectItemByObject"), &DetailViewPage::selectDefaultItem);

    layoutAdView();

    m_playListTableViewController = std::make_shared<PlayListTableViewController>();
    addChildViewController(m_playListTableViewController);
    page->addSubview(m_playListTableViewController->view());
    m_playListTableViewController->view()->setHidden(!inGuideMode());
    // A second controller of the same type, because the guide in the page and the one in the
    // popover are separate views. Outside guide mode fillShowItemDataSource feeds only this one.
    m_playListTableViewControllerForPopOver = std::make_shared<PlayListTableViewController>();
}

// Cuts every route back into the page before its members go: banner delegate, notifications, the
// delayed opening ad and the interstitial's delegate. The interstitial's delegate is cleared
// before its key is removed, while the key still leads to it.
DetailViewPage::~DetailViewPage()
{
    // The banner goes with the view, later: it must not call back meanwhile.
    if (m_largeAd)
        m_largeAd->setDelegate(nullptr);
    NotificationCenter::defaultCenter().removeObserver(this);
    MainQueue::cancel(m_openingAdTask);
    AdInterstitialManager &kit = AdInterstitialManager::shared();
    kit.interstitialForKey(tabletAdKey())->setDelegate(nullptr);
    kit.removeInterstitialForKey(tabletAdKey());
}

// Registers a handler that runs only while the page is alive; a notification that arrives after
// its end finds the weak pointer empty and does nothing. The page itself is the observer, which
// lets the destructor remove all registrations with one call. weak_from_this() is empty inside a
// constructor, so this may be called from build() but not from there.
void DetailViewPage::observe(const QString &name, Handler handler)
{
    const std::weak_ptr<UIViewController> weak = weak_from_this();
    NotificationCenter::defaultCenter().addObserver(this, name, [weak, handler](const Notification &notification) {
        if (const auto self = std::static_pointer_cast<DetailViewPage>(weak.lock()))
            handler(*self, notification);
    });
}

void DetailViewPage::showChannelListUnavailable(bool unavailable)
{
    m_playListTableViewController->showChannelListUnavailable(unavailable);
}

// ---- Showing and playing ----

void DetailViewPage::fillShowItemDataSource(const QVariantMap &channel)
{
    // In guide mode the list in the page takes the channel and loads at once. Otherwise that list
    // is left alone and the button to the popover appears. The popover's list receives the channel
    // in both cases, but no load is started for it here.
    if (inGuideMode()) {
        m_playListTableViewController->setTargetDic(channel);
        m_playListTableViewController->loadData();
    } else {
        m_playerlistBtn->setHidden(false);
    }
    m_playListTableViewControllerForPopOver->setTargetDic(channel);
    m_titleLable->setText(ChannelRecord::name(channel));
}

void DetailViewPage::createAndPlayVideoViewforLive(const QVariantMap &channel)
{
    TabletRowTap::requestPlay(channel);
}

void DetailViewPage::onPlayVideo(const Notification &notification)
{
    const QVariantMap channel = notification.object.toMap();
    // An object that is not a map also converts to an empty map, so a notification with the wrong
    // content ends here as well.
    if (channel.isEmpty()) {
        Log::line(QStringLiteral("onPlayVideo without a channel ignored"));
        return;
    }
    const std::weak_ptr<UIViewController> weak = weak_from_this();
    // The answer comes in two ways: the return value decides at once whether to go on, and the
    // callback brings the begin and end times for the tip. The callback touches the player and the
    // tip only through the main queue, and holds the page weakly in case it is gone by then.
    const bool timeBlocked = PlayBlockHelper::sharedClient().isBlockChannel(
        channel, [weak](bool blocked, const QString &begin, const QString &end) {
            if (!blocked)
                return;
            MainQueue::post([weak, begin, end] {
                const auto self = std::static_pointer_cast<DetailViewPage>(weak.lock());
                if (!self)
                    return;
                self->m_playerPager->stopVedioAll();
                self->showBlockTip(Text::fillTemplate(Bundle::localizedString(QStringLiteral("Time_Block_WithTime")),
                                                      {begin, end}));
            });
        });
    if (timeBlocked)
        return;
    // A channel without "Attribute" gives an empty map and one without "geo" skips the lookup;
    // both count as not blocked by region.
    const QVariantMap attributes = channel.value(QStringLiteral("Attribute")).toMap();
    if (attributes.contains(QStringLiteral("geo"))
        && IPAddressInfoHelper::sharedClient().checkGeoBlock(attributes.value(QStringLiteral("geo")).toString())) {
        // An earlier channel may still be playing, so it is stopped before the tip explains the
        // refusal.
        m_playerPager->stopVedioAll();
        showBlockTip(Bundle::localizedString(QStringLiteral("GEO_Block")));
        return;
    }
    // From here the channel is accepted. A tip left from a refused channel could stay for minutes,
    // so it goes at once, without animation. The play is counted only now, which keeps blocked
    // requests from bringing an advertisement nearer.
    m_tipViewWithText->hide(false, 0);
    adjustShowFullAd();
    const QString name = ChannelRecord::name(channel);
    // In portrait the channel was probably picked in the master's popover, which would cover the
    // player. With the master pane in view there is no such popover and the pointer is null.
    if (UIPopoverController *master = popoverController(); master && master->isPopoverVisible())
        master->dismissPopoverAnimated(true);
    m_playerPager->onHandlePlayVideoRequest(channel);
    m_titleLable->setText(name);
}

// Shows the text above everything else in the page. Raising the tip is necessary because the
// banner and the guide were added after it; it then hides itself after kBlockTipSeconds.
void DetailViewPage::showBlockTip(const QString &text)
{
    m_tipViewWithText->updateTipString(text);
    m_tipViewWithText->setHidden(false);
    m_tipViewWithText->showUsingAnimation(true);
    view()->bringSubviewToFront(m_tipViewWithText);
    m_tipViewWithText->hide(true, kBlockTipSeconds);
}

void DetailViewPage::createAndPlayVideoViewforLocal(const QString &path, const QString &name)
{
    m_titleLable->setText(name);
    createAndPlayVideoViewforLocal(path);
}

// A local file goes straight to the player: no time or geo check, and no count towards the next
// advertisement. This overload leaves the title as it is; the other one sets it first.
void DetailViewPage::createAndPlayVideoViewforLocal(const QString &path)
{
    m_playerPager->onPlayLocalVideo(path);
}

void DetailViewPage::checkBlockChannelOnTime(const Notification &notification)
{
    if (targetChannelDic.isEmpty())
        return;
    PlayBlockHelper::sharedClient().isBlockChannel(
        notification.object.toMap(), [this](bool blocked, const QString &begin, const QString &end) {
            if (!blocked)
                return;
            m_playerPager->stopVedioAll();
            showBlockTip(Text::fillTemplate(Bundle::localizedString(QStringLiteral("Time_Block_WithTime")), {begin, end}));
        });
}

// Fills in a default only while the list in the page has no channel, so in guide mode a choice
// already shown is not replaced. Nothing starts playing.
void DetailViewPage::selectDefaultItem(const Notification &notification)
{
    const QVariantMap channel = notification.object.toMap();
    if (!channel.isEmpty() && m_playListTableViewController->targetDic().isEmpty())
        fillShowItemDataSource(channel);
}

// ---- Layout ----

void DetailViewPage::viewWillAppear(bool animated)
{
    CoreViewController::viewWillAppear(animated);
    // No rotation is under way, so the layout is not animated and the inner player is resized
    // without the 0.3-second wait.
    updateLayout(getUIInterfaceOrientation(), false);
    drawOpeningInterstitial();
}

void DetailViewPage::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double)
{
    updateLayout(orientation);
}

void DetailViewPage::updatePLUILayout()
{
    if (inGuideMode()) {
        updateLayout(getUIInterfaceOrientation(), false);
        m_playListTableViewController->view()->setHidden(false);
    } else {
        m_playListTableViewController->view()->setHidden(true);
    }
}

// Lays out the page for an orientation that the window may not have reached yet. With an
// orientation that is neither portrait nor landscape the page and the guide keep their frames, and
// only the title, the player and the popovers are handled.
void DetailViewPage::updateLayout(UIInterfaceOrientation orientation, bool animated)
{
    UIView *page = view();
    UIView *guide = m_playListTableViewController->view();
    const double top = isModernSystem() ? 64 : 0;
    const bool guideMode = inGuideMode();
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    if (landscape || UIInterfaceOrientationIsPortrait(orientation)) {
        // The split view places the page; its size follows the orientation here already, before
        // the rotation resizes the window. Landscape leaves room for the master and its divider.
        const QSizeF screen = UIApplication::sizeInOrientation(orientation);
        const double master = landscape ? UISplitViewController::kMasterWidth + 1 : 0;
        page->setFrame(QRectF(page->frame().topLeft(), QSizeF(screen.width() - master, screen.height())));
        // In landscape the master pane stands beside the page, so the button that opens it as a
        // popover goes. willHideViewController makes a new one when the pane is hidden again.
        if (landscape) {
            if (UIView *masterButton = m_toolbar->viewWithTag(kMasterButtonTag))
                masterButton->removeFromSuperview();
        }
        // For a page 1024 points high this is 870. With the 64-point top the guide then ends at
        // 934, just where a 90-point banner at the foot begins. Below the player it starts at 64 +
        // 600 = 664 and is 870 - 600 = 270 high, so it ends at the same point.
        const double guideHeight = page->frame().height() - 20 - 44 - 90;
        if (guideMode) {
            guide->setFrame(QRectF(0, top, page->frame().width(), guideHeight));
            guide->setHidden(false);
            if (landscape)
                m_playerlistBtn->setHidden(true);
        } else {
            if (!landscape)
                guide->setFrame(QRectF(0, top + playerHeight(), page->frame().width(), guideHeight - playerHeight()));
            guide->setHidden(true);
            m_playerlistBtn->setHidden(!m_playerPager->hasStreamList());
        }
    }
    const QRectF bar = m_toolbar->frame();
    // The label has no autoresizing mask, so it is centred by hand after each change of the bar's
    // width.
    m_titleLable->setCenter(QPointF(bar.width() * 0.5, bar.height() * 0.5 + (isModernSystem() ? 10 : 0)));

    const std::weak_ptr<UIViewController> weak = weak_from_this();
    const QRectF playerFrame(5, playerTop(), page->frame().width() - 10, playerHeight());
    m_playerPager->view()->setFrame(playerFrame);
    // The outer player area is resized at once, the movie view inside it only after the animation.
    // Sizes are read when the task runs, so a further rotation in between is respected. A
    // full-screen player is left alone, as its frame does not follow this page.
    MainQueue::postAfter(animated ? 0.3 : 0, [weak] {
        const auto self = std::static_pointer_cast<DetailViewPage>(weak.lock());
        if (!self)
            return;
        const auto player = self->m_playerPager->flow().vc();
        if (player && !player->moviefullscreen())
            player->view()->setFrame(QRectF(0, 0, self->view()->frame().width() - 10,
                                            self->m_playerPager->view()->frame().height()));
    });
    // A popover is anchored to the place its button had when it opened, and the buttons move with
    // the width. Each pointer is null until its button has first been tapped.
    for (UIPopoverController *popover : {m_popoverController_About.get(), m_popoverController_playerlist.get()})
        if (popover)
            popover->dismissPopoverAnimated(true);
}

// ---- Popovers and the split view ----

void DetailViewPage::presentPopover(UIPopoverController *popover, UIButton *button)
{
    // The buttons sit in the bar, so the corner is converted to the page's coordinates, which the
    // popover is given. Qt's mapTo needs the page to be an ancestor of the button. Without a
    // button the anchor is an empty rectangle at the origin.
    const QRectF frame = button ? QRectF(button->mapTo(view(), QPoint(0, 0)), button->frame().size()) : QRectF();
    popover->presentPopoverFromRect(frame, view(), UIPopoverController::ArrowUp, true);
}

void DetailViewPage::onTapAboutBtn(UIButton *button)
{
    // The popover is built at the first tap and kept, so the review mode of that moment decides
    // its content for the rest of the page's life. If no content comes, nothing is kept and the
    // next tap asks again.
    if (!m_popoverController_About) {
        const PopoverContentFactory &factory = aboutPopoverFactory();
        UIViewController::Ptr content = factory ? factory(ConfigAgent::getInstance().isReviewingMode()) : nullptr;
        if (!content) {
            Log::line(QStringLiteral("no about or settings screen to show"));
            return;
        }
        m_popoverController_About = std::make_unique<UIPopoverController>(content);
        m_popoverController_About->setPopoverContentSize(content->preferredContentSize());
    }
    presentPopover(m_popoverController_About.get(), button);
}

void DetailViewPage::onTapPlayerlistBtn(UIButton *button)
{
    if (!m_popoverController_playerlist) {
        m_playListTableViewControllerForPopOver->setPreferredContentSize(QSizeF(320, 520));
        // Wraps the controller that fillShowItemDataSource has been feeding since the page was
        // built, so the popover opens on the current channel. It is built once and reused.
        m_popoverController_playerlist = std::make_unique<UIPopoverController>(m_playListTableViewControllerForPopOver);
        m_popoverController_playerlist->setPopoverContentSize(QSizeF(320, 520));
    }
    presentPopover(m_popoverController_playerlist.get(), button);
}

void DetailViewPage::closeaboutPge()
{
    if (m_popoverController_About)
        m_popoverController_About->dismissPopoverAnimated(true);
}

// Null unless the split view is currently hiding the master: m_splitView is set in
// willHideViewController and cleared in willShowViewController. Callers must test the result.
UIPopoverController *DetailViewPage::popoverController() const
{
    return m_splitView ? m_splitView->popoverController() : nullptr;
}

void DetailViewPage::willHideViewController(UISplitViewController *splitView, UIViewController *,
                                            const std::shared_ptr<UIBarButtonItem> &, UIPopoverController *)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("hiddenShowNavBar"), QStringLiteral("1"));
    auto *button = new UIButton(masterButtonFrame());
    button->setBackgroundImage(UIImage::imageNamed(QStringLiteral("sidebar_icon.png")));
    button->addTarget([this](UIControl *sender) { showPopoverView(static_cast<UIButton *>(sender)); },
                      UIControlEventTouchDown);
    button->setTag(kMasterButtonTag);
    button->setShowsTouchWhenHighlighted(true);
    // The old button is looked up before the new one is added, since both carry the same tag.
    // deleteLater leaves the deletion to the event loop, so a button whose handler is still
    // running is not destroyed under it.
    if (UIView *old = m_toolbar->viewWithTag(kMasterButtonTag))
        old->deleteLater();
    // The button stands in the title bar for the split view's bar button item.
    m_toolbar->addSubview(button);
    m_splitView = splitView;
}

void DetailViewPage::showPopoverView(UIButton *button)
{
    if (UIPopoverController *master = popoverController())
        presentPopover(master, button);
}

void DetailViewPage::willShowViewController(UISplitViewController *, UIViewController *master,
                                            const std::shared_ptr<UIBarButtonItem> &)
{
    if (master)
        view()->bringSubviewToFront(master->view());
    NotificationCenter::defaultCenter().post(QStringLiteral("hiddenShowNavBar"), QStringLiteral("0"));
    // From here popoverController() gives null, so a play request no longer tries to dismiss the
    // master. The button in the bar is not removed here but by updateLayout in landscape.
    m_splitView = nullptr;
}

// ---- Ads ----

void DetailViewPage::layoutAdView()
{
    AdInterstitial *interstitial = AdInterstitialManager::shared().interstitialForKey(tabletAdKey());
    // The ad network is drawn once per page and kept: 1 selects the second network for both banner
    // and interstitial, any other value the first. showFullAd follows the same draw.
    m_random_AdPlatform = IndexRandomWithRateString(ConfigAgent::getInstance().useAdPlatform);
    const QRectF bounds = view()->bounds();
    if (m_random_AdPlatform == 1) {
        // Starts outside the page, left of it and below its foot, where the page's clipping hides
        // it. placeBanner moves it into view once there is an ad to display.
        m_secondBanner = new SecondAdBannerView(0, QRectF(-728, bounds.height(), 728, 90), this);
        view()->addSubview(m_secondBanner);
        m_secondBanner->start();
        m_secondInterstitial = std::make_unique<SecondAdInterstitial>(this);
        m_secondInterstitial->load();
        return;
    }
    interstitial->setDelegate(this);
    m_largeAd = new AdBannerView(tabletAdKey(), 2);
    m_largeAd->setDelegate(this);
    // Waits just below the page and fully transparent; adViewDidReceiveAd places it and makes it
    // opaque, so no empty banner is seen while loading.
    m_largeAd->setFrame(QRectF(QPointF(0, bounds.height()), m_largeAd->frame().size()));
    m_largeAd->setAlpha(0);
    view()->addSubview(m_largeAd);
}

// Centres the banner at the page's foot: one of 728 by 90 in a page of 768 by 1024 goes to x = 20,
// y = 934. The bottom margin alone is left fixed, which holds the banner at the foot when the page
// changes size.
void DetailViewPage::placeBanner(UIView *banner)
{
    const QSizeF size = banner->frame().size();
    const QRectF bounds = view()->bounds();
    banner->setFrame(QRectF((bounds.width() - size.width()) * 0.5, bounds.height() - size.height(), size.width(),
                            size.height()));
    banner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
                                | UIViewAutoresizingFlexibleTopMargin);
}

void DetailViewPage::adViewDidReceiveAd(AdBannerView *banner)
{
    view()->bringSubviewToFront(m_toolbar);
    placeBanner(banner);
    banner->setAlpha(1);
}

QString DetailViewPage::adPublisherId()
{
    return Settings::value(QStringLiteral("AdPublisherId"));
}

void DetailViewPage::adBannerWillDisplayAd(SecondAdBannerView *banner)
{
    Log::line(QStringLiteral("delegate: will display ad"));
    placeBanner(banner);
}

void DetailViewPage::adBannerFailedDisplayAd(SecondAdBannerView *, int code)
{
    Log::line(QStringLiteral("delegate: failedDisplayAd %1").arg(code));
}

void DetailViewPage::interstitialDidDismiss(AdInterstitial *)
{
    AdInterstitialManager::shared().cancelInterstitialForKey(tabletAdKey());
}

// Decides by chance, at each appearance, whether an interstitial follows after loadFullDelay. With
// draws from 0 to 9, a rate of 0.5 gives 5 and wins for 0 to 4, half the time; a rate of 0 never
// wins and a rate of 1 always does. Review mode rules it out.
void DetailViewPage::drawOpeningInterstitial()
{
    const ConfigAgent &config = ConfigAgent::getInstance();
    const int draw = RateStringDraw::next() % 10;
    if (config.isReviewingMode() || !(config.loadOpenAdRate_ipad * 10 > float(draw)))
        return;
    // At most one opening ad is pending: a new win replaces the one still waiting. A lost draw
    // returns earlier and leaves a waiting one in place.
    MainQueue::cancel(m_openingAdTask);
    const std::weak_ptr<UIViewController> weak = weak_from_this();
    m_openingAdTask = MainQueue::postAfter(config.loadFullDelay, [weak] {
        if (const auto self = std::static_pointer_cast<DetailViewPage>(weak.lock()))
            self->showFullAd();
    });
}

void DetailViewPage::adjustShowFullAd()
{
    // With a frequency of 3 the accepted requests 3, 6 and 9 bring an ad. The count starts again
    // at 0 after 8887, and 0 is a multiple of every frequency, so that request brings one too. A
    // frequency of 0 or less turns this off, and is tested first to avoid a division by zero.
    m_changeVideoTimes = m_changeVideoTimes + 1 == kPlayCountWrap ? 0 : m_changeVideoTimes + 1;
    const int frequency = ConfigAgent::getInstance().fullAdFrequency;
    if (frequency > 0 && m_changeVideoTimes % frequency == 0)
        showFullAd();
}

void DetailViewPage::showFullAd()
{
    // The settings popover makes way for an advertisement only when one is there to show: with
    // none loaded it would vanish under the user's finger for nothing.
    if (m_random_AdPlatform == 1) {
        if (m_secondInterstitial && m_secondInterstitial->isReady()) {
            closeaboutPge();
            m_secondInterstitial->presentFromRootViewController(this);
        }
        return;
    }
    AdInterstitial *interstitial = AdInterstitialManager::shared().interstitialForKey(tabletAdKey());
    // Set on every call, because the object is looked up by key each time and need not be the one
    // layoutAdView prepared.
    interstitial->setDelegate(this);
    if (!interstitial->isReady())
        return;
    closeaboutPge();
    interstitial->show();
}

// Only logged: the page releases nothing here.
void DetailViewPage::didReceiveMemoryWarning()
{
    Log::line(QStringLiteral("detail page memory warning"));
}
