/*
 * Turns mouse events into control events and keeps the enabled, selected and highlighted flags. A
 * left press starts tracking, moves update the highlight, and a release inside the control sends
 * the touch-up event to the matching targets.
 */
#include "UIControl.h"

#include <QMouseEvent>
#include <QPointer>

UIControl::UIControl(const QRectF &frame)
    : UIView(frame)
{
}

void UIControl::addTarget(Action action, unsigned controlEvents)
{
    // An empty function is dropped, because calling one would throw.
    if (action)
        m_targets.push_back({std::move(action), controlEvents});
}

void UIControl::sendActionsForControlEvents(unsigned controlEvents)
{
    // A target may release the control (and its screen): work on a copy, stop when it is gone.
    QPointer<UIControl> self(this);
    const auto targets = m_targets;
    for (const Target &target : targets) {
        if (!self)
            return;
        if (target.events & controlEvents)
            target.action(this);
    }
}

void UIControl::setEnabled(bool enabled)
{
    m_enabled = enabled;
    update();
}

void UIControl::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void UIControl::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

unsigned UIControl::state() const
{
    unsigned s = UIControlStateNormal;
    if (m_highlighted)
        s |= UIControlStateHighlighted;
    if (!m_enabled)
        s |= UIControlStateDisabled;
    if (m_selected)
        s |= UIControlStateSelected;
    return s;
}

void UIControl::mousePressEvent(QMouseEvent *event)
{
    if (!m_enabled || event->button() != Qt::LeftButton) {
        // An ignored press passes on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    m_tracking = true;
    setHighlighted(true);
    // Sent last, because a target may delete the control; no member may be touched afterwards.
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::mouseMoveEvent(QMouseEvent *event)
{
    if (m_tracking)
        setHighlighted(rect().contains(event->position().toPoint()));
}

void UIControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracking)
        return;
    // Tracking and highlight end before the action runs, so targets see the control at rest.
    m_tracking = false;
    setHighlighted(false);
    if (rect().contains(event->position().toPoint()))
        sendActionsForControlEvents(UIControlEventTouchUpInside);
}
