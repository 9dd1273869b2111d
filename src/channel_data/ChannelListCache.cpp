#include "ChannelListCache.h"

#include "ChannelListFields.h"
#include "ConfigAgent.h"
#include "FilePathHelper.h"
#include "IPAddressInfoHelper.h"
#include "Log.h"
#include "NodeTreeBuilder.h"
#include "PropertyList.h"
#include "TextRules.h"

#include <algorithm>
#include <span>

namespace {

bool isList(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantList;
}

bool isMap(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

bool isListOfMaps(const QVariant &v)
{
    if (!isList(v))
        return false;
    const QVariantList items = v.toList();
    return std::all_of(items.cbegin(), items.cend(), isMap);
}

void logFailure(const QString &reason)
{
    Log::line(Text::fillTemplate(QStringLiteral("parse config failed :exception:%@"), {reason}));
}

bool isGeoBlocked(const QVariantMap &channel)
{
    const QVariantMap attributes = channel.value(NodeKey::Attribute).toMap();
    const auto geo = attributes.constFind(QStringLiteral("geo"));
    return geo != attributes.constEnd() && IPAddressInfoHelper::sharedClient().checkGeoBlock(geo->toString());
}

} // namespace

QString ChannelListCache::path()
{
    return Text::fillTemplate(QStringLiteral("%@/channelslist.xml"), {FilePathHelper::getInstance().getAPPCachePath()});
}

std::optional<QVariantMap> ChannelListCache::read()
{
    std::optional<QVariantMap> cache = PropertyList::readMap(path());
    if (!cache)
        logFailure(QStringLiteral("the channel-list cache is not a property-list dictionary"));
    return cache;
}

std::optional<QVariantList> ChannelListCache::visibleGroups(const QVariant &groups)
{
    if (groups.isNull())
        return QVariantList();
    if (!isList(groups))
        return std::nullopt;
    QVariantList visible;
    for (const QVariant &group : groups.toList()) {
        if (!isListOfMaps(group))
            return std::nullopt;
        QVariantList channels;
        for (const QVariant &channel : group.toList()) {
            if (!isGeoBlocked(channel.toMap()))
                channels.append(channel);
        }
        visible.append(QVariant(channels));
    }
    return visible;
}

void ChannelListCache::mergeOptions(QVariantMap &options, const QString &text)
{
    for (const QString &piece : Text::split(text, QStringLiteral("||"))) {
        const QStringList parts = Text::split(piece, QStringLiteral("=="));
        if (parts.size() >= 2)
            options.insert(parts[0], parts[1]);
    }
}

bool ChannelListCache::apply(const QVariantMap &cache, ConfigAgent &agent)
{
    const QVariant headers = cache.value(QStringLiteral("Header"));
    if (!headers.isNull() && !isListOfMaps(headers)) {
        logFailure(QStringLiteral("the cached headers are not a list of dictionaries"));
        return false;
    }
    const std::optional<QVariantList> groups = visibleGroups(cache.value(QStringLiteral("Channels")));
    if (!groups) {
        logFailure(QStringLiteral("the cached channel groups are not lists of dictionaries"));
        return false;
    }
    auto text = [&cache](const char *key) { return cache.value(QLatin1String(key)).toString(); };
    auto has = [&cache](const char *key) { return cache.contains(QLatin1String(key)); };

    agent.DicFromFile = cache;
    agent.dataSource = *groups;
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
            if (has(field.key))
                agent.*field.field = text(field.key) == QLatin1String("1");
        }
    };
    takeFlags(ChannelListFields::flags);
    takeFlags(ChannelListFields::clearFlags);
    agent.headerDataSource = headers.toList();
    agent.indexTitleArray.clear();
    for (const QVariant &header : agent.headerDataSource) {
        if (agent.indexTitleArray.size() >= maximumIndexTitles)
            break;
        agent.indexTitleArray.append(header.toMap().value(QStringLiteral("name")).toString());
    }
    return true;
}
