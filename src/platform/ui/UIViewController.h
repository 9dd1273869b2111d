#pragma once

#include "UINavigationBar.h"
#include "UIKitTypes.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class UIView;
class UINavigationController;
class UIWindow;

// A screen: a lazily made view, appearance hooks, child controllers and presentation.
// Controllers are shared (std::shared_ptr): containers and presenters hold their children,
// children know their parent without holding it. A controller taken out of a container
// while one of its own methods runs lives until the next turn of the main queue.
// Main thread only.
class UIViewController : public std::enable_shared_from_this<UIViewController>
{
public:
    using Ptr = std::shared_ptr<UIViewController>;
    enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };
    enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve };

    UIViewController();
    virtual ~UIViewController();

    UIView *view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    void setView(UIView *view);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    UINavigationItem &navigationItem() { return m_navigationItem; }

    // Containment.
    UIViewController *parentViewController() const { return m_parent; }
    const std::vector<Ptr> &childViewControllers() const { return m_children; }
    void addChildViewController(const Ptr &child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController *) {}
    virtual void didMoveToParentViewController(UIViewController *) {}
    UINavigationController *navigationController() const;
    // Where the bar of the navigation controller holding this screen ends, in this screen's
    // view (0 when no bar shows over it): a screen laid out under the bar starts its parts there.
    // The bar is 32 or 44 points on a phone in landscape, 64 elsewhere.
    double navigationBarBottomInView();
    template<typename T>
    T *ancestorOfType() const
    {
        for (UIViewController *p = m_parent; p; p = p->m_parent)
            if (auto *found = dynamic_cast<T *>(p))
                return found;
        if (m_presenting)
            return m_presenting->ancestorOfType<T>();
        return nullptr;
    }

    // Presentation.
    void presentViewController(const Ptr &controller, bool animated, std::function<void()> completion = {});
    void dismissViewController(bool animated, std::function<void()> completion = {});
    UIViewController *presentedViewController() const { return m_presented.get(); }
    UIViewController *presentingViewController() const { return m_presenting; }
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    // The screen presented as a form sheet whose view or dimming is `view` (null when none is):
    // the window closes the topmost one on Escape, as a desktop closes a dialog.
    static UIViewController *sheetShownIn(const UIView *view);
    QSizeF preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(const QSizeF &size) { m_preferredContentSize = size; }
    // Whether a navigation controller lays this screen's view under its bar (the default, the
    // screen keeping its parts clear of the bar itself) or below it.
    bool extendsLayoutUnderTopBar() const { return m_underTopBar; }
    void setExtendsLayoutUnderTopBar(bool under) { m_underTopBar = under; }

    // Appearance: containers and the window drive these; they call the hooks once per change
    // and pass them on to the children whose views are showing.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isAppeared() const { return m_appearance == Appearance::Appeared; }
    // A child whose view is put into its parent's view while the parent is on screen appears
    // there and then; one whose view is taken off the screen disappears. The system does both
    // as a view enters or leaves the window, wherever in the window the view goes.
    void appearWithParent();
    void disappearFromScreen();

    // Rotation.
    virtual bool shouldAutorotate() { return true; }
    virtual unsigned supportedInterfaceOrientations();
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) { return true; }
    virtual void willRotateToInterfaceOrientation(UIInterfaceOrientation, double) {}
    virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation) {}
    UIInterfaceOrientation interfaceOrientation() const;
    // Sends will-rotate (before) or did-rotate (after) to this controller and its children.
    void forwardRotation(bool before, UIInterfaceOrientation orientation, double duration);

    virtual void didReceiveMemoryWarning() {}

protected:
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    // After every change of the view's size (a window dragged to another size, a pane that
    // grew back), once its subviews are laid out: parts placed by measure are placed again.
    virtual void viewDidLayoutSubviews() {}
    // The children that appear and disappear with this controller.
    virtual std::vector<Ptr> childrenForAppearance() const;
    // Keeps a controller alive until the next turn of the main queue.
    static void releaseLater(Ptr controller);

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    UIWindow *hostWindow();
    // Puts the sheet's view in the middle of the window at its size, or as much of it as the
    // window has room for.
    void fitSheetIn(const QRectF &bounds);

    QPointer<UIView> m_view;
    QString m_title;
    UINavigationItem m_navigationItem;
    UIViewController *m_parent = nullptr;
    std::vector<Ptr> m_children;
    Ptr m_presented;
    UIViewController *m_presenting = nullptr;
    QPointer<UIView> m_dimmingView;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    QSizeF m_preferredContentSize;
    bool m_underTopBar = true;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_appearanceAnimated = false;
    bool m_loadingView = false;
    // Whom the view's size changes reach: cleared as the controller goes, since its view may
    // outlive it until the next turn of the event loop.
    std::shared_ptr<UIViewController *> m_sizeTarget = std::make_shared<UIViewController *>(this);
};
