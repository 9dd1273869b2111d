#include "AppDelegate_main.h"

#include "DetailViewPage.h"
#include "MasterViewController.h"
#include "MenuNavigationController.h"
#include "UIApplication.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIWindow.h"

bool AppDelegate_main::didFinishLaunching()
{
    m_window = std::make_unique<UIWindow>();
    // The split view chooses its panes by the key window's orientation, so the window is the
    // key window before the split view is built; it is the window's whole content until the
    // rest of the launch exists.
    m_window->makeKeyAndVisible();
    auto splitView = std::make_shared<UISplitViewController_Custom>();
    const UIScreen &screen = UIScreen::mainScreen();
    const auto detail = DetailViewPage::initWithFrame(screen.applicationFrame());
    const auto master = std::make_shared<MasterViewController>(QRectF(0, 0, 320, screen.bounds().height()));
    const auto navigation = std::make_shared<UINavigationController>(master);
    // The master's bar wears the detail page's red, on which the white segments read.
    navigation->navigationBar()->setBarTintColor(UIColorRGB(178, 0, 16));
    splitView->setDelegate(detail.get());
    master->setDetailViewController(detail);
    splitView->setViewControllers(navigation, detail);
    m_window->setRootViewController(splitView);
    return true;
}
