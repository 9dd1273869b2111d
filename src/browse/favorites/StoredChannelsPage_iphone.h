#pragma once

#include "CoreViewController.h"
#include "PlayRequestFlow.h"
#include "StoredChannelsTable_iphone.h"

#include <QVariantList>

#include <memory>

// A phone page, a centre of the drawer, that shows one of the user's channel stores in its
// table screen and plays a channel the table asks for with a play flow of its own. The list is
// read from the store on the first appearance and again whenever the page's reload request is
// posted, shown or not. The page runs the flow's checks itself (the table has already applied
// the cellular rule), so the walk's list changes only for a channel that may play. Made once
// and kept for the run; its observers live as long as it does. Main thread only.
class StoredChannelsPage_iphone : public CoreViewController, public PlayRequestFlowHost
{
public:
    using Ptr = std::shared_ptr<StoredChannelsPage_iphone>;
    ~StoredChannelsPage_iphone() override;

    // Reads the store again and hands its list to the table.
    void loadCacheData();
    // The Edit button: the table's edit mode on or off, without animation.
    void editTable();
    void leftDrawerButtonPress();
    // The table's play request, with the tapped channel.
    void onHandlePlayVideoRequest(const QVariantMap &channel);

    StoredChannelsTable_iphone &tableController() const { return *m_tableController; }
    const QVariantList &dataSource() const { return m_dataSource; }
    bool isInit() const { return m_isInit; }
    PlayRequestFlow &flow() const { return *m_flow; }

    // PlayRequestFlowHost: asks a location helper of its own, which reads the same stored
    // location as the shared one.
    UIViewController &flowController() override { return *this; }
    bool isGeoBlocked(const QString &geo) override;

    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override;

protected:
    struct Kind
    {
        QString titleKey;
        QString playRequest;
        QString guideRequest;
        QString reloadRequest;
        // A channel played here moves to the top of the recents, and the recents page hears of
        // it; a guide opened here tells the recents page too.
        bool announcesToRecents = false;
    };
    StoredChannelsPage_iphone(const QRectF &frame, StoredChannelsTable_iphone::Ptr table, const Kind &kind);

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The bar is lower in landscape: the rows follow it.
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

private:
    void showEditButton(bool editing);
    void observe(const QString &name, std::function<void(const Notification &)> handler);
    // The rows start below the navigation bar that the table runs under.
    void insetTableBelowNavigationBar();
    void recordInRecents(const QVariantMap &channel);

    const Kind m_kind;
    StoredChannelsTable_iphone::Ptr m_tableController;
    QVariantList m_dataSource;
    bool m_isInit = false;
    std::shared_ptr<PlayRequestFlow> m_flow;
};

// The favourites: reloaded on "AddFavoriteSuccess", which a channel row's favourite toggle posts.
class FavChPageController_iphone : public StoredChannelsPage_iphone
{
public:
    static Ptr initWithFrame(const QRectF &frame);

private:
    explicit FavChPageController_iphone(const QRectF &frame);
};

// The recently played channels: reloaded on "AddRecentSuccess", which every screen that records
// a played channel posts.
class RecentChPageController_iphone : public StoredChannelsPage_iphone
{
public:
    static Ptr initWithFrame(const QRectF &frame);

private:
    explicit RecentChPageController_iphone(const QRectF &frame);
};
