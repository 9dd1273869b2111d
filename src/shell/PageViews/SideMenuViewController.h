#pragma once

#include "UITableView.h"
#include "UIViewController.h"

#include <QPointer>

#include "UILabel.h"
#include "UINavigationBar.h"

// The phone's side menu: the screens it puts into the drawer's centre, made once and kept for
// the run, and the table of rows that choose them. Two sections, "MENU" and
// "SETTING_SEGMENTNAME"; their row counts follow review mode and "Appstate" whenever the table
// asks. Every choice wraps the screen in a new navigation controller and closes the drawer.
// Main thread only.
class SideMenuViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate
{
public:
    // What a menu row does.
    enum class Row { AllChannels, Favorites, Recents, Search, LocalVideos, Comment, Feedback, WifiTransfer, Disclaimer, MoreApp };
    static Row rowAt(const NSIndexPath &indexPath);
    static QString titleKey(Row row);

    SideMenuViewController();
    ~SideMenuViewController() override;

    // The all-channels screen that the application keeps; the menu returns to it.
    void setLiveViewController(const Ptr &screen) { m_liveViewController = screen; }

    UITableView *tableView() const { return m_tableView; }
    UIToolbar *toolbar() const { return m_toolbar; }
    UILabel *titleView() const { return m_titleView; }
    // The screen a row shows, none for the action rows.
    Ptr screenFor(Row row) const;

    // The table.
    int numberOfSectionsInTableView(UITableView *) override { return 2; }
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 40; }
    double heightForHeaderInSection(UITableView *, int) override;
    double heightForFooterInSection(UITableView *, int) override { return 0.1; }
    UIView *viewForHeaderInSection(UITableView *tableView, int section) override;
    void didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;

    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

protected:
    void viewDidLoad() override;
    // The toolbar height for an orientation.
    static double toolbarHeight(UIInterfaceOrientation orientation);
    // A stored channel list may have ended (or begun) review mode: the rows follow it.
    virtual void reviewModeMayHaveChanged();

private:
    void showInCenter(const Ptr &screen);
    void layoutFor(UIInterfaceOrientation orientation);

    Ptr m_favChPageController;
    Ptr m_recentChPageController;
    Ptr m_searchViewController;
    Ptr m_localMedieViewController;
    Ptr m_wifiSettingViewController;
    Ptr m_declareVC;
    std::weak_ptr<UIViewController> m_liveViewController;
    QPointer<UITableView> m_tableView;
    QPointer<UIToolbar> m_toolbar;
    QPointer<UILabel> m_titleView;
};
