/*
 * Loads the channel list from its XML file or a faster snapshot, stores it, and carries its values
 * into ConfigAgent. read picks the cheapest source that still matches the file's stamp: the
 * agent's own copy, then the snapshot, then the XML. apply checks the contents and sets the
 * agent's fields, including the stamp by which the next read recognises an unchanged file. write
 * replaces the XML and renews the snapshot in the background.
 */
#include "ChannelListCache.h"

#include "ChannelListFields.h"
#include "ConfigAgent.h"
#include "DispatchQueues.h"
#include "FilePathHelper.h"
#include "IPAddressInfoHelper.h"
#include "Log.h"
#include "NodeTreeBuilder.h"
#include "PropertyList.h"
#include "PropertyListSnapshot.h"
#include "TextRules.h"

#include <algorithm>
#include <span>
#include <utility>

namespace {

bool isList(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantList;
}

bool isMap(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

// An empty list passes; a single item that is not a map fails the whole list.
bool isListOfMaps(const QVariant &v)
{
    if (!isList(v))
        return false;
    const QVariantList items = v.toList();
    return std::all_of(items.cbegin(), items.cend(), isMap);
}

// Encoding a large list takes about as long as writing its XML, and no caller needs to wait for
// it: it runs on the pool, over the shared tree that no one changes. A snapshot that ends up
// describing an older file than the one in place is ignored when read.
void writeSnapshotInTheBackground(const FileStamp &list, const QVariantMap &cache)
{
    // Everything is captured by value, and the path is worked out before the block is queued, so
    // the block depends on nothing of the caller's.
    GlobalQueue::async([path = ChannelListCache::snapshotPath(), list, cache] {
        PropertyListSnapshot::write(path, list, cache);
    });
}

void logFailure(const QString &reason)
{
    Log::line(Text::fillTemplate(QStringLiteral("parse config failed :exception:%@"), {reason}));
}

bool isGeoBlocked(const QVariantMap &channel, const GeoBlockCheck &geoRule)
{
    const QVariantMap attributes = channel.value(NodeKey::Attribute).toMap();
    const auto geo = attributes.constFind(QStringLiteral("geo"));
    // A channel without a "geo" attribute is visible everywhere.
    return geo != attributes.constEnd() && geoRule.isBlocked(geo->toString());
}

// The group itself, shared rather than copied, unless one of its channels is blocked here.
QVariant visibleChannels(const QVariant &group, const GeoBlockCheck &geoRule)
{
    const QVariantList channels = group.toList();
    std::optional<QVariantList> kept; // made at the first blocked channel
    // For A, B, C with B blocked, `kept` starts as [A] at B and then takes C, giving [A, C]. While
    // nothing is blocked `kept` stays unset and the group is returned as it came.
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const bool blocked = isGeoBlocked(channels[i].toMap(), geoRule);
        if (blocked && !kept)
            kept = channels.first(i);
        else if (!blocked && kept)
            kept->append(channels[i]);
    }
    return kept ? QVariant(std::move(*kept)) : group;
}

} // namespace

QString ChannelListCache::path()
{
    return Text::fillTemplate(QStringLiteral("%@/channelslist.xml"), {FilePathHelper::getInstance().getAPPCachePath()});
}

QString ChannelListCache::snapshotPath()
{
    return Text::fillTemplate(QStringLiteral("%@/channelslist.snapshot"), {FilePathHelper::getInstance().getAPPCachePath()});
}

std::optional<ChannelListCache::Contents> ChannelListCache::read(const ConfigAgent &agent)
{
    // Taken before anything is read: a file replaced meanwhile leaves a stamp that matches nothing.
    const std::optional<FileStamp> stamp = FileStamp::of(path());
    // The test for a stamp matters: without it, a file that gave none would match an agent that
    // holds none.
    if (stamp && agent.DicFromFileStamp == stamp)
        return Contents{agent.DicFromFile, stamp};
    if (stamp) {
        // A snapshot is used only for exactly this stamp and only when it holds a map; otherwise
        // the XML is read.
        if (const std::optional<QVariant> tree = PropertyListSnapshot::read(snapshotPath(), *stamp); tree && isMap(*tree))
            return Contents{tree->toMap(), stamp};
    }
    std::optional<QVariantMap> cache = PropertyList::readMap(path());
    if (!cache) {
        logFailure(QStringLiteral("the channel-list cache is not a property-list dictionary"));
        return std::nullopt;
    }
    if (stamp)
        writeSnapshotInTheBackground(*stamp, *cache); // so that the next start need not read the XML
    return Contents{std::move(*cache), stamp};
}

std::optional<FileStamp> ChannelListCache::write(const QVariantMap &cache)
{
    if (!PropertyList::write(path(), cache))
        return std::nullopt;
    // Taken after writing, so that it describes the new file. The result is also empty when the
    // file was written but gave no stamp; no snapshot is made then.
    const std::optional<FileStamp> stamp = FileStamp::of(path());
    if (stamp)
        writeSnapshotInTheBackground(*stamp, cache);
    return stamp;
}

