/*
 * Splits URL-encoded text into decoded pairs and builds multipart form bodies for network
 * requests. A query is split while still percent-encoded and its pieces are decoded afterwards, so
 * an escaped "&" or "=" inside a value does not act as a separator. The multipart builder sets the
 * content type on the request but only returns the body; sending it is left to the caller.
 */
#include "URLExtensions.h"

#include <QStringEncoder>

namespace {
// The content-type header and the delimiter lines of the body must carry the same boundary, so
// both take it from here.
const QByteArray boundary = QByteArrayLiteral("0xKhTmLbOuNdArY");

QString readPart(const QString &text, bool unescape)
{
    QString part = text;
    // Blanks are restored before escapes are decoded, so "a+b%2Bc" becomes "a b+c"; in the other
    // order the escaped plus would turn into a blank too.
    part.replace(QLatin1Char('+'), QLatin1Char(' '));
    return unescape ? QUrl::fromPercentEncoding(part.toUtf8()) : part;
}

QByteArray latin1(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Latin1);
    return encoder.encode(text); // characters outside Latin-1 become "?"
}
} // namespace

namespace URLExtensions {

QMap<QString, QString> parseURLEncodedForm(const QString &form, bool unescapeKeysAndValues)
{
    QMap<QString, QString> pairs;
    qsizetype position = 0;
    while (position < form.size()) {
        const qsizetype equals = form.indexOf(QLatin1Char('='), position);
        if (equals < 0)
            break;
        const QString key = form.mid(position, equals - position);
        if (key.isEmpty())
            break;
        const qsizetype ampersand = form.indexOf(QLatin1Char('&'), equals + 1);
        // In "a=1&b=2" equals is 1 and ampersand is 3, so one character is taken and the next pair
        // starts at 4. Without a further "&" the length -1 takes the rest of the text.
        const QString value = form.mid(equals + 1, ampersand < 0 ? -1 : ampersand - equals - 1);
        if (value.isEmpty())
            break;
        pairs.insert(readPart(key, unescapeKeysAndValues), readPart(value, unescapeKeysAndValues));
        if (ampersand < 0)
            break;
        position = ampersand + 1;
    }
    return pairs;
}

std::optional<QMap<QString, QString>> parseQueryParameters(const QUrl &url)
{
    // An address ending in a bare "?" does have a query, so it gives an empty map rather than
    // none.
    if (!url.hasQuery())
        return std::nullopt;
    return parseURLEncodedForm(url.query(QUrl::FullyEncoded), true);
}

QByteArray setHTTPBodyWithMultipartFormArguments(QNetworkRequest &request, const QVariantMap &arguments)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=") + boundary);
    QByteArray body;
    for (auto it = arguments.constBegin(); it != arguments.constEnd(); ++it) {
        const QVariant &value = it.value();
        QByteArray part;
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap file = value.toMap();
            if (!file.contains(QStringLiteral("fileName")) || !file.contains(QStringLiteral("mimeType"))
                || !file.contains(QStringLiteral("fileData")))
                continue;
            // Both values go into a single arg call, so a "%2" inside the key is not mistaken for
            // the place of the file name.
            part += latin1(QStringLiteral("Content-Disposition: form-data; name=\"%1\"; filename=\"%2\"\r\n")
                               .arg(it.key(), file.value(QStringLiteral("fileName")).toString()));
            part += latin1(QStringLiteral("Content-Type: %1\r\n\r\n").arg(file.value(QStringLiteral("mimeType")).toString()));
            part += file.value(QStringLiteral("fileData")).toByteArray();
        } else if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
            part += latin1(QStringLiteral("Content-Disposition: form-data; name=\"%1\"\r\n").arg(it.key()));
            part += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
            part += value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
        } else {
            continue; // no part can be written for other kinds of values
        }
        // Only a finished part is added, so a skipped argument leaves no stray boundary line
        // behind.
        body += "--" + boundary + "\r\n" + part + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

} // namespace URLExtensions
