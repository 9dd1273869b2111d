/*
 * Draws a wheel of twelve spokes and turns it by moving the brightest spoke. startAnimating()
 * shows the view and runs a looping animation that updates m_phase and asks for a repaint;
 * paintEvent() derives each spoke's opacity from that phase. Under virtual time no animation is
 * created, so the view appears but m_phase stays as it is.
 */
#include "UIActivityIndicatorView.h"

#include "MainQueue.h"

#include <QPainter>
#include <QVariantAnimation>

UIActivityIndicatorView::UIActivityIndicatorView(Style style)
    : UIView(QRectF())
    , m_style(style)
{
    setStyle(style);
    setUserInteractionEnabled(false);
    UIView::setHidden(true);
}

void UIActivityIndicatorView::setStyle(Style style)
{
    m_style = style;
    m_color = style == Style::Gray ? QColor(Qt::gray) : QColor(Qt::white);
    const double side = style == Style::WhiteLarge ? 37 : 20;
    // An unsized view is placed with its corner at the origin. Later style changes keep the
    // centre: from 20 to 37 around (10, 10), the left edge moves to -8.5.
    const QPointF c = frame().isNull() ? QPointF(side / 2, side / 2) : center();
    setFrame(QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
}

void UIActivityIndicatorView::startAnimating()
{
    m_animating = true;
    UIView::setHidden(false);
    if (!MainQueue::isVirtualTime() && !m_spin) {
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0);
        // One turn takes a second. The end value 12 paints the same picture as 0, because the
        // phase is used modulo 12, so the loop shows no jump.
        m_spin->setEndValue(12);
        m_spin->setDuration(1000);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_phase = v.toInt();
            update();
        });
    }
    if (m_spin)
        m_spin->start();
}

void UIActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    if (m_spin)
        m_spin->stop();
    if (m_hidesWhenStopped)
        UIView::setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // Turning the flag off does not bring back a view that is already hidden.
    if (hides && !m_animating)
        UIView::setHidden(true);
}

void UIActivityIndicatorView::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double r = qMin(box.width(), box.height()) / 2;
    painter.translate(box.center());
    QPen pen(m_color, qMax(2.0, r / 5), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < 12; ++i) {
        QColor c = m_color;
        // At phase 3, spoke 3 gets the lowest opacity, 0.25, and spoke 2 gets (2 + 12 - 3) % 12 =
        // 11, thus 1.0. Adding 12 keeps the dividend from going negative.
        c.setAlphaF(0.25 + 0.75 * ((i + 12 - m_phase) % 12) / 11.0);
        pen.setColor(c);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -r * 0.5), QPointF(0, -r * 0.95));
        painter.rotate(30);
    }
}
