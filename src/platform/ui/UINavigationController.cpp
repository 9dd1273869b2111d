/*
 * Keeps a stack of screens as child controllers, the last one on top, and shows that one's view
 * with a navigation bar. Pushing and popping change the child list first and then call show, which
 * swaps the views, points the bar at the new top item and wraps the change in appearance and
 * delegate calls. The bar is made in loadView; until then the stack can change without views. The
 * back button and the end of a transition reach the controller through weak pointers, so it has to
 * be owned by a shared_ptr.
 */
#include "UINavigationController.h"

#include "UIApplication.h"
#include "UINavigationBar.h"
#include "UIScrollView.h"
#include "UIView.h"

UINavigationController::UINavigationController(const Ptr &root)
{
    if (root)
        addChildViewController(root);
}

UIViewController *UINavigationController::topViewController() const
{
    const auto &children = childViewControllers();
    return children.empty() ? nullptr : children.back().get();
}

UIViewController *UINavigationController::visibleViewController() const
{
    UIViewController *top = topViewController();
    if (top && top->presentedViewController())
        return top->presentedViewController();
    return top;
}

void UINavigationController::insetBelowBar(UIScrollView *scrollView)
{
    const double barBottom = m_barHidden ? 0 : navigationBar()->frame().bottom();
    // When the bar goes from 64 to 32 points, shift is 32: an offset of -64 becomes -32 and the
    // content still starts right under the bar. With no shift the scroll position is left alone.
    const double shift = scrollView->contentInset().top - barBottom;
    if (shift == 0)
        return;
    UIEdgeInsets inset = scrollView->contentInset();
    inset.top = barBottom;
    scrollView->setContentInset(inset);
    scrollView->setContentOffset(scrollView->clampedOffset(scrollView->contentOffset() + QPointF(0, shift)));
}

UINavigationBar *UINavigationController::navigationBar()
{
    // Called for its effect: loading the view is what makes the bar.
    view();
    return m_bar;
}

void UINavigationController::loadView()
{
    auto *container = new UIView(UIScreen::mainScreen().bounds());
    container->setBackgroundColor(Qt::white);
    const double barHeight = UINavigationBar::heightInOrientation(UIApplication::sharedApplication().statusBarOrientation());
    m_bar = new UINavigationBar(QRectF(0, 0, container->frame().width(), barHeight));
    container->addSubview(m_bar);
    // Must come before placeContent, which asks for view() and needs to get this container.
    setView(container);
    m_bar->setHidden(m_barHidden);
    if (UIViewController *top = topViewController()) {
        placeContent(top);
        // Index 0 puts the content beneath the bar, which matters for screens that extend under
        // it.
        container->insertSubview(top->view(), 0);
    }
    showTopItem();
}

void UINavigationController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double)
{
    // Before the screens below lay themselves out for the new orientation.
    if (m_bar) {
        QRectF frame = m_bar->frame();
        // Only the height is set; the width follows the container through the bar's autoresizing.
        frame.setHeight(UINavigationBar::heightInOrientation(orientation));
        m_bar->setFrame(frame);
    }
}

std::vector<UIViewController::Ptr> UINavigationController::childrenForAppearance() const
{
    const auto &children = childViewControllers();
    if (children.empty())
        return {};
    // Covered screens are not on show, so they are left out.
    return {children.back()};
}

void UINavigationController::showTopItem()
{
    if (!m_bar)
        return;
    const auto &children = childViewControllers();
    UIViewController *top = topViewController();
    if (!top) {
        m_bar->showItem(nullptr, {}, {});
        return;
    }
    std::function<void()> back;
    QString backTitle;
    if (children.size() > 1) {
        backTitle = children[children.size() - 2]->navigationItem().title();
        // The bar keeps this action and the controller keeps the bar through its view, so a strong
        // pointer would hold the controller alive for good.
        std::weak_ptr<UIViewController> weak = weak_from_this();
        back = [weak] {
            if (auto self = weak.lock())
                static_cast<UINavigationController *>(self.get())->popViewController(true);
        };
    }
    m_bar->showItem(&top->navigationItem(), backTitle, back);
}

