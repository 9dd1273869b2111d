/*
 * Draws one image and can fill it in from an address through a loader shared by all image views.
 * setImageWithURL remembers the address, shows the placeholder and lets a reply through only if
 * its address still matches.
 */
#include "UIImageView.h"

#include "Log.h"

#include <QPainter>
#include <QPointer>

namespace {
UIImageView::URLImageLoader &loader()
{
    static UIImageView::URLImageLoader instance;
    return instance;
}
} // namespace

UIImageView::UIImageView(const QRectF &frame)
    : UIView(frame)
{
    setUserInteractionEnabled(false);
}

UIImageView::UIImageView(const UIImage &image)
    : UIImageView(QRectF(QPointF(), image.size()))
{
    m_image = image;
}

void UIImageView::setImage(const UIImage &image)
{
    m_image = image;
    update();
}

void UIImageView::setContentMode(UIViewContentMode mode)
{
    m_contentMode = mode;
    update();
}

void UIImageView::setURLImageLoader(URLImageLoader newLoader)
{
    loader() = std::move(newLoader);
}

void UIImageView::loadURLImage(const QString &url, ImageCallback done, QObject *requester)
{
    if (!loader()) {
        Log::line(QStringLiteral("no logo loader for %1").arg(url));
        // The callback runs before this returns, so a caller must have its state ready.
        done(QImage());
        return;
    }
    loader()(requester, url, std::move(done));
}

void UIImageView::setImageWithURL(const QString &url, const UIImage &placeholder)
{
    // Set before loading, so a loader that answers at once passes the check below; an empty
    // address is stored too, which makes an older reply fail it.
    m_url = url;
    setImage(placeholder);
    if (url.isEmpty())
        return;
    QPointer<UIImageView> self(this);
    loadURLImage(
        url,
        [self, url](const QImage &image) {
            if (!self || self->m_url != url || image.isNull())
                return;
            self->setImage(UIImage(image));
        },
        this);
}

void UIImageView::paintEvent(QPaintEvent *event)
{
    // The base paints first, so the image lies on top.
    UIView::paintEvent(event);
    QPainter painter(this);
    drawImageInRect(painter, m_image, QRectF(rect()), m_contentMode);
}
