/*
 * Gives a screen its life: the view is made on first use, children are held in a tree, and at most
 * one other screen is presented over this one at a time. Appearance is a small state machine moved
 * by a begin call and a matching end call, and presenting, dismissing and containers go through
 * it, so the hooks follow the state. Presenting and dismissing start the transition, run the
 * animation and end the transition in its completion. Ownership runs downward through shared
 * pointers, while the pointers back to parent and presenter are raw and cleared by hand.
 */
#include "UIViewController.h"

#include "Device.h"
#include "Log.h"
#include "MainQueue.h"
#include "UIApplication.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIView.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPresentDuration = 0.3;
const QSizeF kFormSheetSize(540, 620);
// The room a form sheet leaves between its edges and the window's when the window is smaller.
constexpr double kSheetMargin = 10;

// Form sheets now presented, oldest first. The pointers do not own, so dismissal and the
// destructor both have to take a sheet out.
QList<UIViewController *> &shownSheets()
{
    static QList<UIViewController *> sheets;
    return sheets;
}
} // namespace

UIViewController::UIViewController() = default;

// The size target is cleared first, so that size observers still held by the views find no
// controller when the views are changed below.
UIViewController::~UIViewController()
{
    *m_sizeTarget = nullptr;
    shownSheets().removeAll(this);
    // Children are shared and may outlive this controller, so their raw parent pointer must not be
    // left pointing here.
    for (const Ptr &child : m_children) {
        child->m_parent = nullptr;
        // The child's view outlives this controller's view when someone else holds the child.
        if (child->m_view && m_view && child->m_view->isDescendantOfView(m_view))
            child->m_view->removeFromSuperview();
    }
    if (m_presented) {
        m_presented->m_presenting = nullptr;
        if (m_presented->m_view)
            m_presented->m_view->removeFromSuperview();
    }
    if (m_dimmingView)
        m_dimmingView->deleteLater();
    if (m_view) {
        m_view->removeFromSuperview();
        m_view->deleteLater();
    }
}

UIView *UIViewController::view()
{
    // The flag stops a loadView() that calls view() from starting the load again; it gets whatever
    // view is set so far, perhaps null. The flag is down again before viewDidLoad(), which can use
    // view() normally.
    if (!m_view && !m_loadingView) {
        m_loadingView = true;
        loadView();
        if (!m_view)
            m_view = new UIView(UIScreen::mainScreen().bounds());
        m_loadingView = false;
        viewDidLoad();
    }
    return m_view;
}

void UIViewController::setView(UIView *view)
{
    if (m_view && m_view != view) {
        m_view->removeFromSuperview();
        m_view->deleteLater();
    }
    m_view = view;
    // The observer may outlast both the controller and its use of this view. It therefore holds
    // the shared target rather than the controller, and checks that the view is still the current
    // one.
    if (view)
        view->addSizeObserver([target = m_sizeTarget, view] {
            if (*target && (*target)->m_view == view)
                (*target)->viewDidLayoutSubviews();
        });
}

void UIViewController::loadView()
{
    setView(new UIView(UIScreen::mainScreen().bounds()));
}

void UIViewController::setTitle(const QString &title)
{
    m_title = title;
    m_navigationItem.setTitle(title);
}

void UIViewController::addChildViewController(const Ptr &child)
{
    if (!child || child.get() == this)
        return;
    if (child->m_parent == this)
        return;
    // A child has one parent at a time, so it leaves the old one before joining here. Only the
    // will-move hook runs on joining; leaving runs both hooks.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    m_children.push_back(child);
    child->m_parent = this;
}

void UIViewController::removeFromParentViewController()
{
    UIViewController *parent = m_parent;
    if (!parent)
        return;
    willMoveToParentViewController(nullptr);
    auto &siblings = parent->m_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const Ptr &c) { return c.get() == this; });
    if (it != siblings.end()) {
        // The parent's pointer may be the last one to this controller. Without the extra hold,
        // erasing it would destroy the object while the lines below still use it.
        releaseLater(*it);
        siblings.erase(it);
    }
    m_parent = nullptr;
    didMoveToParentViewController(nullptr);
}

void UIViewController::releaseLater(Ptr controller)
{
    // The posted task does nothing; its captured pointer keeps the controller alive until the
    // queue is done with the task.
    MainQueue::post([keep = std::move(controller)] {});
}

UINavigationController *UIViewController::navigationController() const
{
    return ancestorOfType<UINavigationController>();
}

double UIViewController::navigationBarBottomInView()
{
    UINavigationController *navigation = navigationController();
    if (!navigation || navigation->isNavigationBarHidden())
        return 0;
    const UINavigationBar *bar = navigation->navigationBar();
    // The result depends on where the view starts: with a bar ending at 64, a view at the window's
    // top gets 64, and one starting at 100 gets -36, raised to 0.
    return std::max(0.0, bar->convertRect(bar->bounds(), view()).bottom());
}

