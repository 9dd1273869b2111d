#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class ConfigAgent;

// A downloaded channel-list document (the root NodeDictionary of its XML), checked as a whole
// and turned into what storing it will change, before anything is changed. So a document that
// fails (no "supportFormat" or "convertURLEngineConfigV", a "Channel" without "type" or "name")
// leaves the stored list, the fields and the user defaults exactly as they were.
//
// Values are read with path queries from the root: the "Content" of the first node a query
// yields. Stateless; any thread, on trees that no one is changing.
class ChannelListDocument
{
public:
    struct StoredList
    {
        QVariantMap cache;        // the new channel-list cache, every value in its stored form
        QVariantMap tipsDefaults; // user-default key to text, for the tips the document carries
    };

    // A downloaded document read into its tree. Its elements equal to channels of `held` (the
    // cache in use: a new version mostly repeats the last one) are shared with it rather than
    // copied, so a running program does not hold two copies of every unchanged channel. None
    // when the root element never closed.
    static std::optional<QVariantMap> parse(const QByteArray &body, const QVariantMap &held);

    // The first node's Content of the query; none when the query yields nothing.
    static std::optional<QString> value(const QVariantMap &root, const QString &query);

    // The document's "Version" when it is a usable channel list (it carries "Version" and
    // "Channel"); otherwise none.
    static std::optional<QString> usableVersion(const std::optional<QVariantMap> &root);

    // Why a downloaded document cannot replace the channel list; none when it can. It must carry
    // "Version" and "Channel", and while the encrypted-text convention is in force (its own
    // "isEncrypt", else `encryptedNow`, the stored list's) it must be readable with the
    // channel-list key: a list made with another key would replace a good one with channels
    // whose streams and logos all fail. So one with encrypted addresses is refused when not one
    // of them decrypts to an address (a text with "://"); one with none encrypted is usable.
    static std::optional<QString> refusal(const std::optional<QVariantMap> &root, bool encryptedNow);

    // The stored form of the document. Values it leaves out are taken from `current`, as the
    // cache keeps them. None, with the reason in `failure`, for a document that cannot be stored.
    static std::optional<StoredList> build(const QVariantMap &root, const ConfigAgent &current, QString &failure);
};
