#include "AppDelegate_main.h"

#include "DetailViewPage.h"
#include "IPAddressInfoHelper.h"
#include "MasterViewController.h"
#include "MenuNavigationController.h"
#include "PassSettingViewController.h"
#include "PopAboutController.h"
#include "UIApplication.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIWindow.h"

bool AppDelegate_main::didFinishLaunching()
{
    startServices();
    // The cache is loaded by now, so this lookup asks the cached services.
    IPAddressInfoHelper::create()->getIpAddressWithBlock([](const auto &, const auto &) {});
    attachWebServer();
    m_window = std::make_unique<UIWindow>();
    m_window->keepScreensWhole();
    applyNavigationBarAppearance();
    // The split view chooses its panes by the key window's orientation, so the window is the
    // key window before the split view is built.
    m_window->makeKeyAndVisible();
    buildSplitView();
    finishLaunch();
    registerForNotifications();
    return true;
}

void AppDelegate_main::buildSplitView()
{
    DetailViewPage::setAboutPopoverFactory(&AppDelegate_main::aboutPopoverContent);
    m_splitViewController = std::make_shared<UISplitViewController_Custom>();
    const UIScreen &screen = UIScreen::mainScreen();
    m_detailViewController = DetailViewPage::initWithFrame(screen.applicationFrame());
    m_rootViewController = std::make_shared<MasterViewController>(QRectF(0, 0, 320, screen.bounds().height()));
    const auto navigation = std::make_shared<UINavigationController>(m_rootViewController);
    // The master's bar wears the detail page's red, on which the white segments read.
    navigation->navigationBar()->setBarTintColor(UIColorRGB(178, 0, 16));
    m_splitViewController->setDelegate(m_detailViewController.get());
    m_rootViewController->setDetailViewController(m_detailViewController);
    m_splitViewController->setViewControllers(navigation, m_detailViewController);
    m_window->setRootViewController(m_splitViewController);
}

UIViewController *AppDelegate_main::detailViewController() const
{
    return m_detailViewController.get();
}

UIViewController::Ptr AppDelegate_main::aboutPopoverContent(bool reviewMode)
{
    if (reviewMode)
        return PopAboutController::initWithFrame(QRectF(0, 0, 320, 290));
    auto settings = PassSettingViewController::initWithFrame(QRectF(0, 0, 250, 350));
    auto navigation = std::make_shared<UINavigationController>(settings);
    navigation->setPreferredContentSize(settings->preferredContentSize());
    return navigation;
}
