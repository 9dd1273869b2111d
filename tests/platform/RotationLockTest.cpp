/*
 * Checks that one unwilling screen in a controller tree is enough to stop the window from turning.
 * Screens with a fixed answer are hung under plain, navigation and drawer controllers, and
 * RotationLockPolicy walks the children level by level until one refuses. The second test follows
 * that answer upwards from a pushed screen through the navigation controller and the drawer to the
 * window. The last one checks that the navigation controller takes its status bar style from the
 * drawer holding it.
 */
#include "MenuNavigationController.h"
#include "NotificationCenter.h"
#include "TestSupport.h"
#include "UIApplication.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

namespace {

// A screen that answers a fixed rotation wish and counts how often it was asked.
class Screen : public UIViewController
{
public:
    // The counter is borrowed, so it must outlive the screen; null means that nobody counts.
    explicit Screen(bool rotates, int *asked = nullptr) : m_rotates(rotates), m_asked(asked) {}
    bool shouldAutorotate() override
    {
        if (m_asked)
            ++*m_asked;
        return m_rotates;
    }
    void setRotates(bool rotates) { m_rotates = rotates; }

private:
    bool m_rotates;
    int *m_asked;
};

} // namespace

TEST(RotationLock, FirstNoWinsGenerationByGeneration)
{
    auto root = std::make_shared<UIViewController>();
    EXPECT_TRUE(RotationLockPolicy::getRotate(root.get())); // no children

    int laterSibling = 0, deeper = 0, refusing = 0;
    auto a = std::make_shared<Screen>(true);
    auto no = std::make_shared<Screen>(false, &refusing);
    auto after = std::make_shared<Screen>(true, &laterSibling);
    root->addChildViewController(a);
    root->addChildViewController(no);
    root->addChildViewController(after);
    // This child would agree too. It is here to show whether the walk goes down before its first
    // level is finished.
    a->addChildViewController(std::make_shared<Screen>(true, &deeper));
    EXPECT_FALSE(RotationLockPolicy::getRotate(root.get()));
    // The first level is a, no, after. The walk asks a, gets the refusal from no and ends there,
    // so the counts are 1 for no and 0 for both its later sibling and the child of a.
    EXPECT_EQ(refusing, 1);
    EXPECT_EQ(laterSibling, 0);
    EXPECT_EQ(deeper, 0);

    // A refusal two generations down is found once the first generation agrees.
    no->setRotates(true);
    auto grandchild = std::make_shared<Screen>(false);
    after->addChildViewController(grandchild);
    EXPECT_FALSE(RotationLockPolicy::getRotate(root.get()));
    // A presented screen is not part of the walk.
    grandchild->removeFromParentViewController();
    EXPECT_TRUE(RotationLockPolicy::getRotate(root.get()));
}

TEST(RotationLock, DrawerRefusesWhileADeepScreenSaysNoAndTheWindowKeepsItsShape)
{
    VirtualTimeScope time;
    UIWindow window;
    window.makeKeyAndVisible();
    auto list = std::make_shared<Screen>(true);
    auto nav = std::make_shared<MenuNavigationController>(list);
    auto drawer = std::make_shared<UIDrawerController_Custom>(nav, std::make_shared<Screen>(true));
    window.setRootViewController(drawer);
    EXPECT_FALSE(drawer->blLockSetting()); // starts NO
    // The call both answers and stores its answer: blLockSetting is false just before it and true
    // just after.
    EXPECT_TRUE(drawer->shouldAutorotate());
    EXPECT_TRUE(drawer->blLockSetting());

    auto player = std::make_shared<Screen>(false);
    nav->pushViewController(player, false);
    EXPECT_FALSE(nav->shouldAutorotate());
    EXPECT_FALSE(nav->blLockSetting());
    EXPECT_FALSE(window.rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeRight));
    // The drawer was not asked directly since it last agreed, so the flag can have changed only
    // through the window's rotation attempt.
    EXPECT_FALSE(drawer->blLockSetting());
    EXPECT_EQ(window.size(), QSize(375, 667));

    nav->popViewController(false);
    // Observing starts after the refused turn, so the two names counted below belong to the
    // accepted one.
    QStringList posted;
    NotificationCenter::defaultCenter().addObserver(&posted, UIApplicationNotification::WillChangeStatusBarOrientation,
                                                    [&](const Notification &n) { posted << n.name; });
    NotificationCenter::defaultCenter().addObserver(&posted, UIApplicationNotification::DidChangeStatusBarOrientation,
                                                    [&](const Notification &n) { posted << n.name; });
    ASSERT_TRUE(window.rotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeRight));
    // The handlers hold posted by reference and are registered under its address, so they must go
    // before it does.
    NotificationCenter::defaultCenter().removeObserver(&posted);
    EXPECT_EQ(posted.size(), 2);
    EXPECT_TRUE(drawer->blLockSetting());
    EXPECT_EQ(window.size(), QSize(667, 375));
    EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientation::LandscapeRight);
    // Frames follow through the autoresizing masks.
    EXPECT_EQ(list->view()->frame(), QRectF(0, 0, 667, 375));
    EXPECT_EQ(nav->navigationBar()->frame().width(), 667);
    // 30 is 2 + 4 + 8 + 16, the bits of all four orientations in UIKit's mask.
    EXPECT_EQ(drawer->supportedInterfaceOrientations(), 30u);
}

TEST(RotationLock, MenuNavigationStatusBarStyleFollowsTheDrawer)
{
    auto nav = std::make_shared<MenuNavigationController>(std::make_shared<Screen>(true));
    EXPECT_EQ(nav->preferredStatusBarStyle(), UIStatusBarStyle::Default);
    auto drawer = std::make_shared<UIDrawerController_Custom>(nav, nullptr);
    drawer->setShowsStatusBarBackgroundView(true);
    EXPECT_EQ(nav->preferredStatusBarStyle(), UIStatusBarStyle::LightContent);
}
