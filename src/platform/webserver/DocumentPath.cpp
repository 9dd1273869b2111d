#include "DocumentPath.h"

#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace {
bool insideRoot(const QString &candidate, const QString &root)
{
    return candidate == root || candidate.startsWith(root + QLatin1Char('/'));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Follows the links of the part that exists, and keeps the rest as written.
QString weaklyCanonical(const QString &path)
{
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::path(path.toStdString()), error);
    if (error)
        return QString();
    return QString::fromStdString(resolved.lexically_normal().string());
}
} // namespace

DocumentPath::DocumentPath(const QString &root)
{
    const QString canonical = weaklyCanonical(root);
    m_root = canonical.endsWith(QLatin1Char('/')) && canonical.size() > 1 ? canonical.chopped(1) : canonical;
}

std::optional<DocumentPath::Place> DocumentPath::resolve(const QString &path) const
{
    if (m_root.isEmpty() || path.contains(QLatin1Char('\\')) || path.contains(QChar(0)))
        return std::nullopt;
    QStringList kept;
    for (const QString &component : path.split(QLatin1Char('/'))) {
        if (component.isEmpty() || component == QLatin1String("."))
            continue;
        if (isHiddenName(component))
            return std::nullopt;
        kept.append(component);
    }
    Place place;
    place.relative = QLatin1Char('/') + kept.join(QLatin1Char('/'));
    place.absolute = kept.isEmpty() ? m_root : m_root + place.relative;
    // A link anywhere on the way may point elsewhere: the place must still be inside once the
    // existing part of the path is resolved.
    const QString resolved = weaklyCanonical(place.absolute);
    if (resolved.isEmpty() || !insideRoot(resolved, m_root))
        return std::nullopt;
    return place;
}

bool DocumentPath::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !isHiddenName(name) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool DocumentPath::namesHiddenItem(const QString &path)
{
    for (const QString &component : path.split(QLatin1Char('/'))) {
        if (component != QLatin1String(".") && isHiddenName(component))
            return true;
    }
    return false;
}

QByteArray DocumentPath::percentDecode(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '%' && i + 2 < bytes.size()) {
            const int high = hexValue(bytes.at(i + 1));
            const int low = hexValue(bytes.at(i + 2));
            if (high >= 0 && low >= 0) {
                const int value = high * 16 + low;
                out.append(value == 0 ? char(0xFF) : char(value));
                i += 2;
                continue;
            }
        }
        out.append(c == 0 ? char(0xFF) : c);
    }
    return out;
}

std::optional<QString> DocumentPath::utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QByteArray DocumentPath::percentEncodePath(const QString &path)
{
    QByteArrayList parts;
    for (const QString &component : path.split(QLatin1Char('/')))
        parts.append(QUrl::toPercentEncoding(component));
    return parts.join('/');
}
