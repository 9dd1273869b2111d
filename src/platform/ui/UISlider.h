#pragma once

#include "UIControl.h"

// A value between a minimum and a maximum chosen by dragging the thumb. Continuous sliders
// send value-changed while dragging, others once on release.
class UISlider : public UIControl
{
    Q_OBJECT
public:
    explicit UISlider(const QRectF &frame = QRectF());

    double value() const { return m_value; }
    void setValue(double value);
    double minimumValue() const { return m_min; }
    void setMinimumValue(double v) { m_min = v; setValue(m_value); }
    double maximumValue() const { return m_max; }
    void setMaximumValue(double v) { m_max = v; setValue(m_value); }
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }
    void setTintColors(const QColor &minimumTrack, const QColor &maximumTrack);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double valueAt(double x) const;
    double m_value = 0, m_min = 0, m_max = 1;
    bool m_continuous = true;
    QColor m_minTrack = UIColorRGB(0, 122, 255);
    QColor m_maxTrack = UIColorRGB(182, 182, 182);
};
