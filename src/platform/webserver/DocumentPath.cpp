#include "DocumentPath.h"

#include "DescriptorBudget.h"
#include "FolderTrail.h"

#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace {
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

// Whether `components`, read from the folder `root` (canonical, holding no links), stay beneath it
// as open() walks them: every link met is followed, also one whose target does not exist (it would
// create its file wherever it points); ".." never climbs above the root, not even to come back
// into it, and a link written as an absolute path must name a place in the root. What does not
// exist is kept as written. One lstat() per component, so a path without links costs what
// checking it for links would. False too when a step cannot be checked or the links go round.
bool staysBeneath(const QByteArray &root, QByteArrayList components)
{
    constexpr int mostLinks = 40; // as the kernel allows
    int links = 0;
    bool missing = false;
    QByteArray current = root;
    std::reverse(components.begin(), components.end()); // the next one last
    while (!components.isEmpty()) {
        const QByteArray component = components.takeLast();
        if (component.isEmpty() || component == ".")
            continue;
        if (component == "..") {
            if (current == root)
                return false;
            // Back in a folder that may exist: what follows is checked again.
            current = parentOf(current);
            missing = false;
            continue;
        }
        const QByteArray next = current + '/' + component;
        struct stat info {};
        if (!missing && ::lstat(next.constData(), &info) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return false;
            missing = true;
        }
        if (!missing && S_ISLNK(info.st_mode)) {
            if (++links > mostLinks)
                return false;
            QByteArray target(PATH_MAX, '\0');
            const ssize_t length = ::readlink(next.constData(), target.data(), size_t(target.size()));
            if (length <= 0 || length >= target.size())
                return false;
            target.truncate(length);
            if (target.startsWith('/')) {
                if (target != root && !target.startsWith(root + '/'))
                    return false;
                target = target.mid(root.size());
                current = root;
            }
            QByteArrayList parts = target.split('/');
            std::reverse(parts.begin(), parts.end());
            components += parts;
            continue;
        }
        current = next;
    }
    return true;
}

QByteArrayList componentsOf(const QByteArray &path)
{
    QByteArrayList kept;
    for (const QByteArray &component : path.split('/')) {
        if (!component.isEmpty() && component != ".")
            kept.append(component);
    }
    return kept;
}

// Opens `components` beneath the folder `root` (whose canonical path is `rootPath`) one at a
// time, never following a link by name: each link met is opened itself and read through that
// descriptor, and its target is walked the same way, from the root when it is written as an
// absolute path into the root. ".." never climbs above the root. Whatever another program
// renames meanwhile can make a step fail; it cannot lead one out. The folders on the way are
// held as a FolderTrail, so a path of any depth costs a bounded number of descriptors. Serves
// kernels without openat2() and links written as absolute paths, which openat2() refuses
// beneath a folder.
Descriptor walkBeneath(int root, const QByteArray &rootPath, QByteArrayList components, int flags)
{
    constexpr int mostLinks = 40; // as the kernel allows
    int links = 0;
    // Every request may walk a path so: two folders kept open besides the root serve most links.
    FolderTrail way(Descriptor(::fcntl(root, F_DUPFD_CLOEXEC, 0)), O_PATH, 2);
    if (!way.isValid())
        return Descriptor();
    std::reverse(components.begin(), components.end()); // the next one last
    while (!components.isEmpty()) {
        const QByteArray component = components.takeLast();
        if (component == "..") {
            if (way.depth() == 0) {
                errno = EXDEV;
                return Descriptor();
            }
            if (!way.leave())
                return Descriptor();
            continue;
        }
        Descriptor item(::openat(way.current(), component.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!item || ::fstat(item.get(), &info) != 0)
            return Descriptor();
        if (S_ISLNK(info.st_mode)) {
            QByteArray target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(item.get(), "", target.data(), size_t(target.size()));
            if (++links > mostLinks || length <= 0 || length >= target.size()) {
                errno = ELOOP;
                return Descriptor();
            }
            target.truncate(length);
            if (target.startsWith('/')) {
                if (target != rootPath && !target.startsWith(rootPath + '/')) {
                    errno = EXDEV;
                    return Descriptor();
                }
                target = target.mid(rootPath.size());
                way.leaveAll();
            }
            QByteArrayList parts = componentsOf(target);
            std::reverse(parts.begin(), parts.end());
            components += parts;
            continue;
        }
        if (!components.isEmpty()) {
            if (!S_ISDIR(info.st_mode)) {
                errno = ENOTDIR;
                return Descriptor();
            }
            if (!way.enter(std::move(item)))
                return Descriptor();
            continue;
        }
        if ((flags & O_DIRECTORY) && !S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return Descriptor();
        }
        if (flags & O_PATH)
            return item;
        // Opened again by name to read or write it: a link put in its place meanwhile fails here.
        return Descriptor(::openat(way.current(), component.constData(), flags | O_NOFOLLOW | O_CLOEXEC));
    }
    return Descriptor(::openat(way.current(), ".", flags | O_CLOEXEC));
}

// Whether the kernel resolves beneath a folder itself (openat2(), Linux 5.6).
std::atomic<bool> kernelResolvesBeneath {true};

Descriptor openBeneath(int root, const QByteArray &rootPath, const QByteArray &relative, int flags)
{
    const QByteArrayList components = componentsOf(relative);
    if (kernelResolvesBeneath.load(std::memory_order_relaxed)) {
        const QByteArray path = components.isEmpty() ? QByteArray(".") : components.join('/');
        open_how how {};
        how.flags = quint64(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, root, path.constData(), &how, sizeof how);
        if (fd >= 0)
            return Descriptor(int(fd));
        // EXDEV: a link leads out, or is written as an absolute path (which may lead inside);
        // EAGAIN: something was renamed during the walk. The walk one step at a time decides.
        if (errno == ENOSYS)
            kernelResolvesBeneath = false;
        else if (errno != EXDEV && errno != EAGAIN)
            return Descriptor();
    }
    return walkBeneath(root, rootPath, components, flags);
}
} // namespace

