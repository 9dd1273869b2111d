#include "UIPopoverController.h"

#include "Log.h"
#include "UIApplication.h"
#include "UIGestureRecognizer.h"
#include "UIWindow.h"

namespace {
constexpr double kArrowGap = 8;
const QSizeF kDefaultSize(320, 480);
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
    const QRectF anchor = inView ? inView->convertRect(rect, nullptr) : rect;
    const QSizeF size = m_size.isEmpty() ? kDefaultSize : m_size;

    auto *catcher = new UIView(window->bounds());
    catcher->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    catcher->setBackgroundColor(QColor(0, 0, 0, 40));
    catcher->addGestureRecognizer(new UITapGestureRecognizer([this](UIGestureRecognizer *) { tapOutside(); }));
    window->addSubview(catcher);

    // The arrow points up at the rectangle: the pane hangs below it, kept inside the window.
    const QRectF bounds = window->bounds();
    double x = qBound(4.0, anchor.center().x() - size.width() / 2, qMax(4.0, bounds.width() - size.width() - 4));
    double y = qMin(anchor.bottom() + kArrowGap, qMax(4.0, bounds.height() - size.height() - 4));
    auto *pane = new UIView(QRectF(x, y, size.width(), size.height()));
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
    m_content->beginAppearanceTransition(true, animated);
    m_content->endAppearanceTransition();
}

void UIPopoverController::dismissPopoverAnimated(bool animated)
{
    if (!m_visible)
        return;
    m_visible = false;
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
