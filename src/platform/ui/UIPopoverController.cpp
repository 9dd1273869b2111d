#include "UIPopoverController.h"

#include "Log.h"
#include "UIApplication.h"
#include "UIGestureRecognizer.h"
#include "UINavigationController.h"
#include "UIScrollView.h"
#include "UIWindow.h"

namespace {
constexpr double kArrowGap = 8;
constexpr double kScreenMargin = 4;
// The least height of a pane: a few rows of its content.
constexpr double kLeastRoom = 150;
const QSizeF kDefaultSize(320, 480);

QList<UIPopoverController *> &visiblePopovers()
{
    static QList<UIPopoverController *> popovers;
    return popovers;
}

// The height from the pane's top to the end of the content's rows: a screen whose view is a
// table (or another scroll view), also at the top of a navigation controller, under its bar.
// Zero for other content.
double heightOfRows(UIViewController *content, const UIView *pane)
{
    UIViewController *shown = content;
    if (auto *navigation = dynamic_cast<UINavigationController *>(content); navigation && navigation->topViewController())
        shown = navigation->topViewController();
    auto *scroll = qobject_cast<UIScrollView *>(shown->view());
    if (!scroll || !scroll->superview())
        return 0;
    const double top = scroll->superview()->convertPoint(scroll->frame().topLeft(), pane).y();
    return top + scroll->contentInset().top + scroll->contentSize().height() + scroll->contentInset().bottom;
}

} // namespace

UIPopoverController::UIPopoverController(UIViewController::Ptr content)
    : m_content(std::move(content))
{
    if (m_content && !m_content->preferredContentSize().isEmpty())
        m_size = m_content->preferredContentSize();
}

UIPopoverController::~UIPopoverController()
{
    dismissPopoverAnimated(false);
}

void UIPopoverController::setContentViewController(UIViewController::Ptr content)
{
    m_content = std::move(content);
}

QRectF UIPopoverController::paneFrame() const
{
    return m_pane ? m_pane->frame() : QRectF();
}

void UIPopoverController::presentPopoverFromRect(const QRectF &rect, UIView *inView, unsigned, bool animated)
{
    UIWindow *window = UIApplication::sharedApplication().keyWindow();
    if (!window || !m_content) {
        Log::line(QStringLiteral("no window or content for a popover"));
        return;
    }
    if (m_visible)
        dismissPopoverAnimated(false);
    m_anchorView = inView;
    m_anchorRect = rect;
    const QSizeF size = m_size.isEmpty() ? kDefaultSize : m_size;

    auto *catcher = new UIView(window->bounds());
    catcher->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    catcher->setBackgroundColor(QColor(0, 0, 0, 40));
    catcher->addGestureRecognizer(new UITapGestureRecognizer([this](UIGestureRecognizer *) { tapOutside(); }));
    // The surround follows the window's size; the pane is placed again for each.
    catcher->addSizeObserver([this, catcher] {
        if (m_visible && m_catcher == catcher && m_pane)
            placePane();
    });
    window->addSubview(catcher);

    auto *pane = new UIView(QRectF(QPointF(), size));
    pane->setBackgroundColor(Qt::white);
    pane->setCornerRadius(8);
    pane->setClipsToBounds(true);
    window->addSubview(pane);
    UIView *contentView = m_content->view();
    contentView->setFrame(QRectF(QPointF(), size));
    contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    pane->addSubview(contentView);
    m_catcher = catcher;
    m_pane = pane;
    m_visible = true;
    visiblePopovers().append(this);
    m_content->beginAppearanceTransition(true, animated);
    // The screen has set its insets as it appeared: now the rows' height is known.
    // A screen pushed over the rows (the settings' Wi-Fi page) has no rows to measure: the pane
    // keeps the height the rows gave it, so that screen shows as it did when it was pushed.
    const double rows = heightOfRows(m_content.get(), pane);
    m_wanted = QSizeF(size.width(), qMax(size.height(), rows > 0 ? rows : m_wanted.height()));
    placePane();
    m_content->endAppearanceTransition();
}

void UIPopoverController::placePane()
{
    const QRectF anchor = m_anchorView ? m_anchorView->convertRect(m_anchorRect, nullptr) : m_anchorRect;
    const QSizeF &wanted = m_wanted;
    // The arrow points up at the rectangle: the pane hangs below it, kept inside the window and
    // no taller than the room below the rectangle (its rows scroll), so the bar that holds the
    // rectangle stays in sight in a short window. Only a rectangle with too little room below
    // it gets a pane that rises over it.
    const QRectF bounds = m_pane->superview()->bounds();
    const double top = anchor.bottom() + kArrowGap;
    const double room = qMax(bounds.height() - top - kScreenMargin, qMin(kLeastRoom, bounds.height() - 2 * kScreenMargin));
    const QSizeF size(qMin(wanted.width(), bounds.width() - 2 * kScreenMargin), qMin(wanted.height(), room));
    const double x = qBound(kScreenMargin, anchor.center().x() - size.width() / 2,
                            qMax(kScreenMargin, bounds.width() - size.width() - kScreenMargin));
    const double y = qMin(top, qMax(kScreenMargin, bounds.height() - size.height() - kScreenMargin));
    m_pane->setFrame(QRectF(x, y, size.width(), size.height()));
}

void UIPopoverController::dismissPopoverAnimated(bool animated)
{
    if (!m_visible)
        return;
    m_visible = false;
    visiblePopovers().removeAll(this);
    if (m_content) {
        m_content->beginAppearanceTransition(false, animated);
        if (m_content->isViewLoaded())
            m_content->view()->removeFromSuperview();
        m_content->endAppearanceTransition();
    }
    for (QPointer<UIView> *view : {&m_pane, &m_catcher})
        if (*view) {
            (*view)->removeFromSuperview();
            (*view)->deleteLater();
        }
}

void UIPopoverController::tapOutside()
{
    dismissPopoverAnimated(true);
    if (m_delegate)
        m_delegate->popoverControllerDidDismissPopover(this);
}

UIPopoverController *UIPopoverController::shownIn(const UIView *view)
{
    for (UIPopoverController *popover : std::as_const(visiblePopovers()))
        if (view && (popover->m_pane == view || popover->m_catcher == view))
            return popover;
    return nullptr;
}
