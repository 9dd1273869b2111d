/*
 * Maps file extensions to MIME types and back through Qt's MIME database, with CSS answered by a
 * fixed pair in both directions before the database is asked.
 */
#include "MimeTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace {
const QString css = QStringLiteral("css");
const QString textCss = QStringLiteral("text/css");
} // namespace

QString MimeTypes::typeForExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower.isEmpty())
        return QString();
    if (lower == css)
        return textCss;
    // The made-up file name makes this a match by name alone; no file is opened. Of several
    // matches the first is taken.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + lower);
    return types.isEmpty() ? QString() : types.first().name();
}

QString MimeTypes::extensionForType(const QString &mimeType)
{
    const QString lower = mimeType.toLower();
    if (lower.isEmpty())
        return QString();
    if (lower == textCss)
        return css;
    const QMimeType type = QMimeDatabase().mimeTypeForName(lower);
    return type.isValid() ? type.preferredSuffix() : QString();
}

QString MimeTypes::typeForFileName(const QString &fileName)
{
    // Only the part after the last dot counts: "a.tar.gz" is looked up as "gz".
    const QString type = typeForExtension(QFileInfo(fileName).suffix());
    return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}
