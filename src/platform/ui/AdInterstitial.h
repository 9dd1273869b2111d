#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include "WeakDelegate.h"

#include <map>
#include <memory>

class AdInterstitial;
class UIViewController;

// What a screen that shows an interstitial hears back. All optional.
class AdInterstitialDelegate : public WeaklyHeld
{
public:
    virtual void interstitialDidReceiveAd(AdInterstitial *) {}
    virtual void interstitialDidFailToReceiveAd(AdInterstitial *) {}
    virtual void interstitialWillPresent(AdInterstitial *) {}
    virtual void interstitialDidDismiss(AdInterstitial *) {}
    // Asked when a loaded ad has waited its lifetime unseen: true drops it and loads a fresh
    // one, false keeps it for the next show.
    virtual bool interstitialShouldExpire(AdInterstitial *) { return true; }
    // The screen that show() presents from.
    virtual UIViewController *viewControllerForPresentingInterstitial() { return nullptr; }
};

// Our full-screen interstitial: a house ad whose picture comes from the setting
// "AdInterstitialAddress" and whose tap opens "AdInterstitialLink"; a close button takes it
// away. With no picture address it reports a failed ad and show does nothing. Made with an
// application key like the mediation kit's; it loads once on the main queue after creation
// (and again by load()), and after each dismissal fetches the next ad. The delegate is held
// weakly. The screens draw whether to show one through the rate strings' injectable draw
// (RateStringDraw), as the player's banner does. Main thread only.
class AdInterstitial : public QObject
{
    Q_OBJECT
public:
    explicit AdInterstitial(const QString &applicationKey);
    ~AdInterstitial() override;

    QString applicationKey() const { return m_applicationKey; }
    void setDelegate(AdInterstitialDelegate *delegate) { m_delegate = delegate; }
    AdInterstitialDelegate *delegate() const { return m_delegate.get(); }

    void load();
    bool isReady() const;
    bool isShowing() const;
    // Presents the ad over the delegate's screen; nothing when no ad is ready or no screen.
    void show();
    // Presents the ad over the given screen; nothing when no ad is ready or the screen already
    // presents another.
    void presentFromRootViewController(UIViewController *root);
    // Takes a showing ad away without telling the delegate; the next ad is fetched as after a
    // dismissal.
    void cancel();

    // Seconds a loaded ad waits unseen before the delegate is asked whether it expires.
    static constexpr double kAdLifetime = 30 * 60;

private:
    class Screen;
    void loaded(const QImage &picture);
    UIViewController *presentingScreen() const;
    void dismissedByUser();
    void scheduleExpiry();

    QString m_applicationKey;
    WeakDelegate<AdInterstitialDelegate> m_delegate;
    QImage m_picture; // null: no ad ready
    quint64 m_loadGeneration = 0;
    quint64 m_expiryTask = 0;
    std::weak_ptr<UIViewController> m_screen;
};

// The interstitials per application key, as the mediation kit keeps them: the first ask for a
// key makes (and starts loading) its interstitial, later asks return the same one until it is
// removed. Main thread only.
class AdInterstitialManager
{
public:
    static AdInterstitialManager &shared();

    AdInterstitial *interstitialForKey(const QString &applicationKey);
    // cancel() on the key's interstitial, when there is one.
    void cancelInterstitialForKey(const QString &applicationKey);
    // Forgets the key's interstitial; the next ask makes a new one.
    void removeInterstitialForKey(const QString &applicationKey);

private:
    std::map<QString, std::unique_ptr<AdInterstitial>> m_interstitials;
};
