#include "UILabel.h"

#include <QFontMetricsF>
#include <QPainter>

UILabel::UILabel(const QRectF &frame)
    : UIView(frame)
    , m_font(UIFont::systemFontOfSize(17))
{
    setUserInteractionEnabled(false);
}

void UILabel::setText(const QString &text)
{
    m_text = text;
    update();
}

void UILabel::setFont(const QFont &font)
{
    m_font = font;
    update();
}

void UILabel::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void UILabel::setTextAlignment(NSTextAlignment alignment)
{
    m_alignment = alignment;
    update();
}

void UILabel::setNumberOfLines(int lines)
{
    m_lines = qMax(0, lines);
    update();
}

QFont UILabel::fontUsedForDrawing() const
{
    if (!m_shrink || m_lines != 1 || m_text.isEmpty())
        return m_font;
    const double width = frame().width();
    const double full = m_font.pixelSize();
    const double smallest = qMax(1.0, full * (m_minimumScale > 0 ? m_minimumScale : 0.5));
    QFont font = m_font;
    for (double size = full; size >= smallest; size -= 0.5) {
        font.setPixelSize(qMax(1, qRound(size)));
        if (QFontMetricsF(font).horizontalAdvance(m_text) <= width)
            return font;
    }
    font.setPixelSize(qMax(1, qRound(smallest)));
    return font;
}

QSizeF UILabel::sizeThatFits(const QSizeF &size) const
{
    return UIFont::sizeOfText(m_text, m_font, m_lines == 1 ? 0 : size.width(), m_lines);
}

void UILabel::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = fontUsedForDrawing();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF box(rect());
    Qt::Alignment align = Qt::AlignVCenter;
    align |= m_alignment == NSTextAlignment::Center ? Qt::AlignHCenter
             : m_alignment == NSTextAlignment::Right ? Qt::AlignRight
                                                      : Qt::AlignLeft;
    QString shown = m_text;
    int flags = int(align);
    if (m_lines == 1) {
        shown = metrics.elidedText(m_text.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, box.width());
    } else {
        flags |= Qt::TextWordWrap;
        if (m_lines > 0) {
            // Keep to the allowed lines: clip the box to them, centred.
            const double height = qMin(box.height(), metrics.height() * m_lines);
            QRectF lines(box.x(), box.center().y() - height / 2, box.width(), height);
            painter.setClipRect(lines);
        }
    }
    if (m_shadowColor.isValid()) {
        painter.setPen(m_shadowColor);
        painter.drawText(box.translated(m_shadowOffset), flags, shown);
    }
    const QColor color = m_highlighted && m_highlightedTextColor.isValid() ? m_highlightedTextColor : m_textColor;
    painter.setPen(color);
    painter.drawText(box, flags, shown);
}
