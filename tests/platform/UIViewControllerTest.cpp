/*
 * Follows screens through their containers: navigation push and pop, presented screens, alerts,
 * popovers, a split view and a drawer. A recording controller writes its appearance calls into one
 * shared list, and the tests compare the order of its entries as well as the geometry reached. In
 * animated changes the clock is virtual, so a test can look at the state before and after the
 * animation time has passed. Tests that need the tablet set the process-wide idiom and put the
 * phone back at their end.
 */
#include "MenuNavigationController.h"
#include "LayoutChecks.h"
#include "TestSupport.h"
#include "UIAlertView.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UIDriver.h"
#include "UIPopoverController.h"
#include "UITextView.h"
#include "UIWindow.h"
#include "Device.h"

#include <gtest/gtest.h>

namespace {

// Records its life-cycle calls into a shared journal.
class Journaled : public UIViewController
{
public:
    // Keeps a plain pointer to the journal and does not own it, so several controllers write into
    // one list and the order between them is recorded.
    Journaled(QString name, QStringList *journal) : m_name(std::move(name)), m_journal(journal) {}
    int loads = 0;

protected:
    void viewDidLoad() override { ++loads; }
    void viewWillAppear(bool) override { *m_journal << m_name + ".willAppear"; }
    void viewDidAppear(bool) override { *m_journal << m_name + ".didAppear"; }
    void viewWillDisappear(bool) override { *m_journal << m_name + ".willDisappear"; }
    void viewDidDisappear(bool) override { *m_journal << m_name + ".didDisappear"; }

private:
    QString m_name;
    QStringList *m_journal;
};

// A visible window and the journal that the controllers from make() share. Tests clear the journal
// after setting up, so the entries they compare come from the step under test.
struct Shell
{
    Shell() { window.makeKeyAndVisible(); }
    UIWindow window;
    QStringList journal;
    std::shared_ptr<Journaled> make(const QString &name) { return std::make_shared<Journaled>(name, &journal); }
};

} // namespace

TEST(UIViewController, PushAndPopDriveAppearanceAndTheBar)
{
    VirtualTimeScope time;
    Shell s;
    auto root = s.make("root");
    auto nav = std::make_shared<UINavigationController>(root);
    root->setTitle("频道");
    s.window.setRootViewController(nav);
    // Setting the root of a visible window makes it appear at once, with no clock step in between,
    // and the navigation controller passes the calls on to its top screen.
    EXPECT_EQ(s.journal, (QStringList{"root.willAppear", "root.didAppear"}));
    EXPECT_EQ(root->loads, 1);
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "频道");

    s.journal.clear();
    auto detail = s.make("detail");
    detail->setTitle("详情");
    nav->pushViewController(detail, true);
    // When an animated push returns, just the two "will" entries are there. The "did" entries
    // follow once the transition time has passed, the leaving screen's first.
    EXPECT_EQ(s.journal, (QStringList{"root.willDisappear", "detail.willAppear"}));
    MainQueue::advance(UINavigationController::kTransitionDuration);
    EXPECT_EQ(s.journal, (QStringList{"root.willDisappear", "detail.willAppear", "root.didDisappear", "detail.didAppear"}));
    EXPECT_EQ(nav->topViewController(), detail.get());
    EXPECT_EQ(detail->navigationController(), nav.get());
    EXPECT_EQ(detail->view()->frame(), s.window.bounds());

    // The back button pops; the popped screen lives until the next turn.
    s.journal.clear();
    ASSERT_TRUE(nav->navigationBar()->backButton());
    std::weak_ptr<UIViewController> weakDetail = detail;
    // Gives up the test's own share, so that weakDetail shows when the navigation controller lets
    // go. That must not happen during the tap itself, while the popped screen is still in use.
    detail.reset();
    UIDriver::tap(nav->navigationBar()->backButton());
    EXPECT_FALSE(weakDetail.expired());
    MainQueue::advance(1);
    EXPECT_TRUE(weakDetail.expired());
    EXPECT_EQ(s.journal, (QStringList{"detail.willDisappear", "root.willAppear", "detail.didDisappear", "root.didAppear"}));
    EXPECT_EQ(nav->topViewController(), root.get());
}

