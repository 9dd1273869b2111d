#include "StringUnicode.h"

#include "TextRules.h"

namespace {

// True when the body, put between two double quotes, is exactly one quoted string: every quote
// inside is escaped and the closing quote is not.
bool isOneQuotedString(const QString &body)
{
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] == u'"')
            return false;
        if (body[i] == u'\\' && ++i >= body.size())
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> StringUnicode::replaceUnicode(const QString &text)
{
    QString body = text;
    body.replace(QStringLiteral("\\u"), QStringLiteral("\\U"));
    body.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    if (!isOneQuotedString(body))
        return std::nullopt;
    QString decoded = Text::decodeOpenStepEscapes(body);
    decoded.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
    return decoded;
}
