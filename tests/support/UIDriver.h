#pragma once

// Drives views like a finger on the screen, for tests of suites that link the UI layer:
// events go to the deepest widget under the point and travel up the view tree as real ones do.
#include "TestSupport.h"
#include "UIView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QTest>

namespace UIDriver {

// The widget a touch at `inTop`, a point of the top-level widget `top`, lands on.
inline QWidget *targetIn(QWidget *top, const QPoint &inTop, QPoint &local)
{
    QWidget *target = top->childAt(inTop);
    if (!target)
        target = top;
    local = target->mapFrom(top, inTop);
    return target;
}

// The widget a touch at `point` (in `view`'s coordinates) lands on.
inline QWidget *targetAt(UIView *view, const QPointF &point, QPoint &local)
{
    QWidget *top = view->window();
    return targetIn(top, view->mapTo(top, (point - view->bounds().topLeft()).toPoint()), local);
}

inline void send(QWidget *target, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

inline void tap(UIView *view, const QPointF &point)
{
    QPoint local;
    QWidget *target = targetAt(view, point, local);
    send(target, QEvent::MouseButtonPress, local, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, local, Qt::NoButton);
}

// Whether a touch at `inTop`, a point of the top-level widget `top`, lands on `widget`: on it,
// on a widget inside it or on one holding it (a label's touches go to the view it lies in). A
// widget still moving in (a screen rising from the bottom edge) or lying under another (a
// closing alert) is not under the finger yet.
inline bool landsOn(QWidget *top, const QPoint &inTop, QWidget *widget)
{
    if (!top->rect().contains(inTop))
        return false;
    QPoint local;
    QWidget *target = targetIn(top, inTop, local);
    return target == widget || widget->isAncestorOf(target) || (target != top && target->isAncestorOf(widget));
}

inline bool underTheFinger(UIView *view)
{
    QWidget *top = view->window();
    return landsOn(top, view->mapTo(top, view->bounds().center().toPoint() - view->bounds().topLeft().toPoint()), view);
}

// A tap at the view's centre once the view is there to be tapped, as a user taps what he sees
// (a slow machine may still be moving it in); past the wait the tap lands wherever it lands.
inline void tap(UIView *view)
{
    const QPointer<UIView> guard(view);
    TestSupport::waitUntil([&] { return !guard || underTheFinger(guard); }, 5000);
    if (guard)
        tap(guard, guard->bounds().center());
}

// Presses at `from`, moves in steps to `to` and lets go, all on the widget first touched.
inline void drag(UIView *view, const QPointF &from, const QPointF &to, int steps = 6)
{
    QPoint local;
    QWidget *target = targetAt(view, from, local);
    send(target, QEvent::MouseButtonPress, local, Qt::LeftButton);
    const QPoint delta = (to - from).toPoint();
    for (int i = 1; i <= steps; ++i)
        send(target, QEvent::MouseMove, local + delta * i / steps, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, local + delta, Qt::NoButton);
}

// A turn of the mouse wheel (120 per notch; negative scrolls the content up) over `target`, at
// `local`. Qt hands a wheel event made by code to its receiver only; one from the device goes
// from the deepest widget under the pointer on to the parents until one takes it, as here: over
// a row, the row's table scrolls.
inline void wheelFrom(QWidget *target, QPoint local, int delta)
{
    for (; target; target = target->parentWidget()) {
        QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event); // delivered accepted; default handlers ignore it
        if (event.isAccepted() || target->isWindow())
            return;
        local = target->mapToParent(local);
    }
}

// One notch of a mouse wheel at `point` (in `view`'s coordinates).
inline void wheel(UIView *view, const QPointF &point, int delta = -120)
{
    QPoint local;
    QWidget *target = targetAt(view, point, local);
    wheelFrom(target, local, delta);
}

// A turn of the mouse wheel over the middle of the view (positive: up, away from the user).
inline void wheel(UIView *view, int angleDelta)
{
    wheel(view, view->bounds().center(), angleDelta); // a scroll view's bounds follow its offset
}

inline void type(QWidget *widget, const QString &text)
{
    QTest::keyClicks(widget, text);
}

} // namespace UIDriver
