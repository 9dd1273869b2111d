#pragma once

#include "ChannelSectionsTable.h"
#include "CoreViewController.h"
#include "UILabel.h"
#include "UISearchBar.h"
#include "UITableView.h"

#include <QPointer>

#include <memory>

class DetailViewPage;
#include "PullToRefreshControl.h"
#include "UIButton.h"

// The tablet's list of all channels, the first pane of the master side: the channel groups with
// the user's own channels first, a search field, the section index and the timed channel-list
// refresh. A row tap hands the channel to the detail page, which checks and plays it; the list
// itself plays nothing. One list lives for the whole run. Main thread only.
class LiveViewController : public CoreViewController, public ChannelSectionsTable, public UISearchBarDelegate
{
public:
    using Ptr = std::shared_ptr<LiveViewController>;
    static Ptr initWithFrame(const QRectF &frame);
    ~LiveViewController() override;

    // The detail page may not be set yet: taps then only log.
    void setDetailViewController(const std::shared_ptr<DetailViewPage> &page) { m_detailViewController = page; }
    DetailViewPage *detailViewController() const { return m_detailViewController.get(); }

    void filterDatasWithInput(const QString &text);
    void choosefirstItem();
    void onGetChannelsList();
    void refreshChannelList();
    void addLiveVideoURL();
    void addCostumerChannelOK();
    void updateSearchString(const QString &text);

    UITableView *mainTableView() const { return m_mainTableView; }
    UISearchBar *searchBar() const { return m_searchBar; }
    UIButton *tipLable() const { return m_tipLable; }
    UILabel *listUnavailableTip() const { return m_listUnavailableTip; }
    PullToRefreshControl *refreshControl() const { return m_refreshControl; }
    QString searchString() const { return m_searchString; }
    bool isDownloadedConfig() const { return m_isDownloadedConfig; }

    // UISearchBarDelegate
    void searchBarTextDidChange(UISearchBar *bar, const QString &text) override;
    void searchBarSearchButtonClicked(UISearchBar *bar) override;
    void searchBarCancelButtonClicked(UISearchBar *bar) override;

    // The table.
    void didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;

    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }

protected:
    void viewWillAppear(bool animated) override;
    ChannelRowCell *makeCell(const QString &reuseIdentifier) const override;
    void userChannelDeleted() override;

private:
    explicit LiveViewController(const QRectF &frame);
    void reloadList();
    void stopRefreshing();

    QPointer<UITableView> m_mainTableView;
    QPointer<UISearchBar> m_searchBar;
    QPointer<UIButton> m_tipLable;
    QPointer<UILabel> m_listUnavailableTip;
    QPointer<PullToRefreshControl> m_refreshControl;
    QString m_searchString;
    QString m_cacheChannelListPath;
    bool m_isDownloadedConfig = false;
    std::shared_ptr<DetailViewPage> m_detailViewController;
};
