/*
 * A view whose style sets size and colour together, and which starts hidden until
 * startAnimating().
 */
#pragma once

#include "UIView.h"

class QVariantAnimation;

// The spinning wheel. It spins on screen in real time; under virtual time it stands still.
class UIActivityIndicatorView : public UIView
{
    Q_OBJECT
public:
    enum class Style { WhiteLarge, White, Gray };
    explicit UIActivityIndicatorView(Style style = Style::White);

    Style style() const { return m_style; }
    void setStyle(Style style);
    QColor color() const { return m_color; }
    // Lasts until the next setStyle(), which replaces the colour with the style's own.
    void setColor(const QColor &color) { m_color = color; update(); }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    QColor m_color;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    int m_phase = 0;
    // Created at the first start outside virtual time, then reused; as a child of the view it is
    // deleted with it.
    QVariantAnimation *m_spin = nullptr;
};
