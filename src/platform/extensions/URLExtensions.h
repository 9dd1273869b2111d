#pragma once

#include <QByteArray>
#include <QMap>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// The address and request additions of the extension family. Pure functions.
namespace URLExtensions {

// "a=1&b=2" to pairs: "+" becomes a blank, escapes are resolved when asked; a later key replaces
// an earlier one. Reading stops at the end, at an empty key or at an empty value; a last key
// without "=" is ignored.
QMap<QString, QString> parseURLEncodedForm(const QString &form, bool unescapeKeysAndValues);
// The query of the address, parsed and unescaped; none when it has no query.
std::optional<QMap<QString, QString>> parseQueryParameters(const QUrl &url);

// The multipart body for a dictionary of arguments: a map with "fileName", "mimeType" and
// "fileData" is a file, a text a UTF-8 text part, bytes a part of their own. Sets the request's
// content type; answers the body.
QByteArray setHTTPBodyWithMultipartFormArguments(QNetworkRequest &request, const QVariantMap &arguments);

} // namespace URLExtensions
