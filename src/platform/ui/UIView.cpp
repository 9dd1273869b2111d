/*
 * Gives a QWidget the manner of a phone view: a fractional frame, a scrollable bounds origin,
 * ordered subviews, autoresizing and fades. m_frame is the truth and the widget's whole-pixel
 * geometry is derived from it by placeWidget. A change of size goes through sizeChanged, which
 * resizes the subviews by their masks, then lets layoutSubviews run and tells the observers.
 * m_subviews holds the order from back to front, and restack carries it over to the widgets. Fades
 * and delayed changes run as timed calls on MainQueue.
 */
#include "UIView.h"

#include "MainQueue.h"
#include "UIGestureRecognizer.h"

#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

UIView::UIView(const QRectF &frame)
    : QWidget(nullptr)
    , m_frame(frame)
{
    placeWidget();
}

UIView::~UIView()
{
    // A fade may still have a step waiting.
    MainQueue::cancel(m_fadeStep);
}

void UIView::placeWidget()
{
    // The superview's bounds origin shifts its children: a frame at (10, 100) in a superview
    // scrolled to (0, 30) is placed at (10, 70). Rounding affects only the widget, so m_frame
    // keeps its fractions, and negative sizes become zero.
    QPointF origin = m_frame.topLeft();
    if (UIView *parent = superview())
        origin -= parent->m_boundsOrigin;
    setGeometry(QRect(QPoint(qRound(origin.x()), qRound(origin.y())),
                      QSize(qMax(0, qRound(m_frame.width())), qMax(0, qRound(m_frame.height())))));
}

void UIView::setFrame(const QRectF &frame)
{
    const QSizeF oldSize = m_frame.size();
    m_frame = frame;
    placeWidget();
    // A mere move needs no new layout. The old size is passed on because autoresizing works from
    // the difference.
    if (oldSize != frame.size())
        sizeChanged(oldSize);
}

// Takes over a size without setting the widget's geometry; the rest follows as in setFrame.
void UIView::adoptSize(const QSizeF &size)
{
    const QSizeF oldSize = m_frame.size();
    if (oldSize == size)
        return;
    m_frame.setSize(size);
    sizeChanged(oldSize);
}

void UIView::sizeChanged(const QSizeF &oldSize)
{
    // Autoresizing comes first so that layoutSubviews has the last word on the frames.
    applyAutoresizing(oldSize, m_frame.size());
    updateMask();
    layoutSubviews();
    // An observer may add another; the ones there now are told.
    const auto observers = m_sizeObservers;
    for (const auto &observer : observers)
        observer();
}

void UIView::setCenter(const QPointF &center)
{
    QRectF frame = m_frame;
    frame.moveCenter(center);
    setFrame(frame);
}

void UIView::setBoundsOrigin(const QPointF &origin)
{
    m_boundsOrigin = origin;
    // The children keep their frames; only where their widgets sit changes.
    for (const QPointer<UIView> &view : std::as_const(m_subviews))
        if (view)
            view->placeWidget();
}

void UIView::applyAutoresizing(const QSizeF &oldSize, const QSizeF &newSize)
{
    if (!m_autoresizesSubviews)
        return;
    for (UIView *view : subviews())
        resizeSubview(view, oldSize, newSize);
}

namespace {

// Shares a change of the superview's extent among the flexible parts of one axis, in
// proportion to their current lengths (evenly when they are all zero).
void distribute(double delta, bool flexLead, bool flexSize, bool flexTrail, double &lead, double &size, double trail)
{
    const int count = int(flexLead) + int(flexSize) + int(flexTrail);
    if (count == 0 || delta == 0)
        return;
    // Suppose a superview grows by 80 around a lead of 20, a size of 200 and a trail of 100, with
    // size and trail flexible. The total is 300, so the size gains 80 * 200 / 300, about 53.3. The
    // trail needs no result of its own: it is whatever remains.
    const double total = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
    auto share = [&](bool flexible, double length) {
        if (!flexible)
            return 0.0;
        return total > 0 ? delta * length / total : delta / count;
    };
    const double leadShare = share(flexLead, lead);
    const double sizeShare = share(flexSize, size);
    lead += leadShare;
    size = qMax(0.0, size + sizeShare);
}

} // namespace

