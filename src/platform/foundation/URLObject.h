#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Making an address object from text, the way the system's URL class does it: the text must
// already be a well-formed address. Every place that turns a downloaded or typed address into
// something to open goes through here, so they all refuse the same texts.
namespace URLObject {

// A free function. No address for: empty text, text holding a blank or a control character,
// raw (not percent-encoded) non-ASCII characters, a "%" not followed by two hex digits, or text
// Qt's strict parser rejects. Nothing is decoded or re-encoded: the address keeps the text's
// own escapes. Safe from any thread.
std::optional<QUrl> URLWithString(const QString &text);

} // namespace URLObject
