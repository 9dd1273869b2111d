#pragma once

#include "HouseBannerView.h"
#include "WeakDelegate.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AdInterstitial;
class SecondAdBannerView;
class SecondAdInterstitial;
class UIViewController;

// What the second ad network asks of and tells the screen that shows its ads. The publisher
// identifier (8 hexadecimal digits, a setting) is asked at start and load: without one the
// network shows nothing and reports a failure. The rest is optional.
class SecondAdDelegate : public WeaklyHeld
{
public:
    virtual QString adPublisherId() { return QString(); }
    virtual QString adAppSpec() { return QString(); }
    virtual QString adChannelId() { return QString(); }
    virtual UIViewController *viewControllerForPresentingModalView() { return nullptr; }

    virtual void adBannerDidStart(SecondAdBannerView *) {}
    virtual void adBannerWillDisplayAd(SecondAdBannerView *) {}
    virtual void adBannerFailedDisplayAd(SecondAdBannerView *, int /*code*/) {}

    virtual void adInterstitialDidLoad(SecondAdInterstitial *) {}
    virtual void adInterstitialFailedToLoad(SecondAdInterstitial *, int /*code*/) {}
    virtual void adInterstitialDidPresent(SecondAdInterstitial *) {}
    virtual void adInterstitialFailedToPresent(SecondAdInterstitial *, int /*code*/) {}
    virtual void adInterstitialDidDismiss(SecondAdInterstitial *) {}
};

// Failure codes of the second network.
enum SecondAdError { SecondAdErrorNoPublisher = 1, SecondAdErrorNoAd = 2, SecondAdErrorNotReady = 3 };

// The second network's banner: the same house ad as our banner (picture "AdBannerAddress", tap
// opens "AdBannerLink"), made with an ad type and a frame, shown only after start(). The
// delegate is held weakly. Main thread only.
class SecondAdBannerView : public HouseBannerView
{
    Q_OBJECT
public:
    SecondAdBannerView(int adType, const QRectF &frame, SecondAdDelegate *delegate = nullptr);

    void setDelegate(SecondAdDelegate *delegate) { m_delegate = delegate; }
    SecondAdDelegate *delegate() const { return m_delegate.get(); }
    int adType() const { return m_adType; }

    void start();

private:
    int m_adType;
    WeakDelegate<SecondAdDelegate> m_delegate;
};

// The second network's interstitial: load(), then presentFromRootViewController(); the same
// house interstitial as AdInterstitial, told in this network's calls. Main thread only.
class SecondAdInterstitial : public QObject
{
    Q_OBJECT
public:
    explicit SecondAdInterstitial(SecondAdDelegate *delegate = nullptr);
    ~SecondAdInterstitial() override;

    void setDelegate(SecondAdDelegate *delegate) { m_delegate = delegate; }
    SecondAdDelegate *delegate() const { return m_delegate.get(); }

    void load();
    bool isReady() const;
    void presentFromRootViewController(UIViewController *root);

private:
    class Relay;
    WeakDelegate<SecondAdDelegate> m_delegate;
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<AdInterstitial> m_interstitial;
};
