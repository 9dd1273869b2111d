#include "AdBannerView.h"

#include "Log.h"
#include "MainQueue.h"
#include "Settings.h"
#include "UIApplication.h"
#include "UIImageView.h"

#include <QMouseEvent>
#include <QPointer>

AdBannerView::AdBannerView(const QString &applicationKey, int adType, const QRectF &frame)
    : UIView(frame)
    , m_applicationKey(applicationKey)
    , m_adType(adType)
    , m_picture(new UIImageView(QRectF(QPointF(), frame.size())))
{
    m_picture->setContentMode(UIViewContentMode::ScaleAspectFit);
    addSubview(m_picture);
    QPointer<AdBannerView> self(this);
    MainQueue::post([self] {
        if (self)
            self->loadAd();
    });
}

void AdBannerView::layoutSubviews()
{
    m_picture->setFrame(QRectF(QPointF(), frame().size()));
}

void AdBannerView::loadAd()
{
    const QString address = Settings::value(QStringLiteral("AdBannerAddress"));
    if (address.isEmpty()) {
        if (m_delegate)
            m_delegate->adViewDidFailToReceiveAd(this);
        return;
    }
    QPointer<AdBannerView> self(this);
    UIImageView::loadURLImage(address, [self](const QImage &image) {
        if (!self)
            return;
        self->m_hasAd = !image.isNull();
        if (self->m_hasAd)
            self->m_picture->setImage(UIImage(image));
        if (!self->m_delegate)
            return;
        if (self->m_hasAd)
            self->m_delegate->adViewDidReceiveAd(self);
        else
            self->m_delegate->adViewDidFailToReceiveAd(self);
    });
}

void AdBannerView::mouseReleaseEvent(QMouseEvent *event)
{
    const QString link = Settings::value(QStringLiteral("AdBannerLink"));
    if (m_hasAd && !link.isEmpty() && rect().contains(event->position().toPoint()))
        UIApplication::sharedApplication().openURL(link);
    UIView::mouseReleaseEvent(event);
}
