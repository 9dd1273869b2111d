#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Channel-list documents for the storing and download tests.
namespace ChannelListFixtures {

// tests/data/channel-list.xml: four groups, channels with logos, geo and time rules.
QByteArray testDocument();
// The document with its "Version" replaced.
QByteArray testDocument(const QString &version);
// A small storable document; `extra` is XML placed before its one group.
QByteArray smallDocument(const QString &version, const QByteArray &extra = {});
// The document in its encrypted form, made by scripts/encrypt-channel-list with the settings'
// channel-list key (only the named channels' addresses when `channels` is not empty).
QByteArray encrypted(const QByteArray &document, const QStringList &channels = {});
// The same with another key.
QByteArray encryptedWithKey(const QByteArray &document, const QString &key, const QStringList &channels = {});

std::optional<QVariantMap> parse(const QByteArray &xml);
// A storable document of one group holding these "SubChannel" elements.
QByteArray documentWith(const QByteArray &subChannels);
// The channel with this name, as storing the document (by default tests/data/channel-list.xml)
// keeps it.
QVariantMap channelNamed(const QString &name, const QByteArray &document = testDocument());
// A "streamURL" element whose text the reader gives back as `content`, and a "SubChannel"
// element holding such elements, laid out on lines as the lists are. Values are escaped.
QByteArray streamURL(const QString &content, const QVariantMap &attributes = {});
QByteArray subChannel(const QVariantMap &attributes, const QByteArrayList &streamURLs = {});
// The one channel of a stored document that holds only this "SubChannel" element.
QVariantMap onlyChannel(const QByteArray &subChannel);
QString cachePath();

} // namespace ChannelListFixtures
