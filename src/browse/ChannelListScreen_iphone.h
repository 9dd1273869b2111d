#pragma once

#include "ChannelSectionsTable.h"
#include "CoreViewController.h"
#include "PlayRequestFlow.h"
#include "UITableView.h"

#include <QPointer>

#include <memory>

#include "UIButton.h"

// What the phone's all-channels and search screens share: the grouped channel table with its
// section index and the deletion of the user's channels, the "add a channel" tip, the drawer
// button, and the play flow that a row tap starts. Made once and kept for the run; its
// observers live as long as it does. Main thread only.
class ChannelListScreen_iphone : public CoreViewController,
                                 public ChannelSectionsTable,
                                 public PlayRequestFlowHost
{
public:
    ~ChannelListScreen_iphone() override;

    // Rebuilds the groups shown; the screens filter by name only while searching.
    void filterDatasWithInput(const QString &text);
    // A channel was added or the groups changed: everything is listed again.
    void addCostumerChannelOK();
    void leftDrawerButtonPress();
    // Opens the add-channel page as the drawer's centre.
    void addLiveVideoURL();
    // Places the table for the orientation.
    virtual void updateLayout(UIInterfaceOrientation orientation) = 0;

    UITableView *mainTableView() const { return m_mainTableView; }
    UIButton *tipLable() const { return m_tipLable; }
    PlayRequestFlow &flow() const { return *m_flow; }
    QString cacheChannelListPath() const { return m_cacheChannelListPath; }

    // The table.
    void didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;

    // Rotation.
    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

    // PlayRequestFlowHost
    UIViewController &flowController() override { return *this; }

protected:
    // `tableFrame` is the table's first frame; `titleKey` the localized title.
    ChannelListScreen_iphone(const QRectF &frame, const QString &titleKey, const QRectF &tableFrame);
    // Reloads the table after the groups changed.
    void reloadList();
    // The groups changed: the all-channels screen shows or hides its "add a channel" tip.
    virtual void listChanged() {}
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void showNoChannelTip(bool show);
    // The cached channel list, when there is one, and the groups shown from it.
    void loadCachedChannelList();
    void observe(const QString &name, std::function<void()> handler);
    ChannelRowCell *makeCell(const QString &reuseIdentifier) const override;
    void userChannelDeleted() override { reloadList(); }

    QPointer<UITableView> m_mainTableView;
    QPointer<UIButton> m_tipLable;
    std::shared_ptr<PlayRequestFlow> m_flow;
    QString m_cacheChannelListPath;
};
