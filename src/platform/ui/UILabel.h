#pragma once

#include "UIView.h"

// Text in one font and colour, centred vertically like the platform's labels. With
// adjustsFontSizeToFitWidth a one-line text shrinks down to minimumScaleFactor, then truncates.
class UILabel : public UIView
{
    Q_OBJECT
public:
    explicit UILabel(const QRectF &frame = QRectF());

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(const QColor &color) { m_highlightedTextColor = color; update(); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; update(); }
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment alignment);
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    bool adjustsFontSizeToFitWidth() const { return m_shrink; }
    void setAdjustsFontSizeToFitWidth(bool shrink) { m_shrink = shrink; update(); }
    double minimumScaleFactor() const { return m_minimumScale; }
    void setMinimumScaleFactor(double scale) { m_minimumScale = scale; update(); }
    void setShadow(const QColor &color, const QPointF &offset) { m_shadowColor = color; m_shadowOffset = offset; update(); }

    // The font the text is drawn in at the current width (smaller when shrinking).
    QFont fontUsedForDrawing() const;
    // The lines as the label draws them in its frame.
    QStringList shownLines() const;
    QSizeF sizeThatFits(const QSizeF &size) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_textColor = Qt::black;
    QColor m_highlightedTextColor;
    bool m_highlighted = false;
    NSTextAlignment m_alignment = NSTextAlignment::Left;
    int m_lines = 1;
    bool m_shrink = false;
    double m_minimumScale = 0;
    QColor m_shadowColor;
    QPointF m_shadowOffset;
};
