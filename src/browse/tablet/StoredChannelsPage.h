#pragma once

#include "CoreViewController.h"
#include "UISearchBar.h"
#include "UITableView.h"

#include <QPointer>
#include <QVariantList>

#include <memory>

class ChannelStore;
class ChannelRowCell;
class DetailViewPage;

// The table of one of the user's channel stores on the tablet (favourites or recents), with a
// search field: a row tap shows the channel in the detail page and asks for it to play; every row
// can be deleted. Made by its page and kept for the run. Main thread only.
class StoredChannelsTable : public UIViewController,
                            public UITableViewDataSource,
                            public UITableViewDelegate,
                            public UISearchBarDelegate
{
public:
    ~StoredChannelsTable() override;

    void setDetailViewController(const std::shared_ptr<DetailViewPage> &page) { m_detailViewController = page; }
    // The store's list as the page last loaded it.
    void fillDataSource(const QVariantList &list);
    void updateSearchString(const QString &text);
    void filterDatasWithInput(const QString &text);

    UISearchBar *searchBar() const { return m_searchBar; }
    UITableView *mainView() const { return m_mainView; }
    const QVariantList &dataSource() const { return m_dataSource; }
    const QVariantList &filterDataSource() const { return m_filterDataSource; }
    QString searchString() const { return m_searchString; }

    // UISearchBarDelegate
    void searchBarTextDidChange(UISearchBar *bar, const QString &text) override;
    void searchBarCancelButtonClicked(UISearchBar *bar) override;

    // The table.
    int numberOfRowsInSection(UITableView *, int) override { return int(m_filterDataSource.size()); }
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 55; }
    bool canEditRowAtIndexPath(UITableView *, const NSIndexPath &) override { return true; }
    void commitEditingStyle(UITableView *tableView, UITableViewCellEditingStyle style, const NSIndexPath &indexPath) override;
    void didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;

    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }

protected:
    StoredChannelsTable(const QRectF &frame, ChannelStore &store);
    virtual ChannelRowCell *makeCell(const QString &reuseIdentifier) const = 0;
    // What a tap does in guide mode, where nothing plays.
    virtual void guideModeTap(const QVariantMap &channel) = 0;

private:
    ChannelStore &m_store;
    QPointer<UISearchBar> m_searchBar;
    QPointer<UITableView> m_mainView;
    QVariantList m_dataSource;
    QVariantList m_filterDataSource;
    QString m_searchString;
    std::shared_ptr<DetailViewPage> m_detailViewController;
};

class FavChTableController : public StoredChannelsTable
{
public:
    explicit FavChTableController(const QRectF &frame);

protected:
    ChannelRowCell *makeCell(const QString &reuseIdentifier) const override;
    // The channel becomes the newest recent one.
    void guideModeTap(const QVariantMap &channel) override;
};

class RecentChTableController : public StoredChannelsTable
{
public:
    explicit RecentChTableController(const QRectF &frame);
    UITableView *getTableview() const { return mainView(); }

protected:
    ChannelRowCell *makeCell(const QString &reuseIdentifier) const override;
    void guideModeTap(const QVariantMap &) override {}
};

// A pane of the tablet's master side around one store's table: it loads the store when it is
// made (the master pane keeps hidden panes out of the appearance calls, so a pane first shown by
// its segment would otherwise stay empty) and again whenever the store announces a change.
// Main thread only.
class StoredChannelsPage : public CoreViewController
{
public:
    ~StoredChannelsPage() override;

    void setDetailViewController(const std::shared_ptr<DetailViewPage> &page);
    DetailViewPage *detailViewController() const { return m_detailViewController.get(); }
    void loadCacheData();

    StoredChannelsTable *tableController() const { return m_tableController.get(); }
    const QVariantList &dataSource() const { return m_dataSource; }

    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }

protected:
    StoredChannelsPage(const QRectF &frame, ChannelStore &store, std::shared_ptr<StoredChannelsTable> table,
                       const QString &reloadNotification);

private:
    ChannelStore &m_store;
    std::shared_ptr<StoredChannelsTable> m_tableController;
    QVariantList m_dataSource;
    std::shared_ptr<DetailViewPage> m_detailViewController;
};

class FavChPageController : public StoredChannelsPage
{
public:
    explicit FavChPageController(const QRectF &frame);
    void onAddFavoriteSuccess() { loadCacheData(); }
};

class RecentChPageController : public StoredChannelsPage
{
public:
    explicit RecentChPageController(const QRectF &frame);
    void onAddRecentSuccess() { loadCacheData(); }
};
