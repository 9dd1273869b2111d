#pragma once

#include "FileStamp.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class ConfigAgent;

// The channel-list cache ("channelslist.xml" in the caches folder): the property-list dictionary
// that a stored channel list becomes, and from which ConfigAgent takes its fields and its channel
// groups at every launch. Beside it, "channelslist.snapshot" holds the same dictionary in binary
// form (PropertyListSnapshot), read instead of the XML while it matches the file exactly.
//
// Main thread only, like ConfigAgent.
class ChannelListCache
{
public:
    static QString path();
    static QString snapshotPath();

    // The cache dictionary and the stamp of the file it is the content of.
    struct Contents
    {
        QVariantMap cache;
        std::optional<FileStamp> stamp;
    };

    // The cache as the file holds it now: the agent's DicFromFile while the file is still the one
    // that came from, else the snapshot when it was made from the file as it is, else the file
    // itself, which then gets a new snapshot on the global queue. None, with the reason logged,
    // when the file cannot be read.
    static std::optional<Contents> read(const ConfigAgent &agent);
    // Writes the file atomically and has its snapshot written on the global queue; the written
    // file's stamp, or none when the file could not be written (a snapshot that could not be
    // written only costs the next start the reading of the XML).
    static std::optional<FileStamp> write(const QVariantMap &cache);

    // Takes over the cache's values into the fields. Keys absent from the cache leave the fields
    // read "when present" as they are, and clear the ones always assigned. A cache whose
    // channel groups or headers are not lists of dictionaries changes nothing.
    static bool apply(const Contents &contents, ConfigAgent &agent);

    // The channel groups with every channel that has a "geo" and is geo-blocked here left out;
    // every group stays, possibly empty. None when the groups are not lists of dictionaries.
    static std::optional<QVariantList> visibleGroups(const QVariant &groups);

    // Adds the options of a header-string text (name "==" value, "||" between) to the
    // dictionary; options only ever get added or replaced.
    static void mergeOptions(QVariantMap &options, const QString &text);

    static constexpr int maximumIndexTitles = 1000;
};
