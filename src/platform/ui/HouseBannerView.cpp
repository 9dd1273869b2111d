/*
 * Shows a picture fetched from one configured address and opens another when tapped. loadPicture
 * settles m_hasAd, at once when no address is set or else when the fetch answers, and
 * mouseReleaseEvent opens nothing while that flag is false.
 */
#include "HouseBannerView.h"

#include "Settings.h"
#include "UIApplication.h"
#include "UIImageView.h"

#include <QMouseEvent>
#include <QPointer>

HouseBannerView::HouseBannerView(const QRectF &frame)
    : UIView(frame)
    , m_picture(new UIImageView(QRectF(QPointF(), frame.size())))
{
    m_picture->setContentMode(UIViewContentMode::ScaleAspectFit);
    addSubview(m_picture);
}

void HouseBannerView::layoutSubviews()
{
    m_picture->setFrame(QRectF(QPointF(), frame().size()));
}

void HouseBannerView::loadPicture(std::function<void(bool hasAd)> done)
{
    const QString address = Settings::value(QStringLiteral("AdBannerAddress"));
    if (address.isEmpty()) {
        m_hasAd = false;
        done(false);
        return;
    }
    QPointer<HouseBannerView> self(this);
    UIImageView::loadURLImage(address, [self, done = std::move(done)](const QImage &image) {
        // The fetch can outlive the view, so the guarded pointer is tested before any member is
        // touched.
        if (!self)
            return;
        self->m_hasAd = !image.isNull();
        if (self->m_hasAd)
            self->m_picture->setImage(UIImage(image));
        done(self->m_hasAd);
    });
}

void HouseBannerView::mouseReleaseEvent(QMouseEvent *event)
{
    const QString link = Settings::value(QStringLiteral("AdBannerLink"));
    // A press dragged off the banner before release opens nothing.
    if (m_hasAd && !link.isEmpty() && rect().contains(event->position().toPoint()))
        UIApplication::sharedApplication().openURL(QUrl(link));
    UIView::mouseReleaseEvent(event);
}
