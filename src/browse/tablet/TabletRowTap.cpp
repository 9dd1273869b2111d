/*
 * Passes the steps of a row tap on to the detail page, PlayRequestFlow and the notification center
 * and keeps no state of its own; showing a channel needs the page pointer, while a play request
 * travels as a notification and needs none.
 */
#include "TabletRowTap.h"

#include "DetailViewPage.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "PlayRequestFlow.h"

namespace TabletRowTap {

void show(DetailViewPage *page, const QVariantMap &channel)
{
    if (page)
        page->fillShowItemDataSource(channel);
    else
        Log::line(QStringLiteral("no detail page yet to show the channel"));
}

bool inGuideMode()
{
    return PlayRequestFlow::inGuideMode();
}

bool refusedOnCellular()
{
    return PlayRequestFlow::refusesCellularConnection();
}

void requestPlay(const QVariantMap &channel)
{
    // The detail page's createAndPlayVideoViewforLive does no more than this post.
    NotificationCenter::defaultCenter().post(QStringLiteral("onPlayVideo"), channel);
}

void postAddRecentSuccess()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("AddRecentSuccess"));
}

} // namespace TabletRowTap
