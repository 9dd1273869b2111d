#pragma once

// Channels, stream entries and channel groups as the channel list gives them, for the browse
// tests.
#include "ConfigAgent.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace BrowseFixtures {

// A "streamURL" element: its address and attributes.
inline QVariantMap entry(const QString &content, const QVariantMap &attributes = {})
{
    return {{"Name", "streamURL"}, {"Attribute", attributes}, {"Content", content}, {"Children", QVariantList()}};
}

// A "SubChannel" element with its entries; `attributes` add to its name.
inline QVariantMap channel(const QString &name, const QVariantList &entries = {}, QVariantMap attributes = {})
{
    attributes.insert("name", name);
    return {{"Name", "SubChannel"}, {"Attribute", attributes}, {"Content", ""}, {"Children", entries}};
}

inline QVariantMap userChannel(const QString &name, const QString &url)
{
    return {{"name", name}, {"url", url}};
}

// The configuration's channel groups, each with a header and an index title of its name.
inline void setGroups(const QList<QPair<QString, QVariantList>> &groups)
{
    ConfigAgent &config = ConfigAgent::getInstance();
    config.dataSource.clear();
    config.headerDataSource.clear();
    config.indexTitleArray.clear();
    for (const auto &[name, channels] : groups) {
        config.dataSource.append(QVariant(channels));
        config.headerDataSource.append(QVariantMap{{"type", "0"}, {"name", name}});
        config.indexTitleArray.append(name);
    }
}

} // namespace BrowseFixtures
