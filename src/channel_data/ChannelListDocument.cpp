/*
 * Turns the XML of a downloaded channel list into the dictionary that gets cached, refusing it as
 * a whole when something essential is missing. parse gives the tree, refusal judges whether it may
 * replace the list in use, and build converts it through Builder, whose exceptions become a
 * failure text. EncryptedAddresses does the trial decryption for refusal. Single values are read
 * through value, where a missing element gives none and an empty one an empty text, a difference
 * the defaults depend on. The current ConfigAgent is only read here.
 */
#include "ChannelListDocument.h"

#include "ChannelListFields.h"
#include "ChannelTextDecryptor.h"
#include "ConfigAgent.h"
#include "NSDictionaryXPathHelper.h"
#include "NodeTreeBuilder.h"
#include "TextRules.h"
#include "XML2Plist.h"

#include <stdexcept>

namespace {

// Thrown from any depth of Builder to drop the half-filled list; its message reaches the caller of
// ChannelListDocument::build as the failure text.
struct Refused : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QString flagText(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

// Builds the cache of one document; throws Refused at the first thing that cannot be stored.
class Builder
{
public:
    Builder(const QVariantMap &root, const ConfigAgent &current) : root(root), current(current) {}

    ChannelListDocument::StoredList build()
    {
        ChannelListDocument::StoredList list;
        addTexts(list.cache);
        addNumbers(list.cache);
        addFlags(list.cache);
        addChannelGroups(list.cache);
        list.tipsDefaults = tips();
        return list;
    }

private:
    std::optional<QString> value(const QString &query) const { return ChannelListDocument::value(root, query); }

    // Only presence is checked: an empty element passes and is stored as an empty text.
    QString required(const char *query) const
    {
        if (auto text = value(QLatin1String(query)))
            return *text;
        throw Refused(std::string("the document has no ") + query);
    }

    void addTexts(QVariantMap &cache) const
    {
        cache.insert(QStringLiteral("Version"), required("Version"));
        for (const char *key : {"relatedChannelInfoURL", "avoptions"})
            cache.insert(QLatin1String(key), value(QLatin1String(key)).value_or(QStringLiteral("")));
        for (const char *key : {"supportFormat", "convertURLEngineConfigV"})
            cache.insert(QLatin1String(key), required(key));
        for (const auto &text : ChannelListFields::optionalTexts) {
            if (auto v = value(QLatin1String(text.key)))
                cache.insert(QLatin1String(text.key), *v);
        }
    }

    void addNumbers(QVariantMap &cache) const
    {
        for (const auto &number : ChannelListFields::floats) {
            // The current field steps in only when the element is missing. An element that is
            // there but empty still goes through Text::floatValue.
            const auto v = value(QLatin1String(number.key));
            const float f = v ? float(Text::floatValue(*v)) : current.*number.field;
            cache.insert(QLatin1String(number.key), Text::formatFloat(f));
        }
        const auto &buffer = ChannelListFields::bufferTime;
        cache.insert(QLatin1String(buffer.key),
                     Text::formatFloat(float(Text::floatValue(value(QLatin1String(buffer.key)).value_or(QString())))));
        for (const auto &number : ChannelListFields::integers) {
            // The lookup uses the query but the entry gets the key: "Ads//AdsRate|Name=SegIndex"
            // in the document becomes "segIndex" in the cache.
            const auto v = value(QLatin1String(number.query));
            cache.insert(QLatin1String(number.key), Text::formatInt(v ? Text::intValue(*v) : current.*number.field));
        }
    }

    void addFlags(QVariantMap &cache) const
    {
        for (const auto &flag : ChannelListFields::flags) {
            const auto v = value(QLatin1String(flag.key));
            // Only the exact text "1" sets a flag. An isEncrypt of "true" is stored as "0" even
            // while the current flag is true; with no such element, that current flag would be
            // stored as "1".
            cache.insert(QLatin1String(flag.key), flagText(v ? *v == QLatin1String("1") : current.*flag.field));
        }
        // A missing element gives none, which never equals "1", so it is stored as "0" without
        // looking at the current field.
        for (const auto &flag : ChannelListFields::clearFlags)
            cache.insert(QLatin1String(flag.key), flagText(value(QLatin1String(flag.key)) == QStringLiteral("1")));
    }

    // Builds two parallel lists: entry i of Header describes the group whose channels are entry i
    // of Channels, so both must grow together.
    void addChannelGroups(QVariantMap &cache) const
    {
        QVariantList headers;
        QVariantList groups;
        const auto channels = NSDictionaryXPathHelper::selectDictionary(root, QStringLiteral("Channel"));
        if (!channels)
            throw Refused("the document has no Channel");
        for (const QVariant &element : *channels) {
            const QVariantMap group = element.toMap();
            const QVariantMap attributes = group.value(NodeKey::Attribute).toMap();
            if (!attributes.contains(QStringLiteral("type")) || !attributes.contains(QStringLiteral("name")))
                throw Refused("a Channel lacks its type or name");
            headers.append(QVariantMap{{QStringLiteral("type"), attributes.value(QStringLiteral("type"))},
                                       {QStringLiteral("name"), attributes.value(QStringLiteral("name"))}});
            // The QVariant wrapper keeps a group as one entry. Appending the bare list would
            // splice its channels in: groups of 3 and 2 channels would give five entries rather
            // than two.
            groups.append(QVariant(channelsOf(group)));
        }
        cache.insert(QStringLiteral("Header"), headers);
        cache.insert(QStringLiteral("Channels"), groups);
    }

    // The group's channels, whole, with the region codes of "geo" written as region words.
    static QVariantList channelsOf(const QVariantMap &group)
    {
        // A group without a SubChannel gives an empty list, so it keeps its place beside its
        // header.
        QVariantList channels =
            NSDictionaryXPathHelper::selectDictionary(group, QStringLiteral("SubChannel")).value_or(QVariantList());
        for (QVariant &channel : channels) {
            QVariantMap node = channel.toMap();
            QVariantMap attributes = node.value(NodeKey::Attribute).toMap();
            const auto geo = attributes.constFind(QStringLiteral("geo"));
            if (geo == attributes.constEnd())
                continue;
            attributes.insert(QStringLiteral("geo"), ConfigAgent::shiftgeo(geo->toString()));
            // node and attributes are copies, so the new value has to be put back at both levels;
            // the document's own tree keeps the original codes.
            node.insert(NodeKey::Attribute, attributes);
            channel = node;
        }
        return channels;
    }

    QVariantMap tips() const
    {
        QVariantMap defaults;
        for (const auto &tip : ChannelListFields::tips) {
            if (auto v = value(QLatin1String(tip[0])))
                defaults.insert(QLatin1String(tip[1]), *v);
        }
        return defaults;
    }

    const QVariantMap &root;
    const ConfigAgent &current;
};

// The encrypted addresses of a document: its mirror, lookup and guide lists, and each channel's
// logo and stream addresses. An address with "://" is plain, whatever the convention says of
// it (a logo "https://..." is no ciphertext either).
class EncryptedAddresses
{
public:
    explicit EncryptedAddresses(const QVariantMap &root) : root(root) {}

    // Whether some are encrypted and not one of them decrypts to an address; stops at the first
    // that does, so a sound list costs one decryption. `count` gets how many were tried.
    bool noneReadable(int &count) const
    {
        count = 0;
        // Empty and plain addresses are not counted as tried. With two plain addresses and three
        // encrypted ones that all fail, count ends at 3; if the second encrypted one works, the
        // search stops with count at 2.
        const auto readable = [&count](const QString &text) {
            if (text.isEmpty() || Text::contains(text, ChannelTextDecryptor::kAddressMarker))
                return false;
            ++count;
            const std::optional<QString> plain = ChannelTextDecryptor::decrypt(text);
            return plain && Text::contains(*plain, ChannelTextDecryptor::kAddressMarker);
        };
        for (const char *key : {"ConfigURL", "configEngineURL", "IPAddressInfoURL", "playerlistURL"}) {
            if (readable(ChannelListDocument::value(root, QLatin1String(key)).value_or(QString())))
                return false;
        }
        for (const QVariant &group : select(root, QStringLiteral("Channel"))) {
            for (const QVariant &channel : select(group, QStringLiteral("SubChannel"))) {
                const QVariantMap node = channel.toMap();
                if (readable(node.value(NodeKey::Attribute).toMap().value(QStringLiteral("iconURL")).toString()))
                    return false;
                for (const QVariant &entry : select(node, QStringLiteral("streamURL"))) {
                    if (readable(entry.toMap().value(NodeKey::Content).toString()))
                        return false;
                }
            }
        }
        // With nothing tried there is no evidence against the key, so a list with only plain
        // addresses gives false.
        return count > 0;
    }

private:
    static QVariantList select(const QVariant &node, const QString &query)
    {
        return NSDictionaryXPathHelper::selectDictionary(node, query).value_or(QVariantList());
    }

    const QVariantMap &root;
};

} // namespace

std::optional<QVariantMap> ChannelListDocument::parse(const QByteArray &body, const QVariantMap &held)
{
    XML2Plist reader;
    if (!held.isEmpty())
        reader.shareSubtreesWith(held);
    reader.loadData(body);
    return reader.getPlist();
}

std::optional<QString> ChannelListDocument::value(const QVariantMap &root, const QString &query)
{
    // first() below needs at least one node, so this relies on selectDictionary giving none, not
    // an empty list, when the query matches nothing.
    const auto nodes = NSDictionaryXPathHelper::selectDictionary(root, query);
    if (!nodes)
        return std::nullopt;
    // An element without text is an empty text, never no text.
    const QString content = nodes->first().toMap().value(NodeKey::Content).toString();
    return content.isNull() ? QStringLiteral("") : content;
}

std::optional<QString> ChannelListDocument::usableVersion(const std::optional<QVariantMap> &root)
{
    if (!root || !NSDictionaryXPathHelper::selectDictionary(*root, QStringLiteral("Channel")))
        return std::nullopt;
    // An empty Version still counts, since only a missing element gives none.
    return value(*root, QStringLiteral("Version"));
}

std::optional<QString> ChannelListDocument::refusal(const std::optional<QVariantMap> &root, bool encryptedNow)
{
    if (!root)
        return QStringLiteral("the reply is not a whole XML document");
    if (!usableVersion(root))
        return QStringLiteral("the document has no Version or no Channel");
    const std::optional<QString> isEncrypt = value(*root, QStringLiteral("isEncrypt"));
    // The document's own flag wins: with "0" it is accepted without any decryption even when
    // encryptedNow is true. encryptedNow decides only when the element is missing.
    if (!(isEncrypt ? *isEncrypt == QLatin1String("1") : encryptedNow))
        return std::nullopt;
    int tried = 0;
    if (EncryptedAddresses(*root).noneReadable(tried))
        return QStringLiteral("no encrypted address decrypts with the channel-list key (%1 tried)").arg(tried);
    return std::nullopt;
}

std::optional<ChannelListDocument::StoredList> ChannelListDocument::build(const QVariantMap &root,
                                                                          const ConfigAgent &current,
                                                                          QString &failure)
{
    try {
        return Builder(root, current).build();
    } catch (const std::exception &e) {
        // Refused and standard-library exceptions both end here. failure is written only on this
        // path, so after a success it keeps whatever it held before.
        failure = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}
