/*
 * Looks up a channel's fields in one of two places: fieldsOf picks the nested dictionary or the
 * channel itself, field reads from that, and name goes through field.
 */
#include "ChannelRecord.h"

namespace {

const QString kAttribute = QStringLiteral("Attribute");

QVariantMap fieldsOf(const QVariantMap &channel)
{
    return ChannelRecord::isListChannel(channel) ? channel.value(kAttribute).toMap() : channel;
}

} // namespace

namespace ChannelRecord {

bool isListChannel(const QVariantMap &channel)
{
    return channel.contains(kAttribute);
}

QString field(const QVariantMap &channel, const QString &key)
{
    return fieldsOf(channel).value(key).toString();
}

QString name(const QVariantMap &channel)
{
    return field(channel, QStringLiteral("name"));
}

} // namespace ChannelRecord