void UIView::resizeSubview(UIView *view, const QSizeF &oldSize, const QSizeF &newSize)
{
    const UIViewAutoresizing mask = view->m_autoresizingMask;
    if (mask == UIViewAutoresizingNone)
        return;
    QRectF f = view->m_frame;
    double x = f.x(), w = f.width(), y = f.y(), h = f.height();
    distribute(newSize.width() - oldSize.width(), mask & UIViewAutoresizingFlexibleLeftMargin,
               mask & UIViewAutoresizingFlexibleWidth, mask & UIViewAutoresizingFlexibleRightMargin, x, w,
               oldSize.width() - f.right());
    distribute(newSize.height() - oldSize.height(), mask & UIViewAutoresizingFlexibleTopMargin,
               mask & UIViewAutoresizingFlexibleHeight, mask & UIViewAutoresizingFlexibleBottomMargin, y, h,
               oldSize.height() - f.bottom());
    // Goes through setFrame so that the subview's own subviews are resized in turn.
    view->setFrame(QRectF(x, y, w, h));
}

UIView *UIView::viewWithTag(int tag)
{
    // Looks at this view first and then depth first from the back, so the first match in that
    // order wins.
    if (m_tag == tag)
        return this;
    for (UIView *view : subviews())
        if (UIView *found = view->viewWithTag(tag))
            return found;
    return nullptr;
}

namespace {
constexpr double kFadeFrameSeconds = 1.0 / 50;

// Draws the view and its subviews at an opacity, each over what lies beneath (not as one layer
// first). Qt's own opacity effect, which draws a layer, comes out empty when a view is rendered
// into an image of its own, as the video picture's overlay renders the views over it.
class ViewOpacityEffect : public QGraphicsEffect
{
public:
    explicit ViewOpacityEffect(QObject *parent) : QGraphicsEffect(parent) {}
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        if (m_opacity <= 0)
            return;
        painter->save();
        // Multiplying keeps an opacity the painter already has: 0.5 on a painter at 0.5 draws at
        // 0.25.
        painter->setOpacity(painter->opacity() * m_opacity);
        drawSource(painter);
        painter->restore();
    }

private:
    double m_opacity = 1;
};
} // namespace

void UIView::setAlpha(double alpha)
{
    setAlpha(alpha, 0);
}

void UIView::setAlpha(double alpha, double fadeSeconds)
{
    // m_alpha is the goal and m_shownAlpha what is on screen. Touches follow the goal at once,
    // even while the fade is still running.
    m_alpha = qBound(0.0, alpha, 1.0);
    updateInteraction();
    // A running fade is dropped and the new one starts from the opacity now shown, so one
    // interrupted at 0.4 goes on from 0.4 without a jump.
    MainQueue::cancel(std::exchange(m_fadeStep, 0));
    if (fadeSeconds > 0 && m_shownAlpha != m_alpha)
        fadeStep(m_shownAlpha, Clock::now(), fadeSeconds);
    else
        showOpacity(m_alpha);
}