// A screen wrapped in a new navigation controller (the phone's menu does so each time) shows
// its bar items in the new bar: the views an item lends a bar outlive that bar.
TEST(UIViewController, BarItemViewsShowAgainInTheNextBar)
{
    VirtualTimeScope time;
    Shell s;
    auto screen = s.make("screen");
    auto *menuButton = new UIButton(QRectF(0, 0, 20, 20));
    screen->navigationItem().setLeftBarButtonItem(UIBarButtonItem::withCustomView(menuButton));
    auto *search = new UILabel;
    search->setFrame(QRectF(0, 0, 200, 30));
    screen->navigationItem().setTitleView(search);

    // A QPointer turns null when its object is deleted, so these two tell whether the views are
    // still alive.
    QPointer<UIButton> button = menuButton;
    QPointer<UILabel> title = search;
    auto first = std::make_shared<UINavigationController>(screen);
    s.window.setRootViewController(first);
    EXPECT_EQ(menuButton->superview(), first->navigationBar());
    // Another screen takes the window; the first bar goes.
    auto other = std::make_shared<UINavigationController>(s.make("other"));
    // The window gives up the first controller before the test does. What remains may wait in
    // queued work and deferred deletes, so both are run before the views are checked.
    s.window.setRootViewController(other);
    first.reset();
    MainQueue::advance(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(button) << "the menu button went with the first bar";
    ASSERT_TRUE(title) << "the title view went with the first bar";

    auto second = std::make_shared<UINavigationController>(screen);
    s.window.setRootViewController(second);
    EXPECT_EQ(button->superview(), second->navigationBar());
    EXPECT_EQ(title->superview(), second->navigationBar());
    EXPECT_TRUE(button->isVisible());

    // The item's views go with the item.
    s.window.setRootViewController(other);
    // The second controller holds the screen too, so both shares have to go before the screen, its
    // item and the item's views can end.
    second.reset();
    screen.reset();
    MainQueue::advance(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(button);
    EXPECT_FALSE(title);
}

// In a narrow bar (a popover's) the back button keeps only its chevron so that the title has
// room; in a wide one it also says where it leads. Its title follows the bar's width.
TEST(UIViewController, BackButtonGivesItsTextUpWhenTheTitleHasNoRoom)
{
    UINavigationBar bar(QRectF(0, 0, 250, 44));
    UINavigationItem item;
    item.setTitle(QStringLiteral("Wi-Fi Transfer"));
    // No navigation controller is involved: the bar gets the item, the back text and the back
    // action directly, so its layout is tested alone.
    bar.showItem(&item, QStringLiteral("Settings"), [] {});
    auto *back = qobject_cast<UIButton *>(bar.backButton());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentTitle(), QStringLiteral("\u2039"));
    const QRectF title = bar.titleLabel()->frame();
    EXPECT_GE(title.width(), bar.titleLabel()->sizeThatFits({}).width()) << "the whole title shows";
    EXPECT_GE(title.left(), back->frame().right()) << "the title stays clear of the button";

    bar.setFrame(QRectF(0, 0, 768, 44));
    bar.layoutSubviews();
    EXPECT_EQ(back->currentTitle(), QStringLiteral("\u2039 Settings"));
}

TEST(UIViewController, PresentAndDismissFullScreenAndFormSheet)
{
    VirtualTimeScope time;
    Shell s;
    auto root = s.make("root");
    s.window.setRootViewController(root);
    s.journal.clear();
    auto modal = s.make("modal");
    bool presented = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    // The completion block waits for the animation: it has not run when the call returns, and has
    // after 0.3 s.
    EXPECT_FALSE(presented);
    MainQueue::advance(0.3);
    EXPECT_TRUE(presented);
    EXPECT_EQ(modal->view()->frame(), s.window.bounds());
    EXPECT_EQ(root->presentedViewController(), modal.get());
    // Unlike a push, a full-screen presentation ends with the presenter: modal.didAppear comes
    // before root.didDisappear. The dismissal below is ordered like a pop, with the leaving
    // screen's didDisappear first.
    EXPECT_EQ(s.journal, (QStringList{"root.willDisappear", "modal.willAppear", "modal.didAppear", "root.didDisappear"}));
    s.journal.clear();
    modal->dismissViewController(false); // asked of the presented one: goes to its presenter
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(s.journal, (QStringList{"modal.willDisappear", "root.willAppear", "modal.didDisappear", "root.didAppear"}));

    Device::setIdiom(Device::Idiom::Tablet);
    s.window.setFrame(QRectF(0, 0, 1024, 768));
    auto sheet = s.make("sheet");
    sheet->setModalPresentationStyle(UIViewController::ModalPresentationStyle::FormSheet);
    s.journal.clear();
    root->presentViewController(sheet, false);
    EXPECT_EQ(sheet->view()->frame().size(), QSizeF(540, 620));
    EXPECT_EQ(sheet->view()->center(), s.window.bounds().center());
    EXPECT_EQ(s.journal, (QStringList{"sheet.willAppear", "sheet.didAppear"})); // the presenter stays
    // A window with less room gets a sheet that gives up what it lacks, 10 points from its
    // edges, centred; and the whole size again once the room is back.
    const struct { QSizeF window; QRectF sheet; } sizes[] = {
        {{1024, 360}, {242, 10, 540, 340}}, {{500, 500}, {10, 10, 480, 480}}, {{1024, 768}, {242, 74, 540, 620}}};
    // With 10 points free at each edge, a 360-high window leaves 360 - 20 = 340, while x is (1024
    // - 540) / 2 = 242. The 500x500 window leaves 480 both ways. Back at 768 the sheet is whole
    // again, at y (768 - 620) / 2 = 74.
    for (const auto &size : sizes) {
        s.window.setFrame(QRectF(QPointF(), size.window));
        EXPECT_EQ(sheet->view()->frame(), size.sheet) << size.window.width() << "x" << size.window.height();
    }
    root->dismissViewController(false);
    Device::setIdiom(Device::Idiom::Phone);
}

TEST(UIAlertView, ButtonsReportTheirIndexOrRunTheirBlock)
{
    Shell s;
    struct Delegate : UIAlertViewDelegate {
        QList<QPair<int, int>> clicks;
        void clickedButtonAtIndex(UIAlertView *alert, int index) override { clicks.append({alert->tag(), index}); }
    } delegate;
    // The cancel title takes index 0 and the others follow in order, so 设置 is index 2. The
    // delegate records the tag with the index, which shows that the alert it is given is the one
    // tapped.
    auto *alert = new UIAlertView("提示", "网络连接失败", &delegate, "取消", {"重试", "设置"});
    alert->setTag(42);
    alert->show();
    ASSERT_EQ(UIAlertView::visibleAlerts(), QList<UIAlertView *>{alert});
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
    UIDriver::tap(alert->buttonAtIndex(2));
    EXPECT_EQ(delegate.clicks, (QList<QPair<int, int>>{{42, 2}}));
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());

    bool agreed = false;
    auto *disclaimer = new UIAlertView("免责声明", QString());
    auto *content = new UIView(QRectF(0, 0, 240, 100));
    disclaimer->setContentView(content);
    // No cancel title was given, so the first button added gets index 0, and its block runs on the
    // tap without a delegate.
    disclaimer->addButton("同意", [&] { agreed = true; });
    disclaimer->show();
    UIDriver::tap(disclaimer->buttonAtIndex(0));
    EXPECT_TRUE(agreed);
}

