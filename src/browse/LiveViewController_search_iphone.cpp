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

void LiveViewController_search_iphone::viewWillAppear(bool animated)
{
    // The table keeps its whole-screen frame under the translucent bar; its rows start below
    // the bar, as the system insets the first scroll view of a screen in a navigation stack.
    if (UINavigationController *navigation = navigationController()) {
        const double barBottom = navigation->navigationBar()->frame().bottom();
        if (m_mainTableView->contentInset().top != barBottom) {
            m_mainTableView->setContentInset({barBottom, 0, 0, 0});
            m_mainTableView->setContentOffset(QPointF(0, -barBottom));
        }
    }
    ChannelListScreen_iphone::viewWillAppear(animated);
}

void LiveViewController_search_iphone::updateSearchString(const QString &text)
{
    m_searchString = text.isNull() ? QStringLiteral("") : text;
    filterDatasWithInput(text);
    reloadList();
    m_mainTableView->setAllowsSelection(true);
    m_mainTableView->setScrollEnabled(true);
}

void LiveViewController_search_iphone::UpdateChannle()
{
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
