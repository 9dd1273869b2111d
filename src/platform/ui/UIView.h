#pragma once

#include "UIKitTypes.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class UIGestureRecognizer;

// A rectangle on the screen with UIKit's geometry: a frame in its superview's coordinates, a
// bounds whose origin is the scroll offset (zero except in scroll views), autoresizing masks
// that apply whenever the superview's size changes, a tag, alpha, hidden, a background colour
// and a corner radius. Drawing, text and input are Qt's.
//
// A superview owns its subviews (Qt parent). removeFromSuperview() hands the view back to
// whoever holds its pointer. `hidden` is the view's own flag, kept across re-parenting.
// Main thread only.
class UIView : public QWidget
{
    Q_OBJECT
public:
    explicit UIView(const QRectF &frame = QRectF());
    ~UIView() override;

    QRectF frame() const { return m_frame; }
    virtual void setFrame(const QRectF &frame);
    QRectF bounds() const { return QRectF(m_boundsOrigin, m_frame.size()); }
    QPointF center() const { return m_frame.center(); }
    void setCenter(const QPointF &center);

    UIViewAutoresizing autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(UIViewAutoresizing mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // This view or the first descendant (depth first, in subview order) with the tag.
    UIView *viewWithTag(int tag);

    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    // Takes the new alpha at once (what alpha() answers, and whether touches land) while the
    // view shown on the screen fades to it over the given seconds, on the main queue's clock.
    void setAlpha(double alpha, double fadeSeconds);
    // Sent to the view whenever the opacity it is drawn with changes: a view made transparent
    // paints nothing, so no paint event tells those who copy its pixels that it is gone.
    static QEvent::Type opacityChangeEvent();
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isUserInteractionEnabled() const { return m_userInteraction; }
    void setUserInteractionEnabled(bool enabled);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    void setBorder(double width, const QColor &color);

    UIView *superview() const;
    QList<UIView *> subviews() const;
    void addSubview(UIView *view);
    void insertSubview(UIView *view, int index);
    void insertSubviewBelow(UIView *view, UIView *sibling);
    void insertSubviewAbove(UIView *view, UIView *sibling);
    void bringSubviewToFront(UIView *view);
    void sendSubviewToBack(UIView *view);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView *view) const;

    // Lays the subviews out after a size change; subclasses place their parts here.
    virtual void layoutSubviews() {}
    // Run after each change of the view's size, once its subviews are laid out: those who
    // place parts by measuring the view's room (its controller, a pane that hangs in it) place
    // them again, growing as well as shrinking.
    void addSizeObserver(std::function<void()> observer) { m_sizeObservers.push_back(std::move(observer)); }
    virtual QSizeF sizeThatFits(const QSizeF &size) const { Q_UNUSED(size); return m_frame.size(); }
    void sizeToFit();

    // Between the coordinate systems of two views of one window (null: the window's).
    QPointF convertPoint(const QPointF &point, const UIView *toView) const;
    QRectF convertRect(const QRectF &rect, const UIView *toView) const;
    QPointF originInWindow() const;

    void addGestureRecognizer(UIGestureRecognizer *recognizer);
    void removeGestureRecognizer(UIGestureRecognizer *recognizer);
    QList<UIGestureRecognizer *> gestureRecognizers() const;

    // Animations: the changes take effect at once (the model values), the completion runs
    // after the duration on the main queue, so tests finish them on virtual time.
    static void animate(double duration, const std::function<void()> &changes,
                        std::function<void(bool)> completion = {});
    static void animate(double duration, double delay, const std::function<void()> &changes,
                        std::function<void(bool)> completion = {});
    enum class Transition { None, FlipFromLeft, FlipFromRight, CurlUp, CrossDissolve };
    // Puts `to` in the place of `from` in its superview and takes `from` out.
    static void transitionFromView(UIView *from, UIView *to, double duration, Transition transition,
                                   std::function<void(bool)> completion = {});

protected:
    void paintEvent(QPaintEvent *event) override;
    // Scroll views move their bounds origin; subviews follow.
    void setBoundsOrigin(const QPointF &origin);
    // Called by the window when the platform resized it.
    void adoptSize(const QSizeF &size);

private:
    void placeWidget();
    void applyAutoresizing(const QSizeF &oldSize, const QSizeF &newSize);
    void sizeChanged(const QSizeF &oldSize);
    void resizeSubview(UIView *subview, const QSizeF &oldSize, const QSizeF &newSize);
    void restack();
    void showOpacity(double opacity);
    void fadeStep(double from, const QDateTime &start, double seconds);
    void updateOpacity();
    void updateMask();
    void updateInteraction();

    QRectF m_frame;
    QPointF m_boundsOrigin;
    UIViewAutoresizing m_autoresizingMask = UIViewAutoresizingNone;
    bool m_autoresizesSubviews = true;
    int m_tag = 0;
    double m_alpha = 1.0;
    double m_shownAlpha = 1.0; // the opacity drawn, behind m_alpha while a fade runs
    quint64 m_fadeStep = 0;    // the fade's next step on the main queue
    bool m_hidden = false;
    bool m_userInteraction = true;
    QColor m_backgroundColor; // invalid: clear
    double m_cornerRadius = 0;
    bool m_clipsToBounds = false;
    double m_borderWidth = 0;
    QColor m_borderColor;
    QList<QPointer<UIView>> m_subviews;
    QList<UIGestureRecognizer *> m_recognizers;
    std::vector<std::function<void()>> m_sizeObservers;
};
