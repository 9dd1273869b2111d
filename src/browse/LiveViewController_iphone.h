#pragma once

#include "AdBannerView.h"
#include "ChannelListScreen_iphone.h"
#include "UILabel.h"
#include "MFMailComposeViewController.h"

#include <functional>

class AdInterstitialDelegate;
#include "PullToRefreshControl.h"

// The phone's first screen: every channel in its groups, with pull-to-refresh and the timed
// re-download of the channel list, the opening interstitial, an interstitial every few closed
// players and the home banner. It also answers the side menu's "MoreApp" (an interstitial)
// and "sendEmail" (the feedback mail). Main thread only.
class LiveViewController_iphone : public ChannelListScreen_iphone,
                                  public AdBannerViewDelegate,
                                  public MFMailComposeViewControllerDelegate
{
public:
    using Ptr = std::shared_ptr<LiveViewController_iphone>;
    static Ptr initWithFrame(const QRectF &frame);
    ~LiveViewController_iphone() override;

    void onGetChannelsList();
    // The pull-to-refresh handler, also run by the first appearance.
    void refreshChannelList();
    void updateLayout(UIInterfaceOrientation orientation) override;

    // Ads.
    void showFullAd();
    void adjustShowFullAd();
    void layoutAdView();
    void upateFrameOfAd(UIView *banner);
    void hideDelayed(bool animated);
    void applicationWillBecomeActive();
    void interstitialDidDismiss();
    void onSendEmail();

    // Tests replace the draw of the ad lottery (a number whose last digit decides).
    static void setAdDraw(std::function<int()> draw);

    bool isDownloadedConfig() const { return m_isDownloadedConfig; }
    bool isLoadFullAd() const { return m_isLoadFullAd; }
    int changeVideoTimes() const { return m_changeVideoTimes; }
    PullToRefreshControl *refreshControl() const { return m_refreshControl; }
    AdBannerView *largeAd() const { return m_largeAd; }
    UILabel *listUnavailableTip() const { return m_listUnavailableTip; }

    // AdBannerViewDelegate
    void adViewDidReceiveAd(AdBannerView *banner) override;
    UIViewController *viewControllerForPresentingModalView() override { return this; }

    // MFMailComposeViewControllerDelegate
    void mailComposeControllerDidFinish(MFMailComposeViewController *controller, MFMailComposeResult result,
                                        const QString &error) override;

    // PlayRequestFlowHost
    void playerClosedByUser() override { adjustShowFullAd(); }

protected:
    void viewWillAppear(bool animated) override;
    void listChanged() override
    {
        showNoChannelTip(m_sections.showsNoChannelTip());
        showListUnavailable(m_listUnavailableTip);
    }

private:
    explicit LiveViewController_iphone(const QRectF &frame);
    void drawOpeningInterstitial();
    void stopRefreshing();

    QPointer<PullToRefreshControl> m_refreshControl;
    QPointer<UILabel> m_listUnavailableTip;
    // Held weakly: the banner is gone once hideDelayed has taken it away.
    QPointer<AdBannerView> m_largeAd;
    bool m_isDownloadedConfig = false;
    bool m_isLoadFullAd = false;
    int m_changeVideoTimes = 0;
    std::unique_ptr<AdInterstitialDelegate> m_interstitialListener;
    quint64 m_interstitialTask = 0;
    quint64 m_bannerTask = 0;
};