unsigned UIViewController::supportedInterfaceOrientations()
{
    return Device::isTablet() ? UIInterfaceOrientationMask::All : UIInterfaceOrientationMask::AllButUpsideDown;
}

UIInterfaceOrientation UIViewController::interfaceOrientation() const
{
    return UIApplication::sharedApplication().statusBarOrientation();
}

void UIViewController::forwardRotation(bool before, UIInterfaceOrientation orientation, double duration)
{
    if (before)
        willRotateToInterfaceOrientation(orientation, duration);
    else
        didRotateFromInterfaceOrientation(orientation);
    // Iterates over a copy, since a rotation hook may add or remove children.
    const auto children = m_children;
    for (const Ptr &child : children)
        child->forwardRotation(before, orientation, duration);
    if (m_presented)
        m_presented->forwardRotation(before, orientation, duration);
}

std::vector<UIViewController::Ptr> UIViewController::childrenForAppearance() const
{
    std::vector<Ptr> showing;
    // Reads m_view directly so that asking does not load a child's view. Only the child view's own
    // hidden flag counts, not that of views between it and this one.
    for (const Ptr &child : m_children)
        if (child->m_view && m_view && child->m_view->isDescendantOfView(m_view) && !child->m_view->isHidden())
            showing.push_back(child);
    return showing;
}

void UIViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    const Appearance target = appearing ? Appearance::Appearing : Appearance::Disappearing;
    // Repeated calls are dropped, but a change of direction midway passes: beginning to appear
    // while Disappearing calls viewWillAppear(), and the next end call then gives viewDidAppear()
    // with no viewDidDisappear().
    if (m_appearance == target || m_appearance == (appearing ? Appearance::Appeared : Appearance::Disappeared))
        return;
    // A hook may drop the last outside reference. This also requires that the controller is
    // already held by a shared pointer.
    auto keep = shared_from_this();
    m_appearance = target;
    m_appearanceAnimated = animated;
    // Loads the view now, so viewDidLoad() comes before the first viewWillAppear().
    view();
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    for (const Ptr &child : childrenForAppearance())
        child->beginAppearanceTransition(appearing, animated);
}

void UIViewController::endAppearanceTransition()
{
    if (m_appearance != Appearance::Appearing && m_appearance != Appearance::Disappearing)
        return;
    auto keep = shared_from_this();
    const bool appearing = m_appearance == Appearance::Appearing;
    m_appearance = appearing ? Appearance::Appeared : Appearance::Disappeared;
    if (appearing)
        viewDidAppear(m_appearanceAnimated);
    else
        viewDidDisappear(m_appearanceAnimated);
    // Goes to all children, not just the showing ones, so a child whose view was removed midway
    // still finishes; those in no transition return at once.
    for (const Ptr &child : m_children)
        child->endAppearanceTransition();
}

void UIViewController::appearWithParent()
{
    if (!m_parent || !m_parent->isAppeared())
        return;
    beginAppearanceTransition(true, false);
    endAppearanceTransition();
}

void UIViewController::disappearFromScreen()
{
    // A disappearance already begun is not begun again; the end call below completes it.
    if (m_appearance == Appearance::Disappeared)
        return;
    beginAppearanceTransition(false, false);
    endAppearanceTransition();
}

UIWindow *UIViewController::hostWindow()
{
    // A view outside any window has some other widget as its top level, so the cast fails and the
    // key window is used.
    if (m_view)
        if (auto *window = qobject_cast<UIWindow *>(m_view->window()))
            return window;
    return UIApplication::sharedApplication().keyWindow();
}

