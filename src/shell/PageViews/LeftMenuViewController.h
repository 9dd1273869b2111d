#pragma once

#include "AdBannerView.h"
#include "SecondAdNetwork.h"
#include "SideMenuViewController.h"

#include "UIButton.h"

// The drawer's left pane: the side menu with the add-channel button in its toolbar (shown
// outside review mode, so from the moment a stored list ends it) and a banner at its bottom from
// the network the ad weights draw. Main thread only.
class LeftMenuViewController : public SideMenuViewController, public AdBannerViewDelegate, public SecondAdDelegate
{
public:
    static constexpr int kAddChannelButtonTag = 100;
    ~LeftMenuViewController() override;

    void onTapAddChannelBtn();
    void updateLayout(UIInterfaceOrientation orientation);
    void layoutAdView();
    void upateFrameOfAd(UIView *banner);

    UIButton *addchannelBtn() const { return m_addchannelBtn; }
    AdBannerView *largeAd() const { return m_largeAd; }
    SecondAdBannerView *secondBanner() const { return m_secondBanner; }
    unsigned randomAdPlatform() const { return m_randomAdPlatform; }

    // AdBannerViewDelegate
    void adViewDidReceiveAd(AdBannerView *banner) override { upateFrameOfAd(banner); }
    UIViewController *viewControllerForPresentingModalView() override { return this; }

    // SecondAdDelegate
    QString adPublisherId() override;
    void adBannerWillDisplayAd(SecondAdBannerView *banner) override;
    void adBannerFailedDisplayAd(SecondAdBannerView *banner, int code) override;

    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void reviewModeMayHaveChanged() override;

private:
    QPointer<UIButton> m_addchannelBtn;
    QPointer<AdBannerView> m_largeAd;
    QPointer<SecondAdBannerView> m_secondBanner;
    unsigned m_randomAdPlatform = 0;
};
