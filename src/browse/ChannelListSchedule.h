#pragma once

#include <QString>

// When the channel list is downloaded again: the user default "lastopentime" records the last
// download ("yyyy-MM-dd HH:mm:ss", local time). A missing record is seeded with a date long
// past and counts as no time elapsed, so the next check finds the list due; an unreadable one
// also counts as none. Main thread.
namespace ChannelListSchedule {

inline const QString kLastOpenTimeKey = QStringLiteral("lastopentime");
// The seeds of a later appearance and of a refresh.
inline const QString kAppearanceSeed = QStringLiteral("2014-5-13 00:00:00");
inline const QString kRefreshSeed = QStringLiteral("2014-3-24 00:00:00");

// Seconds since the last download, seeding a missing record with `seed`.
double secondsSinceLastDownload(const QString &seed);
// A later appearance downloads once `reloadHours` whole hours have passed.
bool isReloadDue(double reloadHours);
// A pull downloads once `refreshMinutes` whole minutes have passed.
bool isRefreshDue(double refreshMinutes);

} // namespace ChannelListSchedule
