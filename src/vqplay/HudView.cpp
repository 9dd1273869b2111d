/*
 * Keeps only the colour stops and builds the gradient anew from the current bounds in each paint,
 * over what UIView painted, so a resize leaves nothing to recompute.
 */
#include "HudView.h"

#include <QLinearGradient>
#include <QPainter>

void HudView::setGradient(const QGradientStops &stops)
{
    m_stops = stops;
    update();
}

void HudView::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    if (m_stops.isEmpty())
        return;
    const QRectF area(QPointF(0, 0), bounds().size());
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setStops(m_stops);
    QPainter painter(this);
    painter.fillRect(area, gradient);
}
