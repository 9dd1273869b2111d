#pragma once

#include <QString>
#include <QVariantMap>

// Reads a channel's own fields whichever kind of channel it is. A channel of the channel list
// is its "SubChannel" element as the reader gives it, its fields ("name", "l", "geo", ...) in
// the element's "Attribute" dictionary; a channel the user added is a plain dictionary with
// "name" and "url" at its top.
namespace ChannelRecord {

// A channel of the channel list (it has an "Attribute" dictionary).
bool isListChannel(const QVariantMap &channel);
// The channel's field, where its kind keeps it; empty when it has none.
QString field(const QVariantMap &channel, const QString &key);
// The name the user knows the channel by.
QString name(const QVariantMap &channel);

} // namespace ChannelRecord
