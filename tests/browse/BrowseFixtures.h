#pragma once

// Channels, stream entries and channel groups for the browse tests. A list channel is a
// "SubChannel" element of a channel-list document, read and stored by the program's own reader,
// so the screens meet it in the form the list gives them; a channel the user added is the plain
// dictionary the added-channel store keeps.
#include "ChannelListFixtures.h"
#include "ConfigAgent.h"

#include <QByteArrayList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace BrowseFixtures {

// A "streamURL" element: `content` is the text the reader gives back.
inline QByteArray entry(const QString &content, const QVariantMap &attributes = {})
{
    return ChannelListFixtures::streamURL(content, attributes);
}

// The "SubChannel" element with these entries, as storing a list that holds it keeps it;
// `attributes` add to its name.
inline QVariantMap channel(const QString &name, const QByteArrayList &entries = {}, QVariantMap attributes = {})
{
    attributes.insert("name", name);
    return ChannelListFixtures::onlyChannel(ChannelListFixtures::subChannel(attributes, entries));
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
