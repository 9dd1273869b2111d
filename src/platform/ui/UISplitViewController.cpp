/*
 * Shows a master beside a detail in landscape, and in portrait the detail alone, with the master
 * in a popover opened by a bar button. decideMaster settles which it is and tells the delegate;
 * placePanes sets the frames from that decision, so it has to run second. In a rotation the
 * decision falls before the turn and the frames are set after it, from the container's size at
 * that time.
 */
#include "UISplitViewController.h"

#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIPopoverController.h"
#include "UIView.h"

UISplitViewController::UISplitViewController() = default;

// Defined here so that the popover's type is complete where m_popover is destroyed.
UISplitViewController::~UISplitViewController() = default;

void UISplitViewController::setViewControllers(const Ptr &master, const Ptr &detail)
{
    // The old pair leaves before the new one joins, so a controller passed again is removed and
    // then added back as a child.
    for (const Ptr &old : {m_master, m_detail})
        if (old)
            old->removeFromParentViewController();
    m_master = master;
    m_detail = detail;
    if (master)
        addChildViewController(master);
    if (detail)
        addChildViewController(detail);
    // Replacing the popover destroys the old one, whose destructor dismisses it if it is still
    // showing.
    m_popover = std::make_unique<UIPopoverController>(master);
    m_popover->setPopoverContentSize(QSizeF(kMasterWidth, 748));
    // The controller holds the button, so a strong pointer in its action would keep the controller
    // alive for good. The weak one is empty unless a shared_ptr already owns this controller, and
    // the button then does nothing.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    m_barButtonItem = UIBarButtonItem::withTitle(master ? master->title() : QString(), UIBarButtonItem::Style::Plain,
                                                 [weak](UIBarButtonItem *) {
        auto self = std::static_pointer_cast<UISplitViewController>(weak.lock());
        if (self && self->m_popover && !self->m_masterShown && self->isViewLoaded())
            self->m_popover->presentPopoverFromRect(QRectF(0, 20, 53, 44), self->view(), UIPopoverController::ArrowUp, true);
    });
    // Makes the next decideMaster tell the delegate even in the same orientation, since the master
    // and the button are new to it.
    m_laidOut = false;
    if (isViewLoaded())
        decideMaster(interfaceOrientation());
    placePanes();
}

void UISplitViewController::loadView()
{
    auto *container = new UIView(UIScreen::mainScreen().bounds());
    container->setBackgroundColor(QColor(200, 200, 200));
    setView(container);
    decideMaster(interfaceOrientation());
    placePanes();
}

std::vector<UIViewController::Ptr> UISplitViewController::childrenForAppearance() const
{
    std::vector<Ptr> showing;
    // A master in the popover gets its appearance calls from the popover, so listing it here would
    // send them twice.
    if (m_master && m_masterShown)
        showing.push_back(m_master);
    if (m_detail)
        showing.push_back(m_detail);
    return showing;
}

void UISplitViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double)
{
    if (isViewLoaded())
        decideMaster(orientation);
}

void UISplitViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation)
{
    if (isViewLoaded())
        placePanes();
}

void UISplitViewController::decideMaster(UIInterfaceOrientation orientation)
{
    const bool showMaster = UIInterfaceOrientationIsLandscape(orientation);
    // Before the first decision m_masterShown says nothing about what the delegate was told, so
    // that one counts as a change.
    const bool changed = !m_laidOut || showMaster != m_masterShown;
    if (changed && m_delegate && m_master) {
        if (showMaster)
            m_delegate->willShowViewController(this, m_master.get(), m_barButtonItem);
        else
            m_delegate->willHideViewController(this, m_master.get(), m_barButtonItem, m_popover.get());
    }
    // This must come before placePanes: dismissing takes the master's view out of its superview,
    // which would empty the left pane if the view already stood there.
    if (showMaster && m_popover)
        m_popover->dismissPopoverAnimated(false);
    m_masterShown = showMaster;
    m_laidOut = true;
}

void UISplitViewController::placePanes()
{
    UIView *container = view();
    const QSizeF size = container->frame().size();
    // The extra point leaves a gap between the panes where the grey container shows as a divider.
    const double detailX = m_masterShown ? kMasterWidth + 1 : 0;
    if (m_master) {
        UIView *masterView = m_master->view();
        if (m_masterShown) {
            masterView->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
            masterView->setFrame(QRectF(0, 0, kMasterWidth, size.height()));
            container->addSubview(masterView);
        } else if (masterView->superview() == container) {
            // Only a view in this container is removed; one that stands in the popover's pane
            // stays there.
            masterView->removeFromSuperview();
        }
    }
    if (m_detail) {
        UIView *detailView = m_detail->view();
        detailView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        detailView->setFrame(QRectF(detailX, 0, size.width() - detailX, size.height()));
        if (detailView->superview() != container)
            container->addSubview(detailView);
    }
}
