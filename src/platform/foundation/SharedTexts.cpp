/*
 * Decodes UTF-8 through a hash of earlier results, so repeated short texts share one string.
 */
#include "SharedTexts.h"

QString SharedTexts::fromUtf8(const char *bytes, qsizetype length)
{
    if (length > kSharedLength)
        return QString::fromUtf8(bytes, length);
    // Wraps the caller's bytes without copying them; only an insert below makes a copy that
    // outlives the call.
    const auto found = texts.constFind(QByteArray::fromRawData(bytes, length));
    if (found != texts.constEnd())
        return *found;
    QString text = QString::fromUtf8(bytes, length);
    if (texts.size() < kLimit)
        texts.insert(QByteArray(bytes, length), text);
    return text;
}