std::optional<QVariantList> ChannelListCache::visibleGroups(const QVariant &groups)
{
    // A missing "Channels" value means no groups and is not an error, whereas a value of another
    // type is refused.
    if (groups.isNull())
        return QVariantList();
    if (!isList(groups))
        return std::nullopt;
    const QVariantList all = groups.toList();
    QVariantList visible;
    visible.reserve(all.size());
    const GeoBlockCheck geoRule;
    for (const QVariant &group : all) {
        // One malformed group rejects the whole list, so apply never works with part of it.
        if (!isListOfMaps(group))
            return std::nullopt;
        // A group whose channels are all blocked stays as an empty list, so the groups after it
        // keep their positions.
        visible.append(visibleChannels(group, geoRule));
    }
    return visible;
}

// "a==1||b==2||c" sets a to 1 and b to 2 and skips c, which has no value. A key already in
// `options` is overwritten, and keys the text does not name keep their values.
void ChannelListCache::mergeOptions(QVariantMap &options, const QString &text)
{
    for (const QString &piece : Text::split(text, QStringLiteral("||"))) {
        const QStringList parts = Text::split(piece, QStringLiteral("=="));
        if (parts.size() >= 2)
            options.insert(parts[0], parts[1]);
    }
}

bool ChannelListCache::apply(const Contents &contents, ConfigAgent &agent)
{
    const QVariantMap &cache = contents.cache;
    // The headers and groups are checked before the agent is touched, so a false result leaves all
    // its fields as they were.
    const QVariant headers = cache.value(QStringLiteral("Header"));
    if (!headers.isNull() && !isListOfMaps(headers)) {
        logFailure(QStringLiteral("the cached headers are not a list of dictionaries"));
        return false;
    }
    std::optional<QVariantList> groups = visibleGroups(cache.value(QStringLiteral("Channels")));
    if (!groups) {
        logFailure(QStringLiteral("the cached channel groups are not lists of dictionaries"));
        return false;
    }
    auto text = [&cache](const char *key) { return cache.value(QLatin1String(key)).toString(); };
    auto has = [&cache](const char *key) { return cache.contains(QLatin1String(key)); };

    // The new map is put in place first and the old one is handed to GlobalQueue::release. `cache`
    // belongs to `contents` and stays valid even if it shares its data with the map being
    // replaced.
    GlobalQueue::release(std::exchange(agent.DicFromFile, cache));
    agent.DicFromFileStamp = contents.stamp;
    GlobalQueue::release(std::exchange(agent.dataSource, std::move(*groups)));
    // These texts are set without asking whether the key exists, so a missing one becomes empty.
    // The fields in the loops below keep their present value when the key is missing.
    agent.channelVersion = text("Version");
    agent.relatedChannelInfoURL = text("relatedChannelInfoURL");
    agent.avoptions = text("avoptions");
    mergeOptions(agent.avoptionsDic, agent.avoptions);
    agent.convertURLEngineConfigV = text("convertURLEngineConfigV");
    agent.supportFormat = text("supportFormat");
    for (const auto &field : ChannelListFields::optionalTexts) {
        if (has(field.key))
            agent.*field.field = text(field.key);
    }
    for (const auto &field : ChannelListFields::integers) {
        if (has(field.key))
            agent.*field.field = Text::intValue(text(field.key));
    }
    for (const auto &field : ChannelListFields::floats) {
        if (has(field.key))
            agent.*field.field = float(Text::floatValue(text(field.key)));
    }
    if (has(ChannelListFields::bufferTime.key))
        agent.*ChannelListFields::bufferTime.field = float(Text::floatValue(text(ChannelListFields::bufferTime.key)));
    auto takeFlags = [&](std::span<const ChannelListFields::Flag> flags) {
        for (const auto &field : flags) {
            // Only the exact text "1" turns a flag on; a key with other text, such as "0" or
            // "true", turns it off.
            if (has(field.key))
                agent.*field.field = text(field.key) == QLatin1String("1");
        }
    };
    takeFlags(ChannelListFields::flags);
    takeFlags(ChannelListFields::clearFlags);
    // A missing "Header" gives an empty list here, and thus no index titles.
    agent.headerDataSource = headers.toList();
    agent.indexTitleArray.clear();
    for (const QVariant &header : agent.headerDataSource) {
        // Only the titles are limited; headerDataSource keeps all headers. A header without a name
        // still adds an empty title, so title and header positions agree.
        if (agent.indexTitleArray.size() >= maximumIndexTitles)
            break;
        agent.indexTitleArray.append(header.toMap().value(QStringLiteral("name")).toString());
    }
    return true;
}
