#pragma once

#include "UIView.h"

#include <functional>
#include <vector>

class UIScrollView;

class UIScrollViewDelegate
{
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView *) {}
    virtual void scrollViewWillBeginDragging(UIScrollView *) {}
    virtual void scrollViewDidEndDragging(UIScrollView *, bool willDecelerate) { Q_UNUSED(willDecelerate); }
};

// A view whose bounds origin is the content offset. The wheel and dragging with the button
// down scroll it; the offset stays within the content and its insets, except while dragging
// past the top, which pull-to-refresh reads.
class UIScrollView : public UIView
{
    Q_OBJECT
public:
    explicit UIScrollView(const QRectF &frame = QRectF());

    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF &size);
    QPointF contentOffset() const { return bounds().topLeft(); }
    void setContentOffset(const QPointF &offset, bool animated = false);
    // The content's start shows at the top, below the top inset.
    void scrollToTop();
    UIEdgeInsets contentInset() const { return m_inset; }
    void setContentInset(const UIEdgeInsets &inset);
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool isDragging() const { return m_dragging; }
    void setScrollDelegate(UIScrollViewDelegate *delegate) { m_scrollDelegate = delegate; }
    // Observers besides the delegate (pull-to-refresh watches its table this way).
    void addScrollObserver(UIScrollViewDelegate *observer) { m_observers.push_back(observer); }
    void removeScrollObserver(UIScrollViewDelegate *observer);

    QPointF clampedOffset(const QPointF &offset) const;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    virtual void didScroll() {}
    // Subclasses decide whether a drag that started at `start` scrolls.
    bool beginDragIfVertical(const QPointF &start, const QPointF &now);
    void endDrag();
    void dragTo(const QPointF &now);

    QPointF m_pressPoint;
    QPointF m_pressOffset;
    bool m_pressed = false;

private:
    void notify(const std::function<void(UIScrollViewDelegate *)> &call);
    QSizeF m_contentSize;
    UIEdgeInsets m_inset;
    bool m_scrollEnabled = true;
    bool m_dragging = false;
    UIScrollViewDelegate *m_scrollDelegate = nullptr;
    std::vector<UIScrollViewDelegate *> m_observers;
};
