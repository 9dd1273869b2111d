#pragma once

#include <QString>
#include <QVariantList>

#include <optional>

// The guide cache: one property list per channel in the caches folder, "<channel name>.xml",
// holding {"date": the day it was written as "yyyyMMdd", "playlist": the programme items}. The
// date keeps its leading zeros: without them the 12th of January and the 2nd of November of a
// year would read alike ("2026112"), and a January guide would pass for November's.
//
// The file is named after a channel name from a downloaded list, so a name that would leave the
// folder or land on a file the program keeps there (the channel list, the engine configuration,
// the channel stores) has no cache: it is neither read nor written. Writes are atomic.
// Main thread.
namespace GuideCache {

// The cache file of the channel, or nothing for a name that cannot have one.
std::optional<QString> pathFor(const QString &channelName);

// Today's programmes of the channel: nothing when there is no cache file, when it is of another
// day, or when its "playlist" is not a list of dictionaries of texts.
std::optional<QVariantList> todaysProgrammes(const QString &channelName);

// Writes today's programmes of the channel, unless the list is empty. False when nothing was
// written.
bool save(const QVariantList &programmes, const QString &channelName);

} // namespace GuideCache
