#include "URLObject.h"

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only printable ASCII other than a blank may stand in an address; a "%" must begin an escape.
bool hasOnlyAddressCharacters(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
        if (c == u'%' && (i + 2 >= text.size() || !isHexDigit(text.at(i + 1)) || !isHexDigit(text.at(i + 2))))
            return false;
    }
    return true;
}

} // namespace

namespace URLObject {

std::optional<QUrl> URLWithString(const QString &text)
{
    if (text.isEmpty() || !hasOnlyAddressCharacters(text))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace URLObject
