/*
 * Scrolls by moving the bounds origin: the wheel, a left-button drag and calls from code all end
 * in setContentOffset, which runs the subclass hook, then the delegate, then the observers. A
 * press records the pointer and the offset, and each move of a drag works out the new offset from
 * those two, so rounding doesn't add up. During a drag the offset may lie above the top; endDrag
 * brings it back into range.
 */
#include "UIScrollView.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDragSlop = 8;
}

UIScrollView::UIScrollView(const QRectF &frame)
    : UIView(frame)
{
    setClipsToBounds(true);
}

void UIScrollView::setContentSize(const QSizeF &size)
{
    m_contentSize = size;
    // Clamping during a drag would snap away a pull past the top; endDrag clamps later with the
    // new size.
    if (!m_dragging)
        setContentOffset(clampedOffset(contentOffset()));
}

void UIScrollView::setContentInset(const UIEdgeInsets &inset)
{
    m_inset = inset;
}

QPointF UIScrollView::clampedOffset(const QPointF &offset) const
{
    // Content 1000 high in a frame 400 high with a top inset of 64 allows y from -64 to 600.
    // Content 100 high gives -300, which is raised to -64, so the range never inverts and short
    // content stays at the top.
    const double maxY = qMax(-m_inset.top, m_contentSize.height() + m_inset.bottom - frame().height());
    const double maxX = qMax(-m_inset.left, m_contentSize.width() + m_inset.right - frame().width());
    return {qBound(-m_inset.left, offset.x(), maxX), qBound(-m_inset.top, offset.y(), maxY)};
}

void UIScrollView::scrollToTop()
{
    setContentOffset(clampedOffset(QPointF(contentOffset().x(), -m_inset.top)));
}

void UIScrollView::setContentOffset(const QPointF &offset, bool)
{
    // An unchanged offset sends nothing, so a listener may set the same offset again without a
    // loop.
    if (offset == contentOffset())
        return;
    setBoundsOrigin(offset);
    didScroll();
    notify([this](UIScrollViewDelegate *d) { d->scrollViewDidScroll(this); });
}

void UIScrollView::removeScrollObserver(UIScrollViewDelegate *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void UIScrollView::notify(const std::function<void(UIScrollViewDelegate *)> &call)
{
    if (m_scrollDelegate)
        call(m_scrollDelegate);
    // A copy keeps the loop valid when an observer adds or removes observers during its call; the
    // change counts from the next round.
    const auto observers = m_observers;
    for (UIScrollViewDelegate *observer : observers)
        call(observer);
}

void UIScrollView::wheelEvent(QWheelEvent *event)
{
    // An ignored event goes on to the parent widget, so a view around this one can still use it.
    if (!m_scrollEnabled || (event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // A wheel notch of 120 angle units moves the content by 60; devices that report pixels move it
    // by just those.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    setContentOffset(clampedOffset(contentOffset() - QPointF(delta)));
}

void UIScrollView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressPoint = event->globalPosition();
    m_pressOffset = contentOffset();
}

bool UIScrollView::beginDragIfVertical(const QPointF &start, const QPointF &now)
{
    const QPointF d = now - start;
    // A move by (3, 9) starts a drag; (12, 9) is mostly sideways and (0, 7) is too short.
    if (!m_scrollEnabled || std::abs(d.y()) < kDragSlop || std::abs(d.y()) < std::abs(d.x()))
        return false;
    m_dragging = true;
    notify([this](UIScrollViewDelegate *del) { del->scrollViewWillBeginDragging(this); });
    return true;
}

void UIScrollView::dragTo(const QPointF &now)
{
    QPointF offset = m_pressOffset - (now - m_pressPoint);
    offset.setX(clampedOffset(offset).x());
    // Past the top the content follows at half speed, like a rubber band.
    const QPointF clamped = clampedOffset(offset);
    // With a top inset of 64, a pull that asks for y = -104 is 40 past the limit and shows at -84.
    // The bottom has no such give.
    if (offset.y() < clamped.y() && clamped.y() <= -m_inset.top)
        offset.setY(clamped.y() + (offset.y() - clamped.y()) / 2);
    else
        offset.setY(clamped.y());
    setContentOffset(offset);
}

void UIScrollView::endDrag()
{
    m_dragging = false;
    // Sent before the clamp, so listeners still see how far the content was pulled, and an inset
    // they set here decides where it settles.
    notify([this](UIScrollViewDelegate *d) { d->scrollViewDidEndDragging(this, false); });
    setContentOffset(clampedOffset(contentOffset()));
}

void UIScrollView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    if (!m_dragging && !beginDragIfVertical(m_pressPoint, event->globalPosition()))
        return;
    dragTo(event->globalPosition());
}

void UIScrollView::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    if (m_dragging)
        endDrag();
}
