/*
 * Stacks three channel lists in the same place as child controllers and shows the one chosen in a
 * segmented control. The constructor creates all three, and a change of segment only hides and
 * shows their views, so a list lives on while out of sight. The detail page arrives later through
 * a setter, and each appearance passes it on to the lists. An appearance can also select the
 * configured segment, through the same handler that serves a tap.
 */
#include "MasterViewController.h"

#include "Bundle.h"
#include "ConfigAgent.h"
#include "DetailViewPage.h"
#include "LiveViewController.h"
#include "StoredChannelsPage.h"
#include "UINavigationBar.h"

MasterViewController::MasterViewController(const QRectF &frame)
    : CoreViewController(frame)
{
    view()->setBackgroundColor(Qt::white);

    // The order has to match Segment, because the handler compares the selected index with its
    // values: 0 for online, 1 for favourites, 2 for history.
    const QStringList titles{Bundle::localizedString(QStringLiteral("ONLINE_SEGMENTNAME")),
                             Bundle::localizedString(QStringLiteral("FAVORITE_SEGMENTNAME")),
                             Bundle::localizedString(QStringLiteral("HISTORY_SEGMENTNAME"))};
    m_costomSegmentControl = new UISegmentedControl(titles, QRectF(0, 0, 260, 35));
    m_costomSegmentControl->setTintColor(Qt::white);
    m_costomSegmentControl->setTitleTextAttributes(Qt::black, UIFont::fontWithName(QStringLiteral("Helvetica"), 14),
                                                   UIControlStateSelected);
    m_costomSegmentControl->addTarget(
        [this](UIControl *control) { onSegmentedControlChanged(static_cast<UISegmentedControl *>(control)); },
        UIControlEventValueChanged);
    navigationItem().setTitleView(m_costomSegmentControl);

    // The lists start kTopOffset below the top and lose that much height: a frame 768 high leaves
    // 704.
    const double height = view()->frame().height() - kTopOffset;
    m_recentChPageController = std::make_shared<RecentChPageController>(QRectF(0, kTopOffset, 320, height));
    addChildViewController(m_recentChPageController);
    view()->addSubview(m_recentChPageController->view());

    m_favChPageController = std::make_shared<FavChPageController>(QRectF(0, kTopOffset, 320, height));
    // Still null at this point, since the setter can run only once the object exists;
    // viewWillAppear hands over the real page.
    m_favChPageController->setDetailViewController(m_detailViewController);
    addChildViewController(m_favChPageController);
    view()->addSubview(m_favChPageController->view());

    m_liveViewController = LiveViewController::initWithFrame(QRectF(0, kTopOffset, 325, height));
    m_liveViewController->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_liveViewController->view()->setBackgroundColor(Qt::white);
    m_liveViewController->setDetailViewController(m_detailViewController);
    addChildViewController(m_liveViewController);
    // Added last, so this list covers the other two until the handler first hides any of them.
    view()->addSubview(m_liveViewController->view());

    setPreferredContentSize(QSizeF(320, 748));
}

MasterViewController::~MasterViewController() = default;

void MasterViewController::viewWillAppear(bool animated)
{
    CoreViewController::viewWillAppear(animated);
    m_liveViewController->setDetailViewController(m_detailViewController);
    m_favChPageController->setDetailViewController(m_detailViewController);
    m_recentChPageController->setDetailViewController(m_detailViewController);
    const int segIndex = ConfigAgent::getInstance().segIndex;
    if (!m_appliedSegIndex && segIndex != m_costomSegmentControl->selectedSegmentIndex()) {
        m_appliedSegIndex = true;
        m_costomSegmentControl->setSelectedSegmentIndex(segIndex);
        // Called directly, so the lists follow the new index without relying on the control to
        // report a change made from code. A configured value outside 0 to 2 would leave them as
        // they are.
        onSegmentedControlChanged(m_costomSegmentControl);
    }
    updateLayout(getUIInterfaceOrientation());
}

void MasterViewController::onSegmentedControlChanged(UISegmentedControl *control)
{
    const int selected = control->selectedSegmentIndex();
    if (selected < Online || selected > History)
        return; // no segment chosen: every list stays as it is
    // One list is left visible: with 1 selected, the favourites show and the other two are hidden.
    m_liveViewController->view()->setHidden(selected != Online);
    m_favChPageController->view()->setHidden(selected != Favorite);
    m_recentChPageController->view()->setHidden(selected != History);
}
