/*
 * Presents house ads through the calls of a second network. Both the banner and the interstitial
 * first ask the delegate for a publisher id and stop with a failure code when it is empty. The
 * banner then loads its picture and reports the outcome; the interstitial wraps an AdInterstitial,
 * whose events Relay translates for the delegate.
 */
#include "SecondAdNetwork.h"

#include "AdInterstitial.h"
#include "Log.h"

SecondAdBannerView::SecondAdBannerView(int adType, const QRectF &frame, SecondAdDelegate *delegate)
    : HouseBannerView(frame)
    , m_adType(adType)
    , m_delegate(delegate)
{
}

void SecondAdBannerView::start()
{
    // Sent before the id is checked, so a start without an id reports both a start and a failure.
    if (m_delegate)
        m_delegate->adBannerDidStart(this);
    if (!m_delegate || m_delegate->adPublisherId().isEmpty()) {
        Log::line(QStringLiteral("second ad network: no publisher id"));
        if (m_delegate)
            m_delegate->adBannerFailedDisplayAd(this, SecondAdErrorNoPublisher);
        return;
    }
    loadPicture([this](bool hasAd) {
        // Checked again because the delegate is held weakly and may have gone while the picture
        // loaded.
        if (!m_delegate)
            return;
        if (hasAd)
            m_delegate->adBannerWillDisplayAd(this);
        else
            m_delegate->adBannerFailedDisplayAd(this, SecondAdErrorNoAd);
    });
}

// Tells the house interstitial's events in the second network's calls.
class SecondAdInterstitial::Relay : public AdInterstitialDelegate
{
public:
    // The owner is a plain pointer: the relay belongs to that owner through m_relay and does not
    // outlive it.
    explicit Relay(SecondAdInterstitial *owner)
        : m_owner(owner)
    {
    }
    void interstitialDidReceiveAd(AdInterstitial *) override
    {
        // The delegate is looked up at each event, so one set after load() began still gets the
        // result.
        if (auto *d = m_owner->m_delegate.get())
            d->adInterstitialDidLoad(m_owner);
    }
    void interstitialDidFailToReceiveAd(AdInterstitial *) override
    {
        if (auto *d = m_owner->m_delegate.get())
            d->adInterstitialFailedToLoad(m_owner, SecondAdErrorNoAd);
    }
    void interstitialWillPresent(AdInterstitial *) override
    {
        if (auto *d = m_owner->m_delegate.get())
            d->adInterstitialDidPresent(m_owner);
    }
    void interstitialDidDismiss(AdInterstitial *) override
    {
        if (auto *d = m_owner->m_delegate.get())
            d->adInterstitialDidDismiss(m_owner);
    }
    bool interstitialShouldExpire(AdInterstitial *) override { return true; }

private:
    SecondAdInterstitial *m_owner;
};

SecondAdInterstitial::SecondAdInterstitial(SecondAdDelegate *delegate)
    : m_delegate(delegate)
    , m_relay(std::make_unique<Relay>(this))
{
}

// Defined here, where Relay and AdInterstitial are complete types, as unique_ptr needs. Members go
// in reverse order, so the interstitial is destroyed before the relay it reports to.
SecondAdInterstitial::~SecondAdInterstitial() = default;

void SecondAdInterstitial::load()
{
    if (!m_delegate || m_delegate->adPublisherId().isEmpty()) {
        Log::line(QStringLiteral("second ad network: no publisher id"));
        if (m_delegate)
            m_delegate->adInterstitialFailedToLoad(this, SecondAdErrorNoPublisher);
        return;
    }
    if (!m_interstitial) {
        // Made here rather than at construction: it loads by itself once made.
        m_interstitial = std::make_unique<AdInterstitial>(m_delegate->adPublisherId());
        // The first call ends here, since the new object is already loading. Later calls reuse it,
        // and with it the publisher id it was made with.
        m_interstitial->setDelegate(m_relay.get());
        return;
    }
    m_interstitial->load();
}

bool SecondAdInterstitial::isReady() const
{
    return m_interstitial && m_interstitial->isReady();
}

void SecondAdInterstitial::presentFromRootViewController(UIViewController *root)
{
    // A null root is reported with the same code as an ad that is not loaded.
    if (!isReady() || !root) {
        if (m_delegate)
            m_delegate->adInterstitialFailedToPresent(this, SecondAdErrorNotReady);
        return;
    }
    m_interstitial->presentFromRootViewController(root);
}
