/*
 * Fetches a full-screen picture ad ahead of time, presents it on request and fetches the next once
 * it has been taken away. Every route starts again at load(): creation, expiry and cancel() lead
 * there, and loaded() then stores the picture and starts the expiry timer. Readiness is not stored
 * but read from the picture and the weak pointer to the screen. Posted and asynchronous callbacks
 * hold the ad through a guarded pointer, since it may be deleted before they run.
 */
#include "AdInterstitial.h"

#include "Log.h"
#include "MainQueue.h"
#include "Settings.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UIViewController.h"

namespace {
constexpr double kCloseSize = 36;
constexpr double kCloseMargin = 12;
} // namespace

// The ad on screen: the picture over black, a tap on it opens the ad's page, the round close
// button in the top right corner takes it away.
class AdInterstitial::Screen : public UIViewController
{
public:
    Screen(const QImage &picture, std::function<void()> onClose)
        : m_picture(picture)
        , m_onClose(std::move(onClose))
    {
    }

protected:
    void loadView() override
    {
        auto *root = new UIView(QRectF(0, 0, 320, 480));
        root->setBackgroundColor(Qt::black);
        auto *picture = new UIButton(root->bounds());
        picture->setImage(UIImage(m_picture));
        picture->setContentMode(UIViewContentMode::ScaleAspectFit);
        picture->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        picture->addTarget([](UIControl *) {
            const QString link = Settings::value(QStringLiteral("AdInterstitialLink"));
            if (!link.isEmpty())
                UIApplication::sharedApplication().openURL(QUrl(link));
        }, UIControlEventTouchUpInside);
        root->addSubview(picture);

        // In the 320-wide root the button starts at x = 320 - 36 - 12 = 272 and y = 12 + 20 = 32;
        // half its size as corner radius makes it round.
        auto *close = new UIButton(QRectF(root->bounds().width() - kCloseSize - kCloseMargin, kCloseMargin + 20,
                                          kCloseSize, kCloseSize));
        close->setTitle(QStringLiteral("✕"));
        close->setTitleColor(Qt::white);
        QFont mark = close->titleFont();
        mark.setPixelSize(18);
        mark.setBold(true);
        close->setTitleFont(mark);
        close->setBackgroundColor(QColor(0, 0, 0, 160));
        close->setBorder(2, Qt::white);
        close->setCornerRadius(kCloseSize / 2);
        // The flexible left and bottom margins keep the button in the top right corner when the
        // root view is resized.
        close->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
        close->addTarget([this](UIControl *) {
            if (m_onClose)
                m_onClose();
        }, UIControlEventTouchUpInside);
        close->setObjectName(QStringLiteral("interstitialClose"));
        // Added after the picture, which fills the root, so that the button lies on top and gets
        // its own taps.
        root->addSubview(close);
        setView(root);
    }

private:
    QImage m_picture;
    std::function<void()> m_onClose;
};

AdInterstitial::AdInterstitial(const QString &applicationKey)
    : m_applicationKey(applicationKey)
{
    QPointer<AdInterstitial> self(this);
    // Loading a turn later lets the creator set a delegate first; even the immediate failure for a
    // missing address then reaches it.
    MainQueue::post([self] {
        if (self)
            self->load();
    });
}

AdInterstitial::~AdInterstitial()
{
    MainQueue::cancel(m_expiryTask);
    if (auto screen = m_screen.lock())
        screen->dismissViewController(false);
}

void AdInterstitial::load()
{
    // Numbers each load so that only the latest one's answer counts: if load() runs twice, the
    // calls take 1 and 2, and the picture that arrives for 1 is dropped.
    const quint64 generation = ++m_loadGeneration;
    MainQueue::cancel(m_expiryTask);
    // From here until a new picture arrives isReady() is false, so the old ad cannot be shown
    // during the fetch.
    m_picture = QImage();
    const QString address = Settings::value(QStringLiteral("AdInterstitialAddress"));
    if (address.isEmpty()) {
        if (m_delegate)
            m_delegate->interstitialDidFailToReceiveAd(this);
        return;
    }
    QPointer<AdInterstitial> self(this);
    UIImageView::loadURLImage(address, [self, generation](const QImage &picture) {
        if (self && self->m_loadGeneration == generation)
            self->loaded(picture);
    });
}