void UIViewController::presentViewController(const Ptr &controller, bool animated, std::function<void()> completion)
{
    if (!controller)
        return;
    // A refused presentation returns without running the completion.
    if (m_presented) {
        Log::line(QStringLiteral("a screen is already presented; ignoring another presentation"));
        return;
    }
    UIWindow *window = hostWindow();
    if (!window) {
        Log::line(QStringLiteral("no window to present a screen in"));
        return;
    }
    m_presented = controller;
    controller->m_presenting = this;
    const QRectF bounds = window->bounds();
    const bool sheet = Device::isTablet() && controller->m_presentationStyle == ModalPresentationStyle::FormSheet;
    UIView *presentedView = controller->view();
    if (sheet) {
        auto *dim = new UIView(bounds);
        dim->setBackgroundColor(QColor(0, 0, 0, 100));
        dim->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // Goes in before the sheet's view, so that it lies beneath it.
        window->addSubview(dim);
        controller->m_dimmingView = dim;
        shownSheets().append(controller.get());
        // The dimming follows the window: the sheet is fitted again at each of its sizes.
        dim->addSizeObserver([target = controller->m_sizeTarget, dim] {
            if (*target && (*target)->m_dimmingView == dim)
                (*target)->fitSheetIn(dim->bounds());
        });
        controller->fitSheetIn(bounds);
        presentedView->setCornerRadius(6);
        presentedView->setClipsToBounds(true);
    } else {
        presentedView->setFrame(bounds);
        presentedView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
    window->addSubview(presentedView);
    // A form sheet leaves the presenter visible, so the presenter gets no disappearance hooks.
    const bool coversPresenter = !sheet;
    if (coversPresenter)
        beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    // The pending completion holds the presented screen but not the presenter, which may go away
    // during the animation.
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    auto finish = [weakSelf, controller, coversPresenter, completion = std::move(completion)] {
        controller->endAppearanceTransition();
        if (auto self = weakSelf.lock(); self && coversPresenter) {
            self->endAppearanceTransition();
            if (self->m_view)
                self->m_view->update();
        }
        if (completion)
            completion();
    };
    if (!animated) {
        finish();
        return;
    }
    // Cover vertical: the screen rises from the bottom edge.
    const QRectF end = presentedView->frame();
    presentedView->setFrame(end.translated(0, bounds.height()));
    UIView::animate(kPresentDuration, [presentedView, end] { presentedView->setFrame(end); },
                    [finish](bool) { finish(); });
}

void UIViewController::fitSheetIn(const QRectF &bounds)
{
    // A 768 by 1024 window gives the full 540 by 620 at (114, 202); a 500 by 400 one gives 480 by
    // 380 at (10, 10). Windows narrower than both margins give zero, not a negative size.
    const QSizeF size(qMax(0.0, qMin(kFormSheetSize.width(), bounds.width() - 2 * kSheetMargin)),
                      qMax(0.0, qMin(kFormSheetSize.height(), bounds.height() - 2 * kSheetMargin)));
    QRectF box(QPointF(), size);
    box.moveCenter(bounds.center());
    view()->setFrame(QRectF(std::round(box.x()), std::round(box.y()), size.width(), size.height()));
}

UIViewController *UIViewController::sheetShownIn(const UIView *view)
{
    // Null is ruled out first, because a sheet whose dimming or view is gone holds a null pointer
    // that would match it.
    for (UIViewController *sheet : std::as_const(shownSheets()))
        if (view && (sheet->m_view == view || sheet->m_dimmingView == view))
            return sheet;
    return nullptr;
}

void UIViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    if (!m_presented) {
        // A screen that presents nothing asks its presenter to close it, so a screen can dismiss
        // itself.
        if (m_presenting) {
            m_presenting->dismissViewController(animated, std::move(completion));
            return;
        }
        if (completion)
            completion();
        return;
    }
    // The call recurses, so the topmost screen goes first: if A presents B, B presents C and C
    // presents D, dismissing from A removes D, then C, both unanimated, then B as asked.
    if (m_presented->m_presented) // the whole stack above this one goes
        m_presented->dismissViewController(false);
    // Taken out before any hook runs, so presentedViewController() is already null in them.
    Ptr presented = std::move(m_presented);
    m_presented.reset();
    shownSheets().removeAll(presented.get());
    // Only form sheets get a dimming, so its absence means the presenter was covered and has to
    // appear again.
    const bool coveredPresenter = !presented->m_dimmingView;
    presented->beginAppearanceTransition(false, animated);
    if (coveredPresenter)
        beginAppearanceTransition(true, animated);
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    auto finish = [weakSelf, presented, coveredPresenter, completion = std::move(completion)] {
        if (presented->m_view)
            presented->m_view->removeFromSuperview();
        if (presented->m_dimmingView) {
            presented->m_dimmingView->removeFromSuperview();
            presented->m_dimmingView->deleteLater();
        }
        presented->endAppearanceTransition();
        // Cleared after the transition ends, so viewDidDisappear() can still reach the presenter.
        presented->m_presenting = nullptr;
        if (auto self = weakSelf.lock(); self && coveredPresenter)
            self->endAppearanceTransition();
        // The dismissal may have been started by a method of the presented screen itself, which
        // must not be destroyed before that method returns.
        releaseLater(presented);
        if (completion)
            completion();
    };
    if (!animated) {
        finish();
        return;
    }
    UIView *presentedView = presented->m_view;
    UIView::animate(kPresentDuration, [presentedView] {
        if (presentedView && presentedView->superview())
            presentedView->setFrame(presentedView->frame().translated(0, presentedView->superview()->frame().height()));
    }, [finish](bool) { finish(); });
}
