/*
 * Draws equal segments inside one rounded outline and selects the one that is pressed. Hit testing
 * and painting both take their geometry from segmentRect, so they agree at any width. Selecting
 * from code only repaints, while a press goes through tapSegment, which also sends value-changed.
 */
#include "UISegmentedControl.h"

#include <QMouseEvent>
#include <QPainter>

UISegmentedControl::UISegmentedControl(const QStringList &items, const QRectF &frame)
    : UIControl(frame)
    , m_items(items)
    , m_normalFont(UIFont::systemFontOfSize(13))
    , m_selectedFont(UIFont::systemFontOfSize(13))
{
    // Three items give a width of 180; an empty list still gets 60.
    if (frame.isNull())
        setFrame(QRectF(0, 0, 60.0 * qMax(1, int(items.size())), 29));
}

void UISegmentedControl::setSelectedSegmentIndex(int index)
{
    // An index out of range clears the selection instead of moving to the nearest segment.
    m_selected = (index >= 0 && index < m_items.size()) ? index : NoSegment;
    update();
}

void UISegmentedControl::setTitleTextAttributes(const QColor &color, const QFont &font, unsigned state)
{
    if (state & UIControlStateSelected) {
        m_selectedColor = color;
        m_selectedFont = font;
    } else {
        m_normalColor = color;
        m_normalFont = font;
    }
    update();
}

void UISegmentedControl::tapSegment(int index)
{
    if (!isEnabled() || index < 0 || index >= m_items.size())
        return;
    // A tap on the segment already selected sends the action again.
    m_selected = index;
    update();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

QRectF UISegmentedControl::segmentRect(int index) const
{
    // With no items the divisor is 1, which avoids a division by zero.
    const double w = width() / double(qMax(1, int(m_items.size())));
    return QRectF(index * w, 0, w, height());
}

void UISegmentedControl::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_items.size(); ++i)
        if (segmentRect(i).contains(event->position()))
            tapSegment(i);
}

void UISegmentedControl::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel line on pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_tint, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 4, 4);
    for (int i = 0; i < m_items.size(); ++i) {
        const QRectF seg = segmentRect(i);
        const bool selected = i == m_selected;
        if (selected) {
            painter.save();
            // The whole rounded box is filled but clipped to one segment, so the end segments keep
            // the outline's round corners and the inner ones get straight sides.
            painter.setClipRect(seg);
            painter.setBrush(m_tint);
            painter.drawRoundedRect(box, 4, 4);
            painter.restore();
        }
        if (i > 0)
            painter.drawLine(seg.topLeft(), seg.bottomLeft());
        // Without a colour set, the selected title is white on the tint and the others take the
        // tint.
        QColor color = selected ? (m_selectedColor.isValid() ? m_selectedColor : QColor(Qt::white))
                                : (m_normalColor.isValid() ? m_normalColor : m_tint);
        painter.setPen(color);
        painter.setFont(selected ? m_selectedFont : m_normalFont);
        painter.drawText(seg, Qt::AlignCenter, m_items.at(i));
        // The title changed the pen; the next segment's divider needs the tint again.
        painter.setPen(QPen(m_tint, 1));
    }
}
