/*
 * Turns a channel record into the pieces a player needs: first its list of entries, then each
 * entry's attributes, address and options. Nothing is kept between calls, and a missing key reads
 * as empty text instead of failing.
 */
#include "StreamEntry.h"

#include "ChannelListCache.h"
#include "ChannelTextDecryptor.h"
#include "NSDictionaryXPathHelper.h"
#include "TextRules.h"
#include "UIApplication.h"
#include "VqBufferWindow.h"

namespace StreamEntry {

QVariantList entriesOf(const QVariantMap &channel)
{
    // The "Attribute" key tells a parsed list record from a user-added one. A parsed record
    // without streams gives an empty list, not a blank entry.
    if (channel.contains(QStringLiteral("Attribute")))
        return NSDictionaryXPathHelper::selectDictionary(channel, QStringLiteral("streamURL")).value_or(QVariantList());
    return {QVariantMap{{QStringLiteral("Content"), channel.value(QStringLiteral("url"))}}};
}

QString attribute(const QVariantMap &entry, const QString &key)
{
    return entry.value(QStringLiteral("Attribute")).toMap().value(key).toString();
}

int integerAttribute(const QVariantMap &entry, const QString &key)
{
    return Text::intValue(attribute(entry, key));
}

std::optional<QString> address(const QVariantMap &entry, bool isEncrypt)
{
    const QString content = entry.value(QStringLiteral("Content")).toString();
    // Tested per entry, because an encrypted list may also hold plain addresses, which must not go
    // through the decryptor.
    if (isEncrypt && !Text::contains(content, ChannelTextDecryptor::kAddressMarker))
        return ChannelTextDecryptor::decrypt(content); // reads "&amp;" as "&" itself
    return QString(content).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

std::optional<QVariantMap> avOptions(const QString &text)
{
    // The same reading as the list's global options: nothing is trimmed.
    QVariantMap options;
    ChannelListCache::mergeOptions(options, text);
    if (options.isEmpty())
        return std::nullopt;
    return options;
}

QVariantMap playerParameters(const QString &address)
{
    QVariantMap parameters;
    if (Text::pathExtension(address) == QLatin1String("wmv"))
        parameters.insert(VqMovieParameterMinBufferedDuration, 5.0);
    // Independent of the test above: a "wmv" address on a phone gets both parameters, any other
    // address on a tablet gets none.
    if (UIDevice::userInterfaceIdiom() == UIDevice::Idiom::Phone)
        parameters.insert(VqMovieParameterDisableDeinterlacing, true);
    return parameters;
}

} // namespace StreamEntry
