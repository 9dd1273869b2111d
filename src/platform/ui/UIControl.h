/*
 * Declares a view that turns mouse presses into control events and passes those to a list of
 * stored callbacks. Each callback is kept with the events it was added for.
 */
#pragma once

#include "UIView.h"

#include <functional>
#include <vector>

// A view that sends actions for control events to its targets (std::function here).
class UIControl : public UIView
{
    Q_OBJECT
public:
    using Action = std::function<void(UIControl *sender)>;

    explicit UIControl(const QRectF &frame = QRectF());

    void addTarget(Action action, unsigned controlEvents);
    // Removal is all or nothing because std::function has no equality to find a single action by.
    void removeAllTargets() { m_targets.clear(); }
    void sendActionsForControlEvents(unsigned controlEvents);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    // Virtual, as is setHighlighted, so a subclass can react when the flag is set through the base
    // type.
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    bool isTracking() const { return m_tracking; }
    unsigned state() const;

protected:
    // Touch-down on press, touch-up-inside on a release inside the bounds.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool m_tracking = false;

private:
    struct Target
    {
        Action action;
        unsigned events;
    };
    std::vector<Target> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
};
