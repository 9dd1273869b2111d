#include "TabletRowTap.h"

#include "Bundle.h"
#include "ConfigAgent.h"
#include "DetailViewPage.h"
#include "Log.h"
#include "NetworkReachabilityAgent.h"
#include "NotificationCenter.h"
#include "UIAlertView.h"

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
    return ConfigAgent::getInstance().Appstate == QLatin1String("0");
}

bool refusedOnCellular()
{
    if (ConfigAgent::getInstance().supportNotWifi || !NetworkReachabilityAgent::getInstance().isViaWWAN())
        return false;
    (new UIAlertView(QString(), Bundle::localizedString(QStringLiteral("NotSupport_cellular_network")), nullptr,
                     Bundle::localizedString(QStringLiteral("OK"))))
        ->show();
    return true;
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
