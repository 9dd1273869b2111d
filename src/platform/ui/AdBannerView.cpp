/*
 * Posts a single load from the constructor and reports its outcome to the delegate set when the
 * answer comes.
 */
#include "AdBannerView.h"

#include "MainQueue.h"

#include <QPointer>

AdBannerView::AdBannerView(const QString &applicationKey, int adType, const QRectF &frame)
    : HouseBannerView(frame)
    , m_applicationKey(applicationKey)
    , m_adType(adType)
{
    QPointer<AdBannerView> self(this);
    // Posting gives the creator time to call setDelegate; the guarded pointer covers a banner
    // deleted before its turn.
    MainQueue::post([self] {
        if (self)
            self->loadAd();
    });
}

void AdBannerView::loadAd()
{
    loadPicture([this](bool hasAd) {
        if (!m_delegate)
            return;
        if (hasAd)
            m_delegate->adViewDidReceiveAd(this);
        else
            m_delegate->adViewDidFailToReceiveAd(this);
    });
}
