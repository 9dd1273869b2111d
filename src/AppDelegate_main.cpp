#include "AppDelegate_main.h"

#include "DetailViewPage.h"
#include "MasterViewController.h"
#include "MenuNavigationController.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIWindow.h"

bool AppDelegate_main::didFinishLaunching()
{
    m_window = std::make_unique<UIWindow>();
    // The split view is the window's whole content until the rest of the launch exists.
    auto splitView = std::make_shared<UISplitViewController_Custom>();
    const UIScreen &screen = UIScreen::mainScreen();
    const auto detail = DetailViewPage::initWithFrame(screen.applicationFrame());
    const auto master = std::make_shared<MasterViewController>(QRectF(0, 0, 320, screen.bounds().height()));
    const auto navigation = std::make_shared<UINavigationController>(master);
    splitView->setDelegate(detail.get());
    master->setDetailViewController(detail);
    splitView->setViewControllers(navigation, detail);
    m_window->setRootViewController(splitView);
    m_window->makeKeyAndVisible();
    return true;
}
