/*
 * Adds an add-channel button and an advertising banner to the side menu. Loading the view creates
 * the button, then draws one of two ad networks by the configured weights and creates that
 * network's banner. The button's place follows the orientation at each appearance and before a
 * rotation, while the large banner is placed again after a rotation and when an ad arrives. A tap
 * on the button puts a new add-channel page in the drawer's centre.
 */
#include "LeftMenuViewController.h"

#include "AddCustomChannelPage_ipone.h"
#include "Bundle.h"
#include "ConfigAgent.h"
#include "CoreViewController.h"
#include "Log.h"
#include "MenuNavigationController.h"
#include "RateString.h"
#include "Settings.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIImage.h"
#include "UINavigationBar.h"

LeftMenuViewController::~LeftMenuViewController()
{
    // The banners go with the view, later: they must not call back meanwhile.
    if (m_largeAd)
        m_largeAd->setDelegate(nullptr);
    // Only the drawn network's banner was created, so the other pointer is null.
    if (m_secondBanner)
        m_secondBanner->setDelegate(nullptr);
}

void LeftMenuViewController::viewDidLoad()
{
    SideMenuViewController::viewDidLoad();
    setTitle(Bundle::localizedString(QStringLiteral("DETAILPAGE_TITLE")));
    m_addchannelBtn = new UIButton(QRectF(0, 0, 20, 20));
    m_addchannelBtn->setBackgroundImage(UIImage::imageNamed(QStringLiteral("plus_icon.png")));
    m_addchannelBtn->setTag(kAddChannelButtonTag);
    m_addchannelBtn->setShowsTouchWhenHighlighted(true);
    m_addchannelBtn->addTarget([this](UIControl *) { onTapAddChannelBtn(); }, UIControlEventTouchUpInside);
    m_addchannelBtn->setHidden(ConfigAgent::getInstance().isReviewingMode());
    toolbar()->addSubview(m_addchannelBtn);
    layoutAdView();
}

// Reads the mode afresh, so a call without a change does no harm. The check covers a call made
// before viewDidLoad has created the button.
void LeftMenuViewController::reviewModeMayHaveChanged()
{
    SideMenuViewController::reviewModeMayHaveChanged();
    if (m_addchannelBtn)
        m_addchannelBtn->setHidden(ConfigAgent::getInstance().isReviewingMode());
}

void LeftMenuViewController::viewDidAppear(bool animated)
{
    SideMenuViewController::viewDidAppear(animated);
    updateLayout(CoreViewController::getUIInterfaceOrientation());
}

// Places the button by its centre: (20, 16) in landscape, otherwise (20, 42) from system version 7
// on and (20, 32) before it. The button must exist, so viewDidLoad comes first.
void LeftMenuViewController::updateLayout(UIInterfaceOrientation orientation)
{
    if (UIInterfaceOrientationIsLandscape(orientation))
        m_addchannelBtn->setCenter(QPointF(20, 16));
    else
        m_addchannelBtn->setCenter(QPointF(20, UIDevice::iOSVersion() >= 7 ? 42 : 32));
}

void LeftMenuViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration)
{
    SideMenuViewController::willRotateToInterfaceOrientation(orientation, duration);
    updateLayout(orientation);
}

void LeftMenuViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation orientation)
{
    SideMenuViewController::didRotateFromInterfaceOrientation(orientation);
    // The argument names the orientation turned away from, so upateFrameOfAd asks for the current
    // one itself.
    if (m_largeAd)
        upateFrameOfAd(m_largeAd);
}

void LeftMenuViewController::onTapAddChannelBtn()
{
    // The drawer is looked up among the ancestors at each tap; a menu outside a drawer ignores the
    // tap.
    auto *drawer = ancestorOfType<UIDrawerController>();
    if (!drawer)
        return;
    const QSizeF screen = UIScreen::mainScreen().bounds().size();
    const auto page = std::make_shared<AddCustomChannelPage_ipone>(QRectF(QPointF(), screen));
    drawer->setCenterViewController(std::make_shared<MenuNavigationController>(page), true);
}

void LeftMenuViewController::layoutAdView()
{
    // The drawn index is kept for randomAdPlatform(). An index of 1 selects the second network,
    // and any other value falls through to the large banner.
    m_randomAdPlatform = IndexRandomWithRateString(ConfigAgent::getInstance().useAdPlatform);
    const double height = view()->bounds().height();
    if (m_randomAdPlatform == 1) {
        // Outside the visible area until the network has an ad to show.
        m_secondBanner = new SecondAdBannerView(0, QRectF(-320, height, 320, 48), this);
        view()->addSubview(m_secondBanner);
        m_secondBanner->start();
        return;
    }
    m_largeAd = new AdBannerView(Settings::value(QStringLiteral("AdKeyPhone")), 1);
    m_largeAd->setDelegate(this);
    m_largeAd->setViewPointType(512);
    m_largeAd->setFrame(QRectF(0, height - m_largeAd->frame().height(), 0, 0));
    view()->addSubview(m_largeAd);
}

// Puts the large banner at the bottom, centred in portrait; in landscape it goes to the left edge
// and is hidden. With bounds of 320 by 480, a banner of 300 by 50 lands at (10, 430) in portrait.
// An orientation that is neither leaves it unchanged, and nothing happens when the second network
// was drawn.
void LeftMenuViewController::upateFrameOfAd(UIView *banner)
{
    if (!m_largeAd)
        return;
    const QSizeF size = banner->frame().size();
    const QRectF bounds = view()->bounds();
    const UIInterfaceOrientation orientation = CoreViewController::getUIInterfaceOrientation();
    if (UIInterfaceOrientationIsPortrait(orientation)) {
        m_largeAd->setFrame(QRectF((bounds.width() - size.width()) / 2, bounds.height() - size.height(), size.width(), size.height()));
        m_largeAd->setHidden(false);
    } else if (UIInterfaceOrientationIsLandscape(orientation)) {
        m_largeAd->setFrame(QRectF(0, bounds.height() - size.height(), size.width(), size.height()));
        m_largeAd->setHidden(true);
    }
}

QString LeftMenuViewController::adPublisherId()
{
    return Settings::value(QStringLiteral("AdPublisherId"));
}

void LeftMenuViewController::adBannerWillDisplayAd(SecondAdBannerView *banner)
{
    // Brings the banner from its waiting place to the bottom left at its own size: 48 high in a
    // view of 480, its top is at 432.
    const QSizeF size = banner->frame().size();
    banner->setFrame(QRectF(0, view()->bounds().height() - size.height(), size.width(), size.height()));
    // The bottom margin and the size are not flexible, so the banner keeps both when the view is
    // resized.
    banner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
                                | UIViewAutoresizingFlexibleTopMargin);
    Log::line(QStringLiteral("delegate: will display ad"));
}

// A failure is only logged here; the banner is not moved, so one that has yet to show an ad stays
// out of sight.
void LeftMenuViewController::adBannerFailedDisplayAd(SecondAdBannerView *, int code)
{
    Log::line(QStringLiteral("delegate: failedDisplayAd %1").arg(code));
}