void UINavigationController::placeContent(UIViewController *controller)
{
    QRectF frame = view()->bounds();
    // Moving the top keeps the bottom edge: in a 568-point view under a 64-point bar the content
    // is 504 high. Screens that extend under the bar get the full bounds.
    if (!controller->extendsLayoutUnderTopBar() && !m_barHidden)
        frame.setTop(m_bar->frame().bottom());
    UIView *content = controller->view();
    content->setFrame(frame);
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void UINavigationController::show(UIViewController *from, UIViewController *to, bool animated)
{
    // Both screens are held until finish has run, as a popped one may have no other owner left.
    Ptr keepFrom = from ? from->shared_from_this() : nullptr;
    Ptr keepTo = to ? to->shared_from_this() : nullptr;
    if (m_delegate && to)
        m_delegate->willShowViewController(this, to, animated);
    // Without a view there is nothing to swap or animate, but the delegate still hears both calls.
    if (!isViewLoaded()) {
        if (m_delegate && to)
            m_delegate->didShowViewController(this, to, animated);
        return;
    }
    // Read once, so that each begin call gets its end call even if the controller's own state
    // changes during the animation.
    const bool appeared = isAppeared();
    if (appeared && from)
        from->beginAppearanceTransition(false, animated);
    if (to) {
        placeContent(to);
        view()->insertSubviewBelow(to->view(), m_bar);
        if (appeared)
            to->beginAppearanceTransition(true, animated);
    }
    // The from != to test keeps the view just inserted from being taken out again, and a view that
    // was never loaded is not loaded just to be removed.
    if (from && from->isViewLoaded() && from != to)
        from->view()->removeFromSuperview();
    showTopItem();
    std::weak_ptr<UIViewController> weak = weak_from_this();
    auto finish = [weak, keepFrom, keepTo, animated, appeared] {
        auto self = std::static_pointer_cast<UINavigationController>(weak.lock());
        // The screens get their end calls even if the controller is gone by then; only the
        // delegate call needs it.
        if (appeared && keepFrom)
            keepFrom->endAppearanceTransition();
        if (appeared && keepTo)
            keepTo->endAppearanceTransition();
        if (self && self->m_delegate && keepTo)
            self->m_delegate->didShowViewController(self.get(), keepTo.get(), animated);
    };
    // The views have already changed places, so the empty animation only delays finish by the
    // transition time.
    if (animated)
        UIView::animate(kTransitionDuration, {}, [finish](bool) { finish(); });
    else
        finish();
}

void UINavigationController::pushViewController(const Ptr &controller, bool animated)
{
    if (!controller)
        return;
    // Read before the new child is added, since afterwards it would be the top itself.
    UIViewController *from = topViewController();
    addChildViewController(controller);
    show(from, controller.get(), animated);
}

UIViewController::Ptr UINavigationController::popViewController(bool animated)
{
    const auto children = childViewControllers();
    // The root cannot be popped: with fewer than two screens nothing changes and null is returned.
    if (children.size() < 2)
        return nullptr;
    Ptr popped = children.back();
    popped->removeFromParentViewController(); // released on the next turn at the earliest
    show(popped.get(), topViewController(), animated);
    return popped;
}

void UINavigationController::popToRootViewController(bool animated)
{
    // A copy, because each removal changes the controller's own list. With three screens the loop
    // removes 2, then 1, and leaves the root; a single show then goes from the old top to the
    // root, as those between were not visible.
    auto children = childViewControllers();
    if (children.size() < 2)
        return;
    Ptr top = children.back();
    for (size_t i = children.size() - 1; i >= 1; --i)
        children[i]->removeFromParentViewController();
    show(top.get(), topViewController(), animated);
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // Set before placeContent, which reads it. Without a loaded view only this flag changes, and
    // loadView applies it later.
    m_barHidden = hidden;
    if (m_bar)
        m_bar->setHidden(hidden);
    if (UIViewController *top = topViewController(); top && isViewLoaded())
        placeContent(top);
}