DocumentPath::DocumentPath(const QString &root)
{
    const QString canonical = weaklyCanonical(root);
    m_root = canonical.endsWith(QLatin1Char('/')) && canonical.size() > 1 ? canonical.chopped(1) : canonical;
    if (!m_root.isEmpty())
        m_rootFolder = std::make_shared<const Descriptor>(
            ::open(m_root.toUtf8().constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (m_rootFolder && m_rootFolder->isValid()) {
        const long limit = ::fpathconf(m_rootFolder->get(), _PC_NAME_MAX);
        if (limit > 0)
            m_nameLimit = limit;
    }
}

Descriptor DocumentPath::open(const QString &relative, int flags) const
{
    if (!m_rootFolder || !m_rootFolder->isValid()) {
        errno = ENOENT;
        return Descriptor();
    }
    Descriptor item = openBeneath(m_rootFolder->get(), m_root.toUtf8(), relative.toUtf8(), flags);
    if (!item && (errno == EMFILE || errno == ENFILE))
        DescriptorBudget::noteShortage();
    return item;
}

void DocumentPath::setKernelResolution(bool enabled)
{
    kernelResolvesBeneath = enabled;
}

DocumentPath::Slot DocumentPath::slotOf(const QString &relative) const
{
    QByteArrayList components = componentsOf(relative.toUtf8());
    if (components.isEmpty()) {
        errno = EINVAL;
        return Slot();
    }
    Slot slot;
    slot.name = components.takeLast();
    slot.folder = open(QString::fromUtf8(components.join('/')), O_PATH | O_DIRECTORY);
    return slot;
}

bool DocumentPath::admits(const QString &relative) const
{
    return open(relative, O_PATH).isValid() || errno == ENOENT;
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

bool DocumentPath::leadsInside(const QByteArrayList &components) const
{
    // The root is canonical, but a link put in its place later would lead elsewhere.
    struct stat info {};
    const QByteArray root = m_root.toUtf8();
    if (::lstat(root.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return false;
    return staysBeneath(root, components);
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

bool DocumentPath::namesTooLong(const QString &path) const
{
    for (const QString &component : path.split(QLatin1Char('/'))) {
        if (component.toUtf8().size() > m_nameLimit)
            return true;
    }
    return false;
}

QByteArray DocumentPath::tooLongReason() const
{
    return "File name too long: the file system holds names of at most " + QByteArray::number(m_nameLimit) + " bytes";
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
