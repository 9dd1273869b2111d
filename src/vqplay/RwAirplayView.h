#pragma once

#include "UIView.h"

#include <memory>

class UIButton;

// Told about presses on the wireless-route button; every call is optional.
class RwAirplayViewDelegate
{
public:
    virtual ~RwAirplayViewDelegate() = default;
    virtual void airplayButtonTouchedDown() {}
    virtual void airplayButtonTouchedUpInside() {}
    virtual void airplayButtonTouchedUpOutside() {}
    virtual void airplayButtonTouchFailed() {}
};

// The wireless-route button for the player's controls: only the route button, no volume
// slider. A press reports its start, its end inside or outside the view, or its loss (the
// widget lost the mouse grab) to the delegate. The desktop has no wireless routes, so the
// button chooses none itself. The delegate is held strongly.
class RwAirplayView : public UIView
{
    Q_OBJECT
public:
    explicit RwAirplayView(const QRectF &frame = QRectF());

    std::shared_ptr<RwAirplayViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<RwAirplayViewDelegate> delegate) { m_delegate = std::move(delegate); }
    UIButton *routeButton() const { return m_button; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    std::shared_ptr<RwAirplayViewDelegate> m_delegate;
    UIButton *m_button;
    bool m_pressing = false;
};
