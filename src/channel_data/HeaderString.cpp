/*
 * Splits a header text from the outside in: pieces, then pairs, then name and value.
 */
#include "HeaderString.h"

#include "TextRules.h"

QVariantMap HeaderString::dictionary(const QString &headerString)
{
    QVariantMap headers;
    for (const QString &pair : Text::split(headerString, QStringLiteral("||"))) {
        const QStringList parts = Text::split(pair, QStringLiteral("=="));
        // "A==1==2||B" gives only A with "1".
        if (parts.size() >= 2)
            headers.insert(Text::trim(parts[0]), Text::trim(parts[1]));
    }
    return headers;
}

QVariantList HeaderString::dictionaries(const QString &headerText)
{
    QVariantList result;
    // A piece without pairs still adds an empty dictionary, which keeps later positions matched to
    // their addresses.
    for (const QString &piece : Text::split(headerText, QStringLiteral("##")))
        result.append(dictionary(piece));
    return result;
}
