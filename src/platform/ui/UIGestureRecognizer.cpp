/*
 * Recognizes taps, pinches, pans and swipes by filtering the events of one attached view.
 * eventFilter records the mouse position and hands the event to the subclass, which keeps its own
 * press state, asks shouldBegin before starting and calls fire to run the actions. The handler's
 * return value decides whether the view still gets the event: taps and swipes let it through,
 * while an active pan and a pinch consume it.
 */
#include "UIGestureRecognizer.h"

#include "UIView.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr double kTapSlop = 20;
constexpr double kPanThreshold = 10;
constexpr double kSwipeDistance = 50;
constexpr double kPinchQuiet = 0.3;
} // namespace

UIGestureRecognizer::UIGestureRecognizer(Action action)
{
    if (action)
        m_actions.push_back(std::move(action));
}

UIGestureRecognizer::~UIGestureRecognizer() = default;

UIView *UIGestureRecognizer::view() const
{
    return m_view.data();
}

// The view becomes the QObject parent and so deletes the recognizer with itself; it must not be
// null. detach stops the events but leaves that parent in place.
void UIGestureRecognizer::attach(UIView *view)
{
    m_view = view;
    setParent(view);
    view->installEventFilter(this);
}

void UIGestureRecognizer::detach()
{
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = nullptr;
}

QPointF UIGestureRecognizer::locationInView(const UIView *view) const
{
    if (!m_view)
        return m_location;
    // m_location is measured from the view's corner, so the bounds origin is added first: with
    // bounds starting at (0, 100), an event at (10, 20) is the point (10, 120).
    return m_view->convertPoint(m_location + m_view->bounds().topLeft(), view);
}

bool UIGestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view || !m_enabled)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_location = mouse->position();
        return handleMouse(mouse);
    }
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        return handleWheel(event);
    default:
        return false;
    }
}

void UIGestureRecognizer::fire(State state)
{
    m_state = state;
    // An action may delete this recognizer or add targets, so the loop runs over a copy and checks
    // self before each call.
    QPointer<UIGestureRecognizer> self(this);
    const auto actions = m_actions;
    for (const Action &action : actions) {
        if (!self)
            return;
        action(this);
    }
    // Recognized equals Ended, so one-shot gestures are reset here too.
    if (self && (state == State::Ended || state == State::Cancelled))
        m_state = State::Possible;
}

bool UIGestureRecognizer::shouldBegin()
{
    return !m_delegate || m_delegate->gestureRecognizerShouldBegin(this);
}

UITapGestureRecognizer::~UITapGestureRecognizer()
{
    cancelPending();
}

void UITapGestureRecognizer::cancelPending()
{
    if (m_pending)
        MainQueue::cancel(m_pending);
    m_pending = 0;
}

bool UITapGestureRecognizer::handleMouse(QMouseEvent *event)
{
    // A move event reports no button of its own, so it is exempt from the left-button test.
    if (event->button() != Qt::LeftButton && event->type() != QEvent::MouseMove)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const double now = Clock::secondsSince1970();
        // Time runs from the last release to this press. After a release at 10.0 s, a press at
        // 10.2 s and 5 points away continues the series; at 10.4 s the count restarts.
        const bool continues = now - m_lastTapTime <= kMultiTapInterval
                               && QLineF(m_pressPoint, event->position()).length() <= kTapSlop;
        if (!continues)
            m_tapCount = 0;
        m_pressPoint = event->position();
        m_pressed = true;
        event->accept();
        return false;
    }
    case QEvent::MouseMove:
        if (m_pressed && QLineF(m_pressPoint, event->position()).length() > kTapSlop) {
            m_pressed = false;
            m_tapCount = 0;
        }
        return false;
    case QEvent::MouseButtonRelease: {
        if (!m_pressed)
            return false;
        m_pressed = false;
        m_lastTapTime = Clock::secondsSince1970();
        if (++m_tapCount != m_tapsRequired)
            return false;
        m_tapCount = 0;
        if (m_mustFail && m_mustFail->view() && m_mustFail->isEnabled()) {
            // Wait: the other recognizer may still see its taps, and then this one fails.
            cancelPending();
            QPointer<UITapGestureRecognizer> self(this);
            m_pending = MainQueue::postAfter(kMultiTapInterval, [self] {
                if (!self)
                    return;
                self->m_pending = 0;
                // The delegate is asked when the wait is over, not at the tap.
                if (self->shouldBegin())
                    self->fire(State::Recognized);
            });
            return false;
        }
        // Whoever waited for this recognizer to fail now fails.
        for (const QPointer<UITapGestureRecognizer> &dependent : std::as_const(m_dependents))
            if (dependent)
                dependent->cancelPending();
        if (shouldBegin())
            fire(State::Recognized);
        return false;
    }
    default:
        return false;
    }
}

