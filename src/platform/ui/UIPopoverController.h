#pragma once

#include "UIViewController.h"

#include <QPointer>

class UIPopoverController;

class UIPopoverControllerDelegate
{
public:
    virtual ~UIPopoverControllerDelegate() = default;
    // Sent when a tap outside took the popover away (not for dismissPopoverAnimated).
    virtual void popoverControllerDidDismissPopover(UIPopoverController *) {}
};

// A floating pane over the key window showing a controller's view next to a rectangle.
// A tap outside it dismisses it. The pane takes the content size, taller when the content's
// rows need more (all of them show), and stays within the window, also when the window takes
// another size while it shows.
class UIPopoverController
{
public:
    enum Arrow : unsigned { ArrowUp = 1, ArrowDown = 2, ArrowLeft = 4, ArrowRight = 8, ArrowAny = 15 };

    explicit UIPopoverController(UIViewController::Ptr content);
    ~UIPopoverController();

    UIViewController::Ptr contentViewController() const { return m_content; }
    void setContentViewController(UIViewController::Ptr content);
    QSizeF popoverContentSize() const { return m_size; }
    void setPopoverContentSize(const QSizeF &size) { m_size = size; }
    void setDelegate(UIPopoverControllerDelegate *delegate) { m_delegate = delegate; }

    void presentPopoverFromRect(const QRectF &rect, UIView *inView, unsigned arrows, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return m_visible; }
    // The pane's frame in the window while visible.
    QRectF paneFrame() const;
    // What a tap outside the pane does.
    void tapOutside();
    // The visible popover whose pane or surround is `view` (null when none is): the window
    // closes the topmost one on Escape, as a tap outside does.
    static UIPopoverController *shownIn(const UIView *view);

private:
    void placePane();

    UIViewController::Ptr m_content;
    QSizeF m_size;
    UIPopoverControllerDelegate *m_delegate = nullptr;
    QPointer<UIView> m_catcher;
    QPointer<UIView> m_pane;
    // Where the pane hangs from (a rectangle of a view, or of the window when that is null) and
    // the size it asks for: placed again at each size of the window.
    QPointer<UIView> m_anchorView;
    QRectF m_anchorRect;
    QSizeF m_wanted;
    bool m_visible = false;
};
