#include "DrawerGestureFilter.h"

#include "UIScrollView.h"
#include "UIView.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>

namespace {
// As far as a press may wander and stay a click, and past which a drag is a pan.
constexpr double kPanThreshold = 10;
// Where a called-off press is let go: outside every view, so nothing takes it as a tap.
const QPoint kNowhere(-100000, -100000);
} // namespace

DrawerGestureFilter::DrawerGestureFilter(UIView *centre, UIView *pane, Hooks hooks)
    : m_centre(centre)
    , m_pane(pane)
    , m_hooks(std::move(hooks))
{
    qApp->installEventFilter(this);
}

DrawerGestureFilter::~DrawerGestureFilter()
{
    qApp->removeEventFilter(this);
}

// The filter sees every object of the application, the web engine's among them; that engine is
// built without run-time type information, so the sanitizer's check of an object's dynamic type
// reports its objects as invalid whenever a member is called. The filter only asks whether an
// object is a widget before it casts.
__attribute__((no_sanitize("vptr"))) bool DrawerGestureFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (m_callingOff || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return pressed(widget, static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return moved(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        return released();
    case QEvent::Wheel: // the open drawer's centre shows, but does not scroll
        return m_hooks.isOpen() && m_centre && (widget == m_centre || m_centre->isAncestorOf(widget));
    default:
        return false;
    }
}

bool DrawerGestureFilter::pressed(QWidget *target, QMouseEvent *event)
{
    // A press no view takes travels on to the views below: it is the same press.
    if (m_press == Press::Content && event->globalPosition() == m_start && event->timestamp() == m_pressTime)
        return false;
    m_press = Press::None;
    if (event->button() != Qt::LeftButton)
        return false;
    const bool overCentre = m_centre && (target == m_centre || m_centre->isAncestorOf(target));
    const bool overPane = m_pane && !m_pane->isHidden() && (target == m_pane || m_pane->isAncestorOf(target));
    if (!overCentre && !overPane)
        return false;
    m_target = target;
    m_overPane = overPane;
    m_start = event->globalPosition();
    m_pressTime = event->timestamp();
    const bool centreIsDrawers = overCentre && m_hooks.isOpen();
    m_press = centreIsDrawers ? Press::Drawer : Press::Content;
    return centreIsDrawers;
}

bool DrawerGestureFilter::turnsIntoPan(const QPointF &delta) const
{
    if (std::hypot(delta.x(), delta.y()) < kPanThreshold || std::abs(delta.x()) <= std::abs(delta.y()))
        return false;
    if (!m_hooks.mayPan(m_overPane))
        return false;
    // The content keeps drags the drawer could not follow: over the pane only a close, over a
    // closed centre only an open (a drag to the left there may be a row's swipe).
    if (m_press == Press::Content)
        return m_overPane ? delta.x() < 0 : delta.x() > 0;
    return true;
}

bool DrawerGestureFilter::contentIsScrolling() const
{
    for (QWidget *w = m_target; w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<UIScrollView *>(w); scroll && scroll->isDragging())
            return true;
    return false;
}

void DrawerGestureFilter::callOffContentPress()
{
    if (!m_target)
        return;
    m_callingOff = true;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(kNowhere), QPointF(m_target->mapToGlobal(kNowhere)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_target, &release);
    m_callingOff = false;
}

bool DrawerGestureFilter::moved(QMouseEvent *event)
{
    if (m_press == Press::None || !(event->buttons() & Qt::LeftButton))
        return false;
    const QPointF delta = event->globalPosition() - m_start;
    if (m_press == Press::Panning) {
        m_hooks.panMoved(delta.x());
        return true;
    }
    if (m_press == Press::Content && contentIsScrolling()) {
        m_press = Press::None;
        return false;
    }
    if (!turnsIntoPan(delta))
        return m_press == Press::Drawer;
    if (m_press == Press::Content)
        callOffContentPress();
    m_press = Press::Panning;
    m_hooks.panBegan();
    m_hooks.panMoved(delta.x());
    return true;
}

bool DrawerGestureFilter::released()
{
    const Press press = m_press;
    m_press = Press::None;
    switch (press) {
    case Press::Panning:
        m_hooks.panEnded();
        return true;
    case Press::Drawer:
        if (m_hooks.mayTapToClose())
            m_hooks.tapped();
        return true;
    default:
        return false;
    }
}
