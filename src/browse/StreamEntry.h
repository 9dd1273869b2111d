#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Reading a channel's stream entries the way the play flows use them. Pure functions; any thread.
namespace StreamEntry {

// How an entry is played ("ptag").
enum Ptag { EmbeddedPlayer = 0, SystemPlayer = 1, WebPage = 2, ResolveFirst = 3 };

// A channel record's "streamURL" children in document order; a user-added channel {"name",
// "url"} gives one entry whose content is its address and which has no attributes.
QVariantList entriesOf(const QVariantMap &channel);

// The entry's attribute text (null when missing) and integer attributes (missing is 0).
QString attribute(const QVariantMap &entry, const QString &key);
int integerAttribute(const QVariantMap &entry, const QString &key);

// The address to play: the content, decrypted when the list is encrypted and the content has no
// "://", with "&amp;" read as "&". None when decryption fails, so that no player is ever made
// on an empty address.
std::optional<QString> address(const QVariantMap &entry, bool isEncrypt);

// FFmpeg options from an options text ("name==value" joined by "||"); none when the text holds
// no option, so that the player falls back to the list's global options.
std::optional<QVariantMap> avOptions(const QString &text);

// What the embedded player is told for an address on this device: a longer minimum buffer for
// Windows Media, and no deinterlacing on phones.
QVariantMap playerParameters(const QString &address);

} // namespace StreamEntry