// A content view wider than a plain alert widens the box to hold it; one taller than the window
// gives up height, and the box with its buttons stays inside the window. Turning the window
// lays the alert out again for the new shape.
TEST(UIAlertView, TheBoxHoldsItsContentViewWithinTheWindow)
{
    Shell s;
    const struct
    {
        QSizeF content;
        bool turned;
    } cases[] = {{{200, 100}, false}, {{400, 150}, false}, {{260, 900}, false}, {{400, 700}, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2%3").arg(c.content.width()).arg(c.content.height()).arg(c.turned ? " turned" : "").toStdString());
        auto *alert = new UIAlertView("Disclaimer", QString());
        auto *content = new UIView(QRectF(QPointF(), c.content));
        alert->setContentView(content);
        alert->addButton("Refuse", [] {});
        alert->addButton("Accept", [] {});
        alert->show();
        // The last case is laid out upright first and turned while it is showing, so the checks
        // below see the second layout.
        if (c.turned)
            ASSERT_TRUE(s.window.rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
        // The box is reached as the parent of a button and mapped into window coordinates, so that
        // it can be compared with the window and with the content.
        const QRect box(alert->buttonAtIndex(0)->parentWidget()->mapTo(&s.window, QPoint()),
                        alert->buttonAtIndex(0)->parentWidget()->size());
        EXPECT_TRUE(s.window.rect().contains(box));
        EXPECT_TRUE(box.contains(QRect(content->mapTo(&s.window, QPoint()), content->size())));
        // Cut only where the window is too narrow or too short for it.
        EXPECT_LE(content->frame().width(), c.content.width());
        EXPECT_LE(content->frame().height(), c.content.height());
        // A box that ends more than 42 points short of the window was not held back by it, so the
        // content must then have its whole width; the height is treated the same way.
        if (box.width() < s.window.width() - 42) // the box keeps an even width
            EXPECT_EQ(content->frame().width(), c.content.width());
        if (box.height() < s.window.height() - 42)
            EXPECT_EQ(content->frame().height(), c.content.height());
        for (int button = 0; button < 2; ++button) {
            const QRect shown(alert->buttonAtIndex(button)->mapTo(&s.window, QPoint()), alert->buttonAtIndex(button)->size());
            EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(shown)) << button; // half points round either way
        }
        // Closed without animation, and the window turned back if need be, so the next case starts
        // upright with no alert left over.
        alert->dismissWithClickedButtonIndex(0, false);
        if (c.turned)
            ASSERT_TRUE(s.window.rotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    }
}

// A text asked for at the width of a wider window (the disclaimer made in landscape, then
// turned): in a narrower box it wraps into more lines, and the alert gives it their height while
// the window has room, so it shows whole without scrolling.
TEST(UIAlertView, ATextGivenLessWidthThanItAskedTakesTheHeightItsLinesNeed)
{
    Shell s;
    auto *text = new UITextView(QRectF(0, 0, 500, 10));
    text->setFont(UIFont::systemFontOfSize(13));
    text->setText(QString("A programme guide of every channel for the whole week ahead. ").repeated(4));
    // The height is measured for a width of 500, so it falls short once the alert makes the text
    // narrower and its lines wrap.
    text->setFrame(QRectF(0, 0, 500, text->sizeThatFits(QSizeF(500, 0)).height()));
    auto *alert = new UIAlertView("Disclaimer", QString());
    alert->setContentView(text);
    alert->addButton("Refuse", [] {});
    alert->addButton("Accept", [] {});
    alert->show();
    // Had the text kept its 500 points, the checks below would prove nothing, so the test stops
    // here in that case. The next line measures again at the width it really got.
    ASSERT_LT(text->frame().width(), 500);
    EXPECT_GE(text->frame().height(), text->sizeThatFits(QSizeF(text->frame().width(), 0)).height());
    EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::textFits(&s.window)));
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST(UIPopoverController, HangsBelowTheRectAndATapOutsideDismisses)
{
    Device::setIdiom(Device::Idiom::Tablet);
    Shell s;
    auto root = s.make("root");
    s.window.setRootViewController(root);
    auto content = s.make("content");
    UIPopoverController popover(content);
    struct Delegate : UIPopoverControllerDelegate {
        int dismissed = 0;
        void popoverControllerDidDismissPopover(UIPopoverController *) override { ++dismissed; }
    } delegate;
    popover.setDelegate(&delegate);
    popover.setPopoverContentSize(QSizeF(320, 400));
    popover.presentPopoverFromRect(QRectF(100, 20, 40, 40), root->view(), UIPopoverController::ArrowUp, true);
    ASSERT_TRUE(popover.isPopoverVisible());
    // Centred under the rect, the pane would start at 120 - 160 = -40, so it is held 4 points from
    // the edge. Its top is 8 below the rect: 20 + 40 + 8 = 68.
    EXPECT_EQ(popover.paneFrame(), QRectF(0 + 4, 68, 320, 400));
    EXPECT_TRUE(content->isAppeared());
    // The pane covers x 4 to 324 and y 68 to 468, so this point is well outside it.
    UIDriver::tap(&s.window, QPointF(900, 700));
    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(delegate.dismissed, 1);
    popover.presentPopoverFromRect(QRectF(600, 20, 40, 40), root->view(), UIPopoverController::ArrowUp, false);
    popover.dismissPopoverAnimated(false);
    EXPECT_EQ(delegate.dismissed, 1); // dismissing in code tells nobody
    Device::setIdiom(Device::Idiom::Phone);
}

TEST(UISplitViewController, PortraitHidesTheMasterBehindABarButtonItem)
{
    Device::setIdiom(Device::Idiom::Tablet);
    Shell s;
    auto master = s.make("master");
    auto detail = s.make("detail");
    struct Delegate : UISplitViewControllerDelegate {
        QStringList calls;
        // Writes "hide?" if the item or the popover is missing, so comparing the calls also proves
        // that both were handed over.
        void willHideViewController(UISplitViewController *, UIViewController *, const std::shared_ptr<UIBarButtonItem> &item,
                                    UIPopoverController *popover) override { calls << (item && popover ? "hide" : "hide?"); }
        void willShowViewController(UISplitViewController *, UIViewController *, const std::shared_ptr<UIBarButtonItem> &) override { calls << "show"; }
    } delegate;
    auto split = std::make_shared<UISplitViewController_Custom>();
    split->setDelegate(&delegate);
    split->setViewControllers(std::make_shared<UINavigationController>(master), detail);
    s.window.setRootViewController(split);
    EXPECT_TRUE(split->isMasterShown());
    // The detail takes the rest of the window's width: 1024 - 321 = 703.
    EXPECT_EQ(detail->view()->frame(), QRectF(321, 0, 703, 768));
    ASSERT_TRUE(s.window.rotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    // The "show" comes from the landscape start, the "hide" from the turn to portrait.
    EXPECT_EQ(delegate.calls, (QStringList{"show", "hide"}));
    EXPECT_FALSE(split->isMasterShown());
    EXPECT_EQ(detail->view()->frame(), QRectF(0, 0, 768, 1024));
    // In portrait the button item opens the popover for the hidden master. Turning back to
    // landscape must close it, as the master then has its own place again.
    split->barButtonItem()->trigger();
    EXPECT_TRUE(split->popoverController()->isPopoverVisible());
    ASSERT_TRUE(s.window.rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(split->popoverController()->isPopoverVisible());
    EXPECT_EQ(delegate.calls.last(), "show");
    Device::setIdiom(Device::Idiom::Phone);
}

TEST(UIDrawerController, TogglesReplacesTheCenterAndClosesOnATap)
{
    VirtualTimeScope time;
    Shell s;
    auto menu = s.make("menu");
    auto first = s.make("first");
    auto drawer = std::make_shared<UIDrawerController_Custom>(std::make_shared<MenuNavigationController>(first), menu);
    drawer->setMaximumLeftDrawerWidth(240);
    drawer->setOpenDrawerGestureModeMask(UIDrawerController::OpenAll);
    drawer->setCloseDrawerGestureModeMask(UIDrawerController::CloseAll);
    std::vector<double> visual;
    // The number passed is how far the drawer is open, with 1.0 for fully open. The block refers
    // to the local vector, which has to exist whenever the drawer calls it.
    drawer->setDrawerVisualStateBlock([&](UIDrawerController *, UIDrawerController::Side, double p) { visual.push_back(p); });
    s.window.setRootViewController(drawer);
    s.journal.clear();

    drawer->toggleDrawerSide(UIDrawerController::Side::Left, true);
    // Side, position and visual state are final as soon as the animated call returns; the center
    // starts at 240, the width set above. The journal is compared after the animation time.
    EXPECT_EQ(drawer->openSide(), UIDrawerController::Side::Left);
    EXPECT_EQ(drawer->centerContainerView()->frame().left(), 240);
    EXPECT_EQ(visual.back(), 1.0);
    MainQueue::advance(UIDrawerController::kAnimationDuration);
    EXPECT_EQ(s.journal, (QStringList{"menu.willAppear", "menu.didAppear"}));
    // A descendant reaches its drawer.
    EXPECT_EQ(first->ancestorOfType<UIDrawerController>(), drawer.get());

    auto second = s.make("second");
    auto secondNav = std::make_shared<MenuNavigationController>(second);
    s.journal.clear();
    // One call swaps the center and closes the drawer. Three screens change here, so the entries
    // are looked up one by one and their order is left open.
    drawer->setCenterViewController(secondNav, true);
    EXPECT_EQ(drawer->centerViewController(), secondNav.get());
    EXPECT_EQ(drawer->openSide(), UIDrawerController::Side::None);
    EXPECT_EQ(second->view()->frame(), s.window.bounds());
    MainQueue::advance(1);
    EXPECT_TRUE(s.journal.contains("first.didDisappear"));
    EXPECT_TRUE(s.journal.contains("second.didAppear"));
    EXPECT_TRUE(s.journal.contains("menu.didDisappear"));

    drawer->openDrawerSide(UIDrawerController::Side::Left, false);
    // The point is relative to the center container, which stands 240 points to the right while
    // the drawer is open; a tap on what still shows of it closes the drawer.
    UIDriver::tap(drawer->centerContainerView(), QPointF(60, 300));
    EXPECT_EQ(drawer->openSide(), UIDrawerController::Side::None);
    // Dragging the center to the right opens the pane again.
    UIDriver::drag(drawer->centerContainerView(), QPointF(20, 300), QPointF(220, 300));
    // The drag covers 220 - 20 = 200 of the drawer's 240 points, and on release the drawer settles
    // open.
    EXPECT_EQ(drawer->openSide(), UIDrawerController::Side::Left);
}
