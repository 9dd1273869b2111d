/*
 * Narrows the stored channel list by the text of a search bar that sits in the navigation title.
 * Typing and the search button both go through updateSearchString, while cancelling and the
 * "UpdateChannle" notification filter with a null string, which lists everything again. Each path
 * filters before it reloads, because the table shows what the last filter left.
 */
#include "LiveViewController_search_iphone.h"

#include "IPAddressInfoHelper.h"
#include "NotificationCenter.h"
#include "UINavigationController.h"

#include <QFileInfo>

LiveViewController_search_iphone::Ptr LiveViewController_search_iphone::initWithFrame(const QRectF &frame)
{
    return Ptr(new LiveViewController_search_iphone(frame));
}

LiveViewController_search_iphone::LiveViewController_search_iphone(const QRectF &frame)
    : ChannelListScreen_iphone(frame, QStringLiteral("SEARCH_CHANNEL"), QRectF(QPointF(0, 0), frame.size()))
    , m_searchBar(new UISearchBar(QRectF(0, 0, frame.width(), 44)))
{
    m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_searchBar->setShowsCancelButton(true);
    m_searchBar->setDelegate(this);
    navigationItem().setTitleView(m_searchBar);
    observe(QStringLiteral("UpdateChannle"), [this] { UpdateChannle(); });
}

void LiveViewController_search_iphone::updateLayout(UIInterfaceOrientation)
{
    // The table keeps its whole-screen frame under the translucent bar, which is lower in
    // landscape: the rows follow the bar.
    if (UINavigationController *navigation = navigationController())
        navigation->insetBelowBar(m_mainTableView);
}

void LiveViewController_search_iphone::updateSearchString(const QString &text)
{
    // Compared before the member is overwritten, or no text would ever count as new. Qt treats a
    // null and an empty string as equal, so going from "" to null does not scroll the list.
    const bool searchChanged = text != m_searchString;
    m_searchString = text.isNull() ? QStringLiteral("") : text;
    filterDatasWithInput(text);
    reloadList();
    if (searchChanged) // the results show from their first, wherever the list was
        m_mainTableView->scrollToTop();
    m_mainTableView->setAllowsSelection(true);
    m_mainTableView->setScrollEnabled(true);
}

void LiveViewController_search_iphone::UpdateChannle()
{
    // Without a stored list there is nothing newer to show, so the rows already listed stay as
    // they are.
    if (!QFileInfo::exists(m_cacheChannelListPath))
        return;
    filterDatasWithInput(QString());
    reloadList();
}

void LiveViewController_search_iphone::searchBarTextDidChange(UISearchBar *bar, const QString &)
{
    updateSearchString(bar->text());
}

void LiveViewController_search_iphone::searchBarSearchButtonClicked(UISearchBar *bar)
{
    updateSearchString(bar->text());
}

void LiveViewController_search_iphone::searchBarCancelButtonClicked(UISearchBar *bar)
{
    bar->resignFirstResponder();
    bar->setText(QString());
    filterDatasWithInput(QString());
    reloadList();
}

bool LiveViewController_search_iphone::isGeoBlocked(const QString &geo)
{
    return IPAddressInfoHelper::create()->checkGeoBlock(geo);
}
