#pragma once

#include "CoreViewController.h"
#include "UITableView.h"

#include <QPointer>
#include <QVariantList>

#include <memory>

class ChannelRowCell;
class ChannelStore;

// The table screen of a phone page that lists one of the user's channel stores, newest first.
// A row is deleted by a swipe or in edit mode, from the store and from the table; a tap
// becomes the page's play request, posted with the row's channel, once the cellular rule lets
// it through. The kinds differ in their store, their cell and the request they post.
// Main thread only.
class StoredChannelsTable_iphone : public CoreViewController,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate
{
public:
    using Ptr = std::shared_ptr<StoredChannelsTable_iphone>;

    // The list to show, as the store holds it; every call replaces the last one.
    void fillDataSource(const QVariantList &channels);
    // Shows the channels whose name contains the text (all of them for none).
    void updateSearchString(const QString &text);
    void filterDatasWithInput(const QString &text);

    virtual ChannelStore &store() const = 0;
    UITableView *mainView() const { return m_mainView; }
    const QVariantList &dataSource() const { return m_dataSource; }
    const QVariantList &filterDataSource() const { return m_filterDataSource; }
    QString searchString() const { return m_searchString; }

    // The table.
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 55; }
    void didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;
    bool canEditRowAtIndexPath(UITableView *, const NSIndexPath &) override { return true; }
    void commitEditingStyle(UITableView *tableView, UITableViewCellEditingStyle style, const NSIndexPath &indexPath) override;

    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override;

protected:
    explicit StoredChannelsTable_iphone(const QRectF &frame);
    virtual ChannelRowCell *makeCell(const QString &reuseIdentifier) const = 0;
    // Posted with the tapped channel, for the page to play it.
    virtual QString playRequest() const = 0;

private:
    bool holdsRow(const NSIndexPath &indexPath) const;

    QPointer<UITableView> m_mainView;
    QVariantList m_dataSource;
    QVariantList m_filterDataSource;
    QString m_searchString;
};

// The favourites.
class FavChTableController_iphone : public StoredChannelsTable_iphone
{
public:
    static Ptr initWithFrame(const QRectF &frame);
    ChannelStore &store() const override;

protected:
    ChannelRowCell *makeCell(const QString &reuseIdentifier) const override;
    QString playRequest() const override { return QStringLiteral("playvideo_fav"); }

private:
    using StoredChannelsTable_iphone::StoredChannelsTable_iphone;
};

// The recently played channels.
class RecentChTableController_iphone : public StoredChannelsTable_iphone
{
public:
    static Ptr initWithFrame(const QRectF &frame);
    ChannelStore &store() const override;

protected:
    ChannelRowCell *makeCell(const QString &reuseIdentifier) const override;
    QString playRequest() const override { return QStringLiteral("playvideo_rec"); }

private:
    using StoredChannelsTable_iphone::StoredChannelsTable_iphone;
};