void AdInterstitial::loaded(const QImage &picture)
{
    m_picture = picture;
    if (picture.isNull()) {
        Log::line(QStringLiteral("interstitial ad: no picture at the ad address"));
        if (m_delegate)
            m_delegate->interstitialDidFailToReceiveAd(this);
        return;
    }
    scheduleExpiry();
    if (m_delegate)
        m_delegate->interstitialDidReceiveAd(this);
}

void AdInterstitial::scheduleExpiry()
{
    QPointer<AdInterstitial> self(this);
    m_expiryTask = MainQueue::postAfter(kAdLifetime, [self] {
        // An ad on screen ends the timer without a new one; its dismissal calls load(), and the
        // next picture starts the waiting afresh.
        if (!self || self->isShowing())
            return;
        // With no delegate to ask, the ad expires. A refusal starts another full lifetime, after
        // which the question is put again.
        const bool expire = !self->m_delegate || self->m_delegate->interstitialShouldExpire(self);
        if (expire)
            self->load();
        else
            self->scheduleExpiry();
    });
}

bool AdInterstitial::isReady() const
{
    return !m_picture.isNull() && !isShowing();
}

bool AdInterstitial::isShowing() const
{
    // The ad does not own its screen, so this turns false by itself once whoever presents the
    // screen lets go of it.
    return !m_screen.expired();
}

UIViewController *AdInterstitial::presentingScreen() const
{
    return m_delegate ? m_delegate->viewControllerForPresentingInterstitial() : nullptr;
}

void AdInterstitial::show()
{
    presentFromRootViewController(presentingScreen());
}

void AdInterstitial::presentFromRootViewController(UIViewController *root)
{
    if (!isReady() || !root)
        return;
    if (root->presentedViewController()) {
        Log::line(QStringLiteral("interstitial ad: the screen already presents another; not shown"));
        return;
    }
    if (m_delegate)
        m_delegate->interstitialWillPresent(this);
    QPointer<AdInterstitial> self(this);
    auto screen = std::make_shared<Screen>(m_picture, [self] {
        if (self)
            self->dismissedByUser();
    });
    root->presentViewController(screen, false);
    // Remembered only if the presentation took effect; otherwise isShowing() stays false and the
    // picture remains ready for another try.
    if (screen->presentingViewController())
        m_screen = screen;
}

void AdInterstitial::dismissedByUser()
{
    // The screen goes and the next load starts before the delegate hears of the dismissal. With no
    // address set, it therefore hears of the failed load first.
    cancel();
    if (m_delegate)
        m_delegate->interstitialDidDismiss(this);
}

void AdInterstitial::cancel()
{
    auto screen = m_screen.lock();
    if (!screen)
        return;
    // Cleared before the dismissal so that isShowing() is already false; the local pointer keeps
    // the screen alive meanwhile.
    m_screen.reset();
    screen->dismissViewController(false);
    // A shown ad is spent.
    load();
}

AdInterstitialManager &AdInterstitialManager::shared()
{
    static AdInterstitialManager manager;
    return manager;
}

AdInterstitial *AdInterstitialManager::interstitialForKey(const QString &applicationKey)
{
    auto &slot = m_interstitials[applicationKey];
    if (!slot)
        slot = std::make_unique<AdInterstitial>(applicationKey);
    return slot.get();
}

void AdInterstitialManager::cancelInterstitialForKey(const QString &applicationKey)
{
    if (auto it = m_interstitials.find(applicationKey); it != m_interstitials.end())
        it->second->cancel();
}

void AdInterstitialManager::removeInterstitialForKey(const QString &applicationKey)
{
    auto it = m_interstitials.find(applicationKey);
    if (it == m_interstitials.end())
        return;
    // The interstitial may be the one calling (from a delegate answer): it goes after this turn.
    it->second.release()->deleteLater();
    // The slot no longer owns anything, so erasing it deletes nothing, and an ask in the same turn
    // already gets a new interstitial.
    m_interstitials.erase(it);
}
