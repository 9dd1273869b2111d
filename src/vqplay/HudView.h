#pragma once

#include "UIView.h"

#include <QGradientStops>

// A control bar: a plain view under a vertical gradient that always fills its bounds, so the
// bar keeps its shading when it is resized or rotated. Without stops it draws nothing of its own.
class HudView : public UIView
{
    Q_OBJECT
public:
    using UIView::UIView;

    // Colours from top to bottom at their locations (0..1).
    void setGradient(const QGradientStops &stops);
    QGradientStops gradient() const { return m_stops; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QGradientStops m_stops;
};