QEvent::Type UIView::opacityChangeEvent()
{
    // Registered once, at the first call, and shared by all views.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void UIView::fadeStep(double from, const QDateTime &start, double seconds)
{
    // Progress comes from the clock and not from counting steps, so a late step catches up. A fade
    // from 1 to 0 over 0.5 seconds shows 0.75 after 0.125 seconds.
    const double progress = qMin(1.0, double(start.msecsTo(Clock::now())) / (seconds * 1000));
    showOpacity(from + (m_alpha - from) * progress);
    if (progress < 1.0)
        m_fadeStep = MainQueue::postAfter(kFadeFrameSeconds, [self = QPointer<UIView>(this), from, start, seconds] {
            if (self)
                self->fadeStep(from, start, seconds);
        });
}

void UIView::showOpacity(double opacity)
{
    if (opacity == m_shownAlpha)
        return;
    m_shownAlpha = opacity;
    updateOpacity();
    // Sent after the effect is updated, so receivers see the new state. An unchanged opacity sends
    // nothing.
    QEvent changed(opacityChangeEvent());
    QCoreApplication::sendEvent(this, &changed);
}

void UIView::updateOpacity()
{
    if (m_shownAlpha >= 1.0) {
        // A fully opaque view needs no effect, and taking it off also deletes it, as Qt owns an
        // installed effect.
        if (graphicsEffect())
            setGraphicsEffect(nullptr);
        return;
    }
    // The effect class has no Q_OBJECT, so qobject_cast could not tell it apart. An effect of
    // another kind gives null here and is replaced.
    auto *effect = dynamic_cast<ViewOpacityEffect *>(graphicsEffect());
    if (!effect) {
        effect = new ViewOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(m_shownAlpha);
}

void UIView::setHidden(bool hidden)
{
    // The wish is remembered apart from the widget's state, and insertSubview applies it when the
    // view gets a superview.
    m_hidden = hidden;
    if (superview() || isWindow())
        QWidget::setVisible(!hidden);
}

void UIView::setUserInteractionEnabled(bool enabled)
{
    m_userInteraction = enabled;
    updateInteraction();
}

void UIView::updateInteraction()
{
    // A nearly transparent view takes no touches, as on the device.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_userInteraction || m_alpha < 0.01);
}

void UIView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void UIView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    updateMask();
    update();
}

void UIView::setClipsToBounds(bool clips)
{
    m_clipsToBounds = clips;
    updateMask();
}

void UIView::setBorder(double width, const QColor &color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

void UIView::updateMask()
{
    // Only rounded corners need a mask, because Qt already clips child widgets to their parent's
    // rectangle. The mask depends on the size, which is why sizeChanged renews it.
    if (!m_clipsToBounds || m_cornerRadius <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), m_frame.size()), m_cornerRadius, m_cornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void UIView::paintEvent(QPaintEvent *)
{
    if (!m_backgroundColor.isValid() && m_borderWidth <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen draws centred on its path, so the box is drawn in by half the border: a border of 2 on
    // a view 100 wide runs along 1 to 99 and is not cut off.
    const QRectF box = QRectF(rect()).adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2,
                                               -m_borderWidth / 2);
    painter.setPen(m_borderWidth > 0 ? QPen(m_borderColor, m_borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(m_backgroundColor.isValid() ? QBrush(m_backgroundColor) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box, m_cornerRadius, m_cornerRadius);
}

UIView *UIView::superview() const
{
    // Null also when the parent is a plain widget, which makes this view the top of its tree.
    return qobject_cast<UIView *>(parentWidget());
}

QList<UIView *> UIView::subviews() const
{
    QList<UIView *> views;
    // Skips entries whose view was deleted or given another parent behind this class's back. The
    // result is a copy, so callers may change the tree while going through it.
    for (const QPointer<UIView> &view : m_subviews)
        if (view && view->parentWidget() == this)
            views.append(view.data());
    return views;
}

void UIView::addSubview(UIView *view)
{
    insertSubview(view, int(subviews().size()));
}

void UIView::insertSubview(UIView *view, int index)
{
    if (!view || view == this)
        return;
    if (view->superview() != this)
        view->removeFromSuperview();
    // The view is taken out first so that it is never listed twice, and dead entries go so that
    // the index counts live views. Clamping follows: bringing the first of three to the front asks
    // for index 3, two remain, and it goes in at 2, the end.
    m_subviews.removeAll(QPointer<UIView>(view));
    m_subviews.removeAll(QPointer<UIView>());
    index = qBound(0, index, int(m_subviews.size()));
    m_subviews.insert(index, view);
    if (view->parentWidget() != this)
        view->setParent(this);
    // Needs the new parent, whose bounds origin it reads. Visibility comes after setParent, which
    // hides a widget.
    view->placeWidget();
    view->QWidget::setVisible(!view->m_hidden);
    restack();
}

void UIView::insertSubviewBelow(UIView *view, UIView *sibling)
{
    const int index = subviews().indexOf(sibling);
    // When the sibling is not among the subviews, the view goes on top.
    insertSubview(view, index < 0 ? int(subviews().size()) : index);
}

void UIView::insertSubviewAbove(UIView *view, UIView *sibling)
{
    const int index = subviews().indexOf(sibling);
    insertSubview(view, index < 0 ? int(subviews().size()) : index + 1);
}

void UIView::bringSubviewToFront(UIView *view)
{
    if (view && view->superview() == this)
        insertSubview(view, int(subviews().size()));
}

void UIView::sendSubviewToBack(UIView *view)
{
    if (view && view->superview() == this)
        insertSubview(view, 0);
}

void UIView::restack()
{
    // Raising from back to front leaves the last one topmost.
    for (UIView *view : subviews())
        view->raise();
}

void UIView::removeFromSuperview()
{
    UIView *parent = superview();
    if (!parent)
        return;
    // The view is not deleted: without a parent it belongs to whoever holds it. m_hidden is
    // untouched, so adding it again shows it as before.
    parent->m_subviews.removeAll(QPointer<UIView>(this));
    QWidget::setVisible(false);
    setParent(nullptr);
}

bool UIView::isDescendantOfView(const UIView *view) const
{
    // A view counts as its own descendant.
    for (const UIView *v = this; v; v = v->superview())
        if (v == view)
            return true;
    return false;
}

void UIView::sizeToFit()
{
    setFrame(QRectF(m_frame.topLeft(), sizeThatFits(m_frame.size())));
}

QPointF UIView::originInWindow() const
{
    QPointF origin;
    // The topmost view's own frame is left out, so the result is relative to that view.
    for (const UIView *v = this; v && v->superview(); v = v->superview())
        origin += v->m_frame.topLeft() - v->superview()->m_boundsOrigin;
    return origin;
}

QPointF UIView::convertPoint(const QPointF &point, const UIView *toView) const
{
    // The point is in this view's scrolled coordinates. For a view at (20, 50) directly in the top
    // view, with a bounds origin of (0, 30), the point (5, 40) becomes (25, 60).
    const QPointF inWindow = point - m_boundsOrigin + originInWindow();
    if (!toView)
        return inWindow;
    return inWindow - toView->originInWindow() + toView->m_boundsOrigin;
}

QRectF UIView::convertRect(const QRectF &rect, const UIView *toView) const
{
    // Views are shifted but not scaled, so the size carries over.
    return QRectF(convertPoint(rect.topLeft(), toView), rect.size());
}

void UIView::addGestureRecognizer(UIGestureRecognizer *recognizer)
{
    if (!recognizer || m_recognizers.contains(recognizer))
        return;
    m_recognizers.append(recognizer);
    recognizer->attach(this);
}

void UIView::removeGestureRecognizer(UIGestureRecognizer *recognizer)
{
    // Detaches only a recognizer that was really attached here.
    if (m_recognizers.removeAll(recognizer) > 0)
        recognizer->detach();
}

QList<UIGestureRecognizer *> UIView::gestureRecognizers() const
{
    return m_recognizers;
}

void UIView::animate(double duration, const std::function<void()> &changes, std::function<void(bool)> completion)
{
    animate(duration, 0, changes, std::move(completion));
}

void UIView::animate(double duration, double delay, const std::function<void()> &changes,
                     std::function<void(bool)> completion)
{
    // Completion is always told true.
    auto finish = [completion = std::move(completion)] {
        if (completion)
            completion(true);
    };
    if (delay > 0) {
        // The functions are copied because they run after this call has returned; whatever they
        // refer to must still exist then. A delay of 0.2 and a duration of 0.3 make the changes at
        // 0.2 and report completion at 0.5.
        MainQueue::postAfter(delay, [changes, duration, finish] {
            if (changes)
                changes();
            MainQueue::postAfter(duration, finish);
        });
        return;
    }
    // The changes take effect at once, in full; the duration only sets when completion runs.
    if (changes)
        changes();
    MainQueue::postAfter(qMax(0.0, duration), finish);
}

void UIView::transitionFromView(UIView *from, UIView *to, double duration, Transition, std::function<void(bool)> completion)
{
    if (from && to) {
        if (UIView *parent = from->superview()) {
            // Inserted before the old view leaves, since its position is what places the new one.
            // The completion runs even if there was nothing to swap.
            parent->insertSubviewAbove(to, from);
            from->removeFromSuperview();
        }
    }
    animate(duration, {}, std::move(completion));
}