void UITapGestureRecognizer::requireGestureRecognizerToFail(UITapGestureRecognizer *other)
{
    m_mustFail = other;
    if (other)
        other->m_dependents.append(this);
}

bool UIPinchGestureRecognizer::handleWheel(QEvent *event)
{
    double factor = 1.0;
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        // A usual wheel notch is 120, giving a factor of about 1.197; a notch back gives the
        // inverse, so the two cancel out.
        factor = std::pow(1.0015, wheel->angleDelta().y());
        m_location = wheel->position();
    } else {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture)
            return false;
        factor = 1.0 + gesture->value();
        m_location = gesture->position();
    }
    // A pending end task marks a pinch in progress. Each event replaces it, so Ended comes 0.3 s
    // after the last one.
    const bool beginning = m_endTask == 0;
    if (beginning) {
        // A refusal leaves m_endTask at 0, so the next event asks again.
        if (!shouldBegin())
            return true;
        m_scale = 1.0;
    }
    m_scale *= factor;
    if (m_endTask)
        MainQueue::cancel(m_endTask);
    QPointer<UIPinchGestureRecognizer> self(this);
    m_endTask = MainQueue::postAfter(kPinchQuiet, [self] {
        if (!self)
            return;
        self->m_endTask = 0;
        self->fire(State::Ended);
    });
    fire(beginning ? State::Began : State::Changed);
    return true;
}

QPointF UIPanGestureRecognizer::translationInView(const UIView *) const
{
    return m_active ? m_location - m_start : QPointF();
}

void UIPanGestureRecognizer::setTranslation(const QPointF &translation, const UIView *)
{
    // Moves the start point so that later readings count from the given value: after a zero
    // translation at x = 150, a move to 160 reads 10.
    m_start = m_location - translation;
}

QPointF UIPanGestureRecognizer::velocityInView(const UIView *) const
{
    return m_velocity;
}

bool UIPanGestureRecognizer::handleMouse(QMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton)
            return false;
        m_pressed = true;
        m_active = false;
        m_start = m_lastPoint = event->position();
        m_lastTime = Clock::secondsSince1970();
        m_velocity = {};
        event->accept();
        return false;
    case QEvent::MouseMove: {
        if (!m_pressed)
            return false;
        const double now = Clock::secondsSince1970();
        // Two moves with the same time keep the old velocity instead of dividing by zero.
        if (now > m_lastTime)
            m_velocity = (event->position() - m_lastPoint) / (now - m_lastTime);
        m_lastPoint = event->position();
        m_lastTime = now;
        if (!m_active) {
            // The start stays at the press, so Began already carries the distance: a press at x =
            // 100 and a move to 112 begin with 12.
            if (QLineF(m_start, event->position()).length() < kPanThreshold)
                return false;
            if (!shouldBegin()) {
                // Gives up on this drag: later moves are ignored until the next press.
                m_pressed = false;
                return false;
            }
            m_active = true;
            fire(State::Began);
            return true;
        }
        fire(State::Changed);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_pressed)
            return false;
        m_pressed = false;
        if (m_active) {
            fire(State::Ended);
            // Cleared after fire, since translationInView returns zero once it is false and the
            // Ended actions may read it.
            m_active = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Judges only the line from press to release, not the path or the time. (60, 20) is a swipe Right,
// as 60 is at least 50 and more than 2 * 20; (60, 35) is none, as 60 is less than 70.
bool UISwipeGestureRecognizer::handleMouse(QMouseEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_start = event->position();
        event->accept();
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease || !m_pressed)
        return false;
    m_pressed = false;
    const QPointF d = event->position() - m_start;
    unsigned seen = 0;
    if (std::abs(d.x()) >= kSwipeDistance && std::abs(d.x()) > 2 * std::abs(d.y()))
        seen = d.x() > 0 ? Right : Left;
    else if (std::abs(d.y()) >= kSwipeDistance && std::abs(d.y()) > 2 * std::abs(d.x()))
        seen = d.y() > 0 ? Down : Up;
    // m_direction is a mask, so several directions may be set at once; a seen of 0 matches none.
    if ((seen & m_direction) && shouldBegin())
        fire(State::Recognized);
    return false;
}
