#pragma once

#include "AdBannerView.h"
#include "AdInterstitial.h"
#include "CoreViewController.h"
#include "NotificationCenter.h"
#include "SecondAdNetwork.h"
#include "UISplitViewController.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class PlayListTableViewController;
class PlayerPager;
#include "TipViewWithText.h"
#include "UIButton.h"
#include "UILabel.h"
class UIPopoverController;

// The right-hand side of the tablet's split view: a title bar with the channel's name, the player
// page below it, the channel's programme guide (in the page while the list is in guide mode,
// otherwise in a popover), the about or settings popover, and the tablet's ads. It runs the checks
// that come before a channel plays here (time block, then geo block) and hands the channel to the
// player page. One page lives for the whole run; it is the split view's delegate. Main thread only.
class DetailViewPage : public CoreViewController,
                       public UISplitViewControllerDelegate,
                       public AdBannerViewDelegate,
                       public AdInterstitialDelegate,
                       public SecondAdDelegate
{
public:
    using Ptr = std::shared_ptr<DetailViewPage>;
    // The about or settings popover's content, for review mode or not; it comes from the shell.
    using PopoverContentFactory = std::function<UIViewController::Ptr(bool reviewMode)>;

    static constexpr int kAboutButtonTag = 100;
    static constexpr int kPlayerlistButtonTag = 200;
    static constexpr int kMasterButtonTag = 99;

    static Ptr initWithFrame(const QRectF &frame);
    ~DetailViewPage() override;
    static void setAboutPopoverFactory(PopoverContentFactory factory);

    // Shows a channel without playing it.
    void fillShowItemDataSource(const QVariantMap &channel);
    // Asks for the channel to play: the checks run on "onPlayVideo".
    void createAndPlayVideoViewforLive(const QVariantMap &channel);
    void onPlayVideo(const Notification &notification);
    void createAndPlayVideoViewforLocal(const QString &path, const QString &name);
    void createAndPlayVideoViewforLocal(const QString &path);
    // After a new channel list: the in-page guide follows guide mode.
    void updatePLUILayout();
    // Whether the channel list could not be downloaded while none is stored: the guide's place
    // says so, in either orientation (in portrait the list itself is out of sight).
    void showChannelListUnavailable(bool unavailable);
    void updateLayout(UIInterfaceOrientation orientation) { updateLayout(orientation, true); }
    void updateLayout(UIInterfaceOrientation orientation, bool animated);
    void checkBlockChannelOnTime(const Notification &notification);
    void selectDefaultItem(const Notification &notification);
    void showFullAd();
    void closeaboutPge();
    // Counts a play request; an interstitial every `fullAdFrequency` of them.
    void adjustShowFullAd();
    void onTapAboutBtn(UIButton *button);
    void onTapPlayerlistBtn(UIButton *button);
    void showPopoverView(UIButton *button);

    // State, for the lists and for tests.
    PlayerPager *playerPagerView() const { return m_playerPager.get(); }
    UIView *toolbar() const { return m_toolbar; }
    UILabel *titleLable() const { return m_titleLable; }
    UIButton *aboutmeBtn() const { return m_aboutmeBtn; }
    UIButton *playerlistBtn() const { return m_playerlistBtn; }
    TipViewWithText *tipViewWithText() const { return m_tipViewWithText; }
    PlayListTableViewController *playListTableViewController() const { return m_playListTableViewController.get(); }
    PlayListTableViewController *playListTableViewControllerForPopOver() const
    {
        return m_playListTableViewControllerForPopOver.get();
    }
    UIPopoverController *popoverControllerAbout() const { return m_popoverController_About.get(); }
    UIPopoverController *popoverControllerPlayerlist() const { return m_popoverController_playerlist.get(); }
    // The master pane's popover while the split view hides the master; the split view owns it.
    UIPopoverController *popoverController() const;
    int changeVideoTimes() const { return m_changeVideoTimes; }
    int randomAdPlatform() const { return m_random_AdPlatform; }

    // UISplitViewControllerDelegate
    void willHideViewController(UISplitViewController *splitView, UIViewController *master,
                                const std::shared_ptr<UIBarButtonItem> &item, UIPopoverController *popover) override;
    void willShowViewController(UISplitViewController *splitView, UIViewController *master,
                                const std::shared_ptr<UIBarButtonItem> &item) override;

    // Ads.
    void adViewDidReceiveAd(AdBannerView *banner) override;
    UIViewController *viewControllerForPresentingModalView() override { return this; }
    bool interstitialShouldExpire(AdInterstitial *) override { return false; }
    void interstitialDidDismiss(AdInterstitial *) override;
    UIViewController *viewControllerForPresentingInterstitial() override { return this; }
    QString adPublisherId() override;
    void adBannerWillDisplayAd(SecondAdBannerView *banner) override;
    void adBannerFailedDisplayAd(SecondAdBannerView *, int code) override;

    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void didReceiveMemoryWarning() override;

protected:
    void viewWillAppear(bool animated) override;

private:
    explicit DetailViewPage(const QRectF &frame);
    void build();
    void layoutAdView();
    void placeBanner(UIView *banner);
    void drawOpeningInterstitial();
    void showBlockTip(const QString &text);
    using Handler = std::function<void(DetailViewPage &, const Notification &)>;
    void observe(const QString &name, Handler handler);
    bool inGuideMode() const;
    double barHeight() const;
    double playerTop() const;
    double playerHeight();
    QRectF masterButtonFrame() const;
    void presentPopover(UIPopoverController *popover, UIButton *button);

    QPointer<UIView> m_toolbar;
    std::shared_ptr<PlayerPager> m_playerPager;
    QPointer<UIButton> m_aboutmeBtn;
    QPointer<UIButton> m_playerlistBtn;
    QPointer<UILabel> m_titleLable;
    QPointer<TipViewWithText> m_tipViewWithText;
    std::shared_ptr<PlayListTableViewController> m_playListTableViewController;
    std::shared_ptr<PlayListTableViewController> m_playListTableViewControllerForPopOver;
    std::unique_ptr<UIPopoverController> m_popoverController_About;
    std::unique_ptr<UIPopoverController> m_popoverController_playerlist;
    // Left empty, as the phone's: nothing names the channel of the periodic block re-check.
    QVariantMap targetChannelDic;
    // The split view outlives its detail page; its master popover is asked for each time,
    // never kept, so a popover the split view has replaced is never reached.
    UISplitViewController *m_splitView = nullptr;
    unsigned m_random_AdPlatform = 0;
    int m_changeVideoTimes = 0;
    QPointer<AdBannerView> m_largeAd;
    QPointer<SecondAdBannerView> m_secondBanner;
    std::unique_ptr<SecondAdInterstitial> m_secondInterstitial;
    quint64 m_openingAdTask = 0;
};
