/*
 * Slides a center container sideways over a left pane that stays put unless a visual state block
 * moves it. Opening, closing, taps and the end of a pan go through settle, which updates
 * m_openSide, sends the pane its appearance calls and has placeCenter move the container. During a
 * pan placeCenter is called directly, so the container moves while m_openSide keeps its old value.
 * The container exists only after loadView, so settle loads the view first.
 */
#include "UIDrawerController.h"

#include "DrawerGestureFilter.h"
#include "UIApplication.h"
#include "UIView.h"

UIDrawerController::UIDrawerController(const Ptr &center, const Ptr &left)
    : m_center(center)
    , m_left(left)
{
    if (left)
        addChildViewController(left);
    if (center)
        addChildViewController(center);
}

// Defined here because the header only forward-declares DrawerGestureFilter, and unique_ptr needs
// the full type to delete it.
UIDrawerController::~UIDrawerController() = default;

// The returned block shifts the pane by a part of the drawer width as the drawer opens. With width
// 280 and factor 2 the travel is 140, so the pane's left edge is at -140 when closed, -70 at half
// and 0 when fully open. A factor of zero or less does nothing, which also avoids the division.
UIDrawerController::VisualState UIDrawerController::parallaxVisualStateBlock(double factor)
{
    return [factor](UIDrawerController *drawer, Side side, double percentVisible) {
        if (side != Side::Left || !drawer->m_left || !drawer->m_left->isViewLoaded() || factor <= 0)
            return;
        UIView *pane = drawer->m_left->view();
        const double travel = drawer->m_leftWidth / factor;
        QRectF f = pane->frame();
        f.moveLeft(-travel + travel * qBound(0.0, percentVisible, 1.0));
        pane->setFrame(f);
    };
}

void UIDrawerController::loadView()
{
    auto *container = new UIView(UIScreen::mainScreen().bounds());
    container->setBackgroundColor(Qt::black);
    setView(container);
    const QRectF bounds = container->bounds();
    if (m_left) {
        UIView *pane = m_left->view();
        pane->setFrame(QRectF(0, 0, m_leftWidth, bounds.height()));
        pane->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
        // Added before the center container, so the center lies on top and covers the pane while
        // closed.
        container->addSubview(pane);
        pane->setHidden(true);
    }
    // Takes the 6 points left of the container's edge and is its child, so it moves along; for
    // this the container must not clip to its bounds.
    auto *shadow = new UIView(QRectF(-6, 0, 6, bounds.height()));
    shadow->setBackgroundColor(QColor(0, 0, 0, 70));
    shadow->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    shadow->setUserInteractionEnabled(false);
    auto *centerContainer = new UIView(bounds);
    centerContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    centerContainer->setBackgroundColor(Qt::white);
    container->addSubview(centerContainer);
    centerContainer->addSubview(shadow);
    centerContainer->setClipsToBounds(false);
    m_centerContainer = centerContainer;
    m_shadow = shadow;
    shadow->setHidden(!m_showsShadow);
    if (m_center) {
        UIView *content = m_center->view();
        content->setFrame(centerContainer->bounds());
        content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        centerContainer->addSubview(content);
    }
    // Last, because the filter is built with m_centerContainer.
    watchGestures();
}

void UIDrawerController::watchGestures()
{
    DrawerGestureFilter::Hooks hooks;
    hooks.isOpen = [this] { return m_openSide == Side::Left; };
    hooks.mayTapToClose = [this] { return (m_closeMask & CloseTapCenterView) != 0; };
    // While closed only the open mask counts, wherever the press was; while open, the place of the
    // drag picks the close bit to test.
    hooks.mayPan = [this](bool overPane) {
        if (m_openSide != Side::Left)
            return (m_openMask & OpenPanningCenterView) != 0;
        return (m_closeMask & (overPane ? ClosePanningDrawerView : ClosePanningCenterView)) != 0;
    };
    hooks.tapped = [this] { closeDrawerAnimated(true); };
    hooks.panBegan = [this] {
        m_panStartX = m_centerContainer->frame().left();
        if (m_left && m_left->isViewLoaded())
            m_left->view()->setHidden(false);
    };
    hooks.panMoved = [this](double dx) { placeCenter(m_panStartX + dx); };
    // A release past half the width opens: with 280, a left edge of 141 opens and 140 closes.
    hooks.panEnded = [this] { settle(m_centerContainer->frame().left() > m_leftWidth / 2, true, {}); };
    UIView *pane = m_left ? m_left->view() : nullptr;
    m_gestures = std::make_unique<DrawerGestureFilter>(m_centerContainer, pane, std::move(hooks));
}

