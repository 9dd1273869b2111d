/*
 * Builds a dark rounded box with a wheel above a line of text, in two sizes that share one
 * constructor. That constructor starts the wheel, so it turns from creation; only the larger tip
 * stops and restarts it as it is hidden and shown.
 */
#include "HttpTipView.h"

#include "UIActivityIndicatorView.h"
#include "UILabel.h"

HttpTipView::HttpTipView()
    : HttpTipView(QSizeF(96, 96), QPointF(48, 40), QRectF(0, 64, 96, 32))
{
}

HttpTipView::HttpTipView(const QSizeF &size, const QPointF &indicatorCenter, const QRectF &labelFrame)
    : UIView(QRectF(QPointF(), size))
    , m_loadingView(new UIActivityIndicatorView(UIActivityIndicatorView::Style::WhiteLarge))
    , m_loadingText(new UILabel(labelFrame))
{
    setCornerRadius(5);
    setClipsToBounds(true);
    // The box is black at 60 percent: 0.6 * 255 gives alpha 153, and whatever lies behind stays
    // visible.
    setBackgroundColor(QColor(0, 0, 0, qRound(0.6 * 255)));
    m_loadingView->setCenter(indicatorCenter);
    m_loadingView->startAnimating();
    addSubview(m_loadingView);
    m_loadingText->setFont(UIFont::boldSystemFontOfSize(14));
    m_loadingText->setTextColor(Qt::white);
    m_loadingText->setTextAlignment(NSTextAlignment::Center);
    m_loadingText->setText(QStringLiteral("Loading..."));
    addSubview(m_loadingText);
}

void HttpTipView::updateTipString(const QString &text)
{
    m_loadingText->setText(text);
}

HttpTipView1::HttpTipView1()
    : HttpTipView(QSizeF(200, 150), QPointF(100, 50), QRectF(0, 70, 200, 32))
{
}

void HttpTipView1::showUsingAnimation(bool)
{
    loadingView()->startAnimating();
    setHidden(false);
}

void HttpTipView1::hideUsingAnimation(bool)
{
    setHidden(true);
    loadingView()->stopAnimating();
}
