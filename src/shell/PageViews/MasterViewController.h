#pragma once

#include "CoreViewController.h"
#include "UISegmentedControl.h"

#include <QPointer>

#include <memory>

class DetailViewPage;
class FavChPageController;
class LiveViewController;
class RecentChPageController;

// The tablet's master pane: the three lists (all channels, favourites, recents) on top of each
// other, one shown at a time, chosen with the segmented control in the navigation bar. It hands
// the detail page on to the lists at each appearance. Lives for the whole run. Main thread only.
class MasterViewController : public CoreViewController
{
public:
    enum Segment { Online = 0, Favorite = 1, History = 2 };
    static constexpr double kTopOffset = 64;

    explicit MasterViewController(const QRectF &frame);
    ~MasterViewController() override;

    // Kept until the next appearance, which hands it to the lists.
    void setDetailViewController(const std::shared_ptr<DetailViewPage> &page) { m_detailViewController = page; }
    DetailViewPage *detailViewController() const { return m_detailViewController.get(); }
    void onSegmentedControlChanged(UISegmentedControl *control);
    void updateLayout(UIInterfaceOrientation) {}

    UISegmentedControl *costomSegmentControl() const { return m_costomSegmentControl; }
    LiveViewController *liveViewController() const { return m_liveViewController.get(); }
    FavChPageController *favChPageController() const { return m_favChPageController.get(); }
    RecentChPageController *recentChPageController() const { return m_recentChPageController.get(); }

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) override { return true; }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double) override
    {
        updateLayout(orientation);
    }

protected:
    void viewWillAppear(bool animated) override;

private:
    QPointer<UISegmentedControl> m_costomSegmentControl;
    std::shared_ptr<LiveViewController> m_liveViewController;
    std::shared_ptr<FavChPageController> m_favChPageController;
    std::shared_ptr<RecentChPageController> m_recentChPageController;
    std::shared_ptr<DetailViewPage> m_detailViewController;
    // The configured first segment is applied at the first appearance only.
    bool m_appliedSegIndex = false;
};
