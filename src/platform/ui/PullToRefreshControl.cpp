/*
 * Sits above the content of a scroll view and turns a release beyond its own height into a run of
 * the handler. The end of a drag leads to triggerRefresh(), which adds kHeight to the top inset so
 * that the spinner stays in sight; stopRefreshing() takes the same amount off again. m_refreshing
 * keeps either step from being applied twice in a row. Nothing here ends a refresh by itself, so
 * the handler's side has to call stopRefreshing().
 */
#include "PullToRefreshControl.h"

#include "Bundle.h"
#include "UIActivityIndicatorView.h"
#include "UILabel.h"

// The frame spans y from -60 to 0, just over the content's origin. Without a scroll view the width
// is 320 and triggerRefresh() returns at once.
PullToRefreshControl::PullToRefreshControl(UIScrollView *scrollView, std::function<void()> handler)
    : UIView(QRectF(0, -kHeight, scrollView ? scrollView->frame().width() : 320, kHeight))
    , m_scrollView(scrollView)
    , m_handler(std::move(handler))
    , m_spinner(new UIActivityIndicatorView(UIActivityIndicatorView::Style::Gray))
    , m_label(new UILabel)
{
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_label->setFont(UIFont::systemFontOfSize(13));
    m_label->setTextColor(Qt::gray);
    m_label->setTextAlignment(NSTextAlignment::Center);
    m_label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_label->setFrame(QRectF(0, 30, frame().width(), 24));
    m_label->setText(Bundle::localizedString(QStringLiteral("Pull to refresh")));
    m_spinner->setCenter(QPointF(frame().width() / 2, 16));
    m_spinner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    addSubview(m_label);
    addSubview(m_spinner);
    if (scrollView) {
        scrollView->addSubview(this);
        scrollView->sendSubviewToBack(this);
        scrollView->addScrollObserver(this);
        // A scroll view deletes this control (its subview) only after its own destructor has
        // run, while a QPointer would still point at it; destroyed() comes before that.
        connect(scrollView, &QObject::destroyed, this, [this] { m_scrollView = nullptr; });
    }
}

PullToRefreshControl::~PullToRefreshControl()
{
    if (m_scrollView)
        m_scrollView->removeScrollObserver(this);
}

void PullToRefreshControl::scrollViewDidScroll(UIScrollView *)
{
}

void PullToRefreshControl::scrollViewDidEndDragging(UIScrollView *scrollView, bool)
{
    // Pulling down makes the offset negative: with a top inset of 20, the release must come at -80
    // or lower.
    if (!m_refreshing && scrollView->contentOffset().y() <= -kHeight - scrollView->contentInset().top)
        triggerRefresh();
}

void PullToRefreshControl::triggerRefresh()
{
    if (m_refreshing || !m_scrollView)
        return;
    m_refreshing = true;
    UIEdgeInsets inset = m_scrollView->contentInset();
    // Works on the inset as it is now, not on a saved one, so other changes made to it during a
    // refresh survive the subtraction later.
    inset.top += kHeight;
    m_scrollView->setContentInset(inset);
    m_spinner->startAnimating();
    m_label->setText(Bundle::localizedString(QStringLiteral("Loading...")));
    // An inset of 20 has grown to 80 here, so the offset becomes -80 and shows the control even
    // when no pull came before.
    m_scrollView->setContentOffset(QPointF(0, -inset.top));
    // Runs last, with all state set, so that a handler that finishes at once can call
    // stopRefreshing() from inside.
    if (m_handler)
        m_handler();
}

void PullToRefreshControl::stopRefreshing()
{
    if (!m_refreshing || !m_scrollView)
        return;
    m_refreshing = false;
    UIEdgeInsets inset = m_scrollView->contentInset();
    inset.top -= kHeight;
    m_scrollView->setContentInset(inset);
    m_spinner->stopAnimating();
    m_label->setText(Bundle::localizedString(QStringLiteral("Pull to refresh")));
    // With the smaller inset an offset such as -80 lies beyond the top; clamping closes that gap.
    m_scrollView->setContentOffset(m_scrollView->clampedOffset(m_scrollView->contentOffset()));
}
