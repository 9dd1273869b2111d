#include "DocumentPath.h"

#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Where `components`, read from the folder `start` (which holds no links), lead: every link met
// is followed, also one whose target does not exist (it would create its file wherever it
// points), and what does not exist is kept as written. One lstat() per component, so a path
// without links costs what checking it for links would. None when a step cannot be checked or
// the links go round.
std::optional<QByteArray> followedPath(const QByteArray &start, QByteArrayList components)
{
    constexpr int mostLinks = 40; // as the kernel allows
    int links = 0;
    bool missing = false;
    QByteArray current = start;
    std::reverse(components.begin(), components.end()); // the next one last
    while (!components.isEmpty()) {
        const QByteArray component = components.takeLast();
        if (component.isEmpty() || component == ".")
            continue;
        if (component == "..") {
            // Back in a folder that may exist: what follows is checked again.
            current = parentOf(current);
            missing = false;
            continue;
        }
        const QByteArray next = current == "/" ? '/' + component : current + '/' + component;
        struct stat info {};
        if (!missing && ::lstat(next.constData(), &info) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return std::nullopt;
            missing = true;
        }
        if (!missing && S_ISLNK(info.st_mode)) {
            if (++links > mostLinks)
                return std::nullopt;
            QByteArray target(PATH_MAX, '\0');
            const ssize_t length = ::readlink(next.constData(), target.data(), size_t(target.size()));
            if (length <= 0 || length >= target.size())
                return std::nullopt;
            target.truncate(length);
            if (target.startsWith('/'))
                current = "/";
            QByteArrayList parts = target.split('/');
            std::reverse(parts.begin(), parts.end());
            components += parts;
            continue;
        }
        current = next;
    }
    return current;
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
    // A link anywhere on the way may point elsewhere: the place must still be inside once every
    // link is followed.
    QByteArrayList components;
    for (const QString &component : std::as_const(kept))
        components.append(component.toUtf8());
    if (!leadsInside(components))
        return std::nullopt;
    return place;
}

bool DocumentPath::admits(const QString &absolute) const
{
    struct stat info {};
    const QByteArray native = absolute.toUtf8();
    if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return true;
    if (!insideRoot(absolute, m_root))
        return false;
    return leadsInside(native.mid(m_root.toUtf8().size()).split('/'));
}

bool DocumentPath::leadsInside(const QByteArrayList &components) const
{
    // The root is canonical, but a link put in its place later would lead elsewhere.
    struct stat info {};
    const QByteArray root = m_root.toUtf8();
    if (::lstat(root.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return false;
    const std::optional<QByteArray> followed = followedPath(root, components);
    return followed && insideRoot(QString::fromUtf8(*followed), m_root);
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
