#pragma once

#include "UIControl.h"

#include <QStringList>

// Segments side by side; a tap selects one and sends value-changed. No segment is selected
// until one is chosen (index -1).
class UISegmentedControl : public UIControl
{
    Q_OBJECT
public:
    static constexpr int NoSegment = -1;
    explicit UISegmentedControl(const QStringList &items, const QRectF &frame = QRectF());

    int numberOfSegments() const { return int(m_items.size()); }
    QString titleForSegmentAtIndex(int index) const { return m_items.value(index); }
    int selectedSegmentIndex() const { return m_selected; }
    // Selecting in code sends no action, as on the device.
    void setSelectedSegmentIndex(int index);
    void setTintColor(const QColor &color) { m_tint = color; update(); }
    // Title colour and font for the normal or the selected state.
    void setTitleTextAttributes(const QColor &color, const QFont &font, unsigned state);
    // What a tap on segment `index` does.
    void tapSegment(int index);
    // Where segment `index` stands and the font its title is drawn in.
    QRectF segmentRect(int index) const;
    QFont titleFontForSegment(int index) const { return index == m_selected ? m_selectedFont : m_normalFont; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *) override {}

private:
    QStringList m_items;
    int m_selected = NoSegment;
    QColor m_tint = UIColorRGB(0, 122, 255);
    QColor m_normalColor, m_selectedColor;
    QFont m_normalFont, m_selectedFont;
};
