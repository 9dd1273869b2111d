#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class ConfigAgent;

// The channel-list cache ("channelslist.xml" in the caches folder): the property-list dictionary
// that a stored channel list becomes, and from which ConfigAgent takes its fields and its channel
// groups at every launch.
//
// Main thread only, like ConfigAgent.
class ChannelListCache
{
public:
    static QString path();

    // The cache dictionary in the file; none, with the reason logged, when it cannot be read.
    static std::optional<QVariantMap> read();

    // Takes over the cache's values into the fields. Keys absent from the cache leave the fields
    // read "when present" as they are, and clear the ones always assigned. A cache whose
    // channel groups or headers are not lists of dictionaries changes nothing.
    static bool apply(const QVariantMap &cache, ConfigAgent &agent);

    // The channel groups with every channel that has a "geo" and is geo-blocked here left out;
    // every group stays, possibly empty. None when the groups are not lists of dictionaries.
    static std::optional<QVariantList> visibleGroups(const QVariant &groups);

    // Adds the options of a header-string text (name "==" value, "||" between) to the
    // dictionary; options only ever get added or replaced.
    static void mergeOptions(QVariantMap &options, const QString &text);

    static constexpr int maximumIndexTitles = 1000;
};