std::vector<UIViewController::Ptr> UIDrawerController::childrenForAppearance() const
{
    std::vector<Ptr> showing;
    if (m_center)
        showing.push_back(m_center);
    if (m_left && m_openSide == Side::Left)
        showing.push_back(m_left);
    return showing;
}

void UIDrawerController::setMaximumLeftDrawerWidth(double width)
{
    // Stored first, since placeCenter clamps to m_leftWidth.
    m_leftWidth = width;
    if (m_left && m_left->isViewLoaded()) {
        QRectF f = m_left->view()->frame();
        f.setWidth(width);
        m_left->view()->setFrame(f);
    }
    if (m_openSide == Side::Left)
        placeCenter(width);
}

void UIDrawerController::setShowsShadow(bool shows)
{
    m_showsShadow = shows;
    if (m_shadow)
        m_shadow->setHidden(!shows);
}

// Clamps to 0..m_leftWidth, hides the pane once the center covers it fully, and reports the open
// fraction. With width 280, x = 70 gives 0.25 and x = 400 stops at 280, giving 1.
void UIDrawerController::placeCenter(double x)
{
    if (!m_centerContainer)
        return;
    QRectF f = m_centerContainer->frame();
    f.moveLeft(qBound(0.0, x, m_leftWidth));
    m_centerContainer->setFrame(f);
    if (m_left && m_left->isViewLoaded())
        m_left->view()->setHidden(f.left() <= 0);
    if (m_visualState)
        m_visualState(this, Side::Left, m_leftWidth > 0 ? f.left() / m_leftWidth : 0);
}

void UIDrawerController::settle(bool open, bool animated, std::function<void(bool)> completion)
{
    view();
    const Side target = open ? Side::Left : Side::None;
    // False when the drawer is already in the wanted state; the center is still placed, which
    // snaps back a pan let go too early.
    const bool changes = target != m_openSide && m_left;
    if (changes && isAppeared()) {
        m_left->beginAppearanceTransition(open, animated);
    }
    m_openSide = m_left ? target : Side::None;
    placeCenter(open ? m_leftWidth : 0);
    // Captured with the flags, so the end call goes to the controller that got the begin call,
    // even if m_left or the appearance changes before the animation ends.
    Ptr left = m_left;
    const bool appeared = isAppeared();
    auto finish = [left, changes, appeared, completion = std::move(completion)](bool done) {
        if (changes && appeared)
            left->endAppearanceTransition();
        if (completion)
            completion(done);
    };
    if (animated)
        UIView::animate(kAnimationDuration, {}, finish);
    else
        finish(true);
}

void UIDrawerController::toggleDrawerSide(Side side, bool animated, std::function<void(bool)> completion)
{
    if (side != Side::Left) {
        if (completion)
            completion(false);
        return;
    }
    settle(m_openSide != Side::Left, animated, std::move(completion));
}

void UIDrawerController::openDrawerSide(Side side, bool animated, std::function<void(bool)> completion)
{
    settle(side == Side::Left, animated, std::move(completion));
}

void UIDrawerController::closeDrawerAnimated(bool animated, std::function<void(bool)> completion)
{
    settle(false, animated, std::move(completion));
}

void UIDrawerController::setCenterViewController(const Ptr &center, bool withCloseAnimation, std::function<void(bool)> completion)
{
    Ptr old = m_center;
    const bool appeared = isAppeared();
    if (old == center) {
        closeDrawerAnimated(withCloseAnimation, std::move(completion));
        return;
    }
    if (old) {
        // The old center's appearance calls enclose its removal and finish before the new center
        // is added.
        if (appeared)
            old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        old->removeFromParentViewController();
        if (appeared)
            old->endAppearanceTransition();
    }
    m_center = center;
    if (center) {
        addChildViewController(center);
        // With no container yet, the closing call below loads the view, and loadView adds the
        // content of m_center.
        if (m_centerContainer) {
            UIView *content = center->view();
            content->setFrame(m_centerContainer->bounds());
            content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            m_centerContainer->addSubview(content);
        }
        if (appeared) {
            center->beginAppearanceTransition(true, false);
            center->endAppearanceTransition();
        }
    }
    closeDrawerAnimated(withCloseAnimation, std::move(completion));
}

