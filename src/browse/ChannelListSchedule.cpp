/*
 * Measures the time since the recorded download and compares it, in whole hours or minutes, with
 * the caller's limit.
 */
#include "ChannelListSchedule.h"

#include "DateExtensions.h"
#include "MainQueue.h"
#include "UserDefaults.h"

#include <cmath>

namespace ChannelListSchedule {

double secondsSinceLastDownload(const QString &seed)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString recorded = defaults.stringForKey(kLastOpenTimeKey);
    if (recorded.isNull()) {
        defaults.setString(seed, kLastOpenTimeKey);
        return 0;
    }
    const QDateTime last = DateExtensions::dateWithString(recorded, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!last.isValid())
        return 0;
    return double(last.msecsTo(Clock::now())) / 1000;
}

bool isReloadDue(double reloadHours)
{
    // A started hour does not count: with a limit of 2, 7199 seconds truncate to 1 and are not
    // due, while 7200 are.
    return std::trunc(secondsSinceLastDownload(kAppearanceSeed) / 3600) >= reloadHours;
}

bool isRefreshDue(double refreshMinutes)
{
    return std::trunc(secondsSinceLastDownload(kRefreshSeed) / 60) >= refreshMinutes;
}

} // namespace ChannelListSchedule
