#pragma once

#include <QString>

#include <optional>

// Location replies often come as JSON whose non-ASCII text is written as "\uXXXX" escapes. They
// are stored, and matched against region words, as plain text.
class StringUnicode
{
public:
    // Resolves every "\u" escape the way an OpenStep quoted string reads it ("\u" is taken as
    // "\U"; double quotes in the text are kept), then turns each literal backslash-r-backslash-n
    // into a line feed. No text when the reply cannot be read as one quoted string: a stray
    // escaped quote ("\"" in the reply) would end it early, and a final lone backslash would
    // leave it open.
    static std::optional<QString> replaceUnicode(const QString &text);
};
