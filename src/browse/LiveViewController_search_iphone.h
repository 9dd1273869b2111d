#pragma once

#include "ChannelListScreen_iphone.h"
#include "UISearchBar.h"

// The phone's search screen: the all-channels list filtered by name as the user types, with
// the same play flow. It downloads nothing itself and follows the list that the all-channels
// screen stores. Main thread only.
class LiveViewController_search_iphone : public ChannelListScreen_iphone, public UISearchBarDelegate
{
public:
    using Ptr = std::shared_ptr<LiveViewController_search_iphone>;
    static Ptr initWithFrame(const QRectF &frame);

    // Filters by the text as typed; the index titles stay those of the whole list.
    void updateSearchString(const QString &text);
    // A new channel list was stored: everything is listed again (the bar keeps its text).
    void UpdateChannle();
    // The table keeps the frame it was made with; its rows start below the bar.
    void updateLayout(UIInterfaceOrientation) override;

    UISearchBar *searchBar() const { return m_searchBar; }
    QString searchString() const { return m_searchString; }

    // UISearchBarDelegate
    void searchBarTextDidChange(UISearchBar *bar, const QString &text) override;
    void searchBarSearchButtonClicked(UISearchBar *bar) override;
    void searchBarCancelButtonClicked(UISearchBar *bar) override;

    // PlayRequestFlowHost: asks a location helper of its own, which reads the same stored
    // location as the shared one.
    bool isGeoBlocked(const QString &geo) override;

private:
    explicit LiveViewController_search_iphone(const QRectF &frame);

    QPointer<UISearchBar> m_searchBar;
    QString m_searchString;
};
