/*
 * Turns pointer positions into values and draws the thumb at the value. The track is one thumb
 * shorter than the widget, so the thumb's centre runs from 12 to width - 12; valueAt and
 * paintEvent use the same margins in opposite directions. Moves and the release count only after a
 * press on an enabled slider.
 */
#include "UISlider.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr double kThumb = 24;
}

UISlider::UISlider(const QRectF &frame)
    : UIControl(frame)
{
}

void UISlider::setValue(double value)
{
    // qBound needs an ordered range: with a minimum of 5 set while the maximum is still 1, the
    // upper bound becomes 5 and so does the value.
    m_value = qBound(m_min, value, qMax(m_min, m_max));
    update();
}

void UISlider::setTintColors(const QColor &minimumTrack, const QColor &maximumTrack)
{
    m_minTrack = minimumTrack;
    m_maxTrack = maximumTrack;
    update();
}

double UISlider::valueAt(double x) const
{
    // At a width of 224 the usable length is 200, so x = 62 gives t = 0.25. The floor of 1 avoids
    // a division by zero in a narrow slider.
    const double usable = qMax(1.0, width() - kThumb);
    const double t = qBound(0.0, (x - kThumb / 2) / usable, 1.0);
    return m_min + t * (m_max - m_min);
}

void UISlider::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    m_tracking = true;
    // The thumb jumps to the pointer at once, wherever the press lands.
    setValue(valueAt(event->position().x()));
    if (m_continuous)
        sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tracking)
        return;
    setValue(valueAt(event->position().x()));
    if (m_continuous)
        sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracking)
        return;
    setValue(valueAt(event->position().x()));
    m_tracking = false;
    // Sent for continuous sliders too, so each finished drag ends with a value-changed.
    sendActionsForControlEvents(UIControlEventValueChanged | UIControlEventTouchUpInside);
}

void UISlider::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double span = m_max - m_min;
    const double t = span > 0 ? (m_value - m_min) / span : 0;
    const double y = height() / 2.0;
    const double x = kThumb / 2 + t * qMax(0.0, width() - kThumb);
    painter.setPen(QPen(m_maxTrack, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(kThumb / 2, y), QPointF(width() - kThumb / 2, y));
    painter.setPen(QPen(m_minTrack, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(kThumb / 2, y), QPointF(x, y));
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(x, y), kThumb / 2 - 1, kThumb / 2 - 1);
}
