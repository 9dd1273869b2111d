#include "MimeTypes.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

#include <mutex>
#include <shared_mutex>

namespace {
const QString css = QStringLiteral("css");
const QString textCss = QStringLiteral("text/css");

QString lookUpType(const QString &lowerExtension)
{
    if (lowerExtension == css)
        return textCss;
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + lowerExtension);
    return types.isEmpty() ? QString() : types.first().name();
}

// Every request thread asks for the type of what it serves, and the shared database answers
// under one process-wide lock: each extension is looked up there once, then read in parallel.
class TypeCache
{
public:
    QString typeFor(const QString &lowerExtension)
    {
        {
            std::shared_lock reading(m_lock);
            const auto known = m_types.constFind(lowerExtension);
            if (known != m_types.cend())
                return *known;
        }
        const QString type = lookUpType(lowerExtension);
        std::unique_lock writing(m_lock);
        if (m_types.size() < capacity)
            m_types.insert(lowerExtension, type);
        return type;
    }

private:
    // Names come from outside: past this many distinct extensions the rest are not kept.
    static constexpr qsizetype capacity = 1024;
    std::shared_mutex m_lock;
    QHash<QString, QString> m_types;
};
} // namespace

QString MimeTypes::typeForExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower.isEmpty())
        return QString();
    static TypeCache cache;
    return cache.typeFor(lower);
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
    const QString type = typeForExtension(QFileInfo(fileName).suffix());
    return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}
