#include "DeadProperties.h"

#include "Log.h"

#include <QUrl>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/xattr.h>

namespace {
const QByteArray attributePrefix = "user.livetv.prop.";

QByteArray attributeName(const DavXml::Name &name)
{
    // "." separates the two parts, so the namespace cannot contain one.
    return attributePrefix + QUrl::toPercentEncoding(name.space, QByteArray(), ".") + '.' + name.local.toUtf8();
}

QByteArray nativePath(const QString &path)
{
    return path.toUtf8();
}

QList<QByteArray> attributeNames(const QByteArray &path)
{
    const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray names(size, '\0');
    const ssize_t read = ::listxattr(path.constData(), names.data(), size_t(names.size()));
    if (read <= 0)
        return {};
    names.truncate(read);
    QList<QByteArray> ours;
    for (const QByteArray &name : names.split('\0')) {
        if (name.startsWith(attributePrefix))
            ours.append(name);
    }
    return ours;
}

std::optional<QByteArray> attributeValue(const QByteArray &path, const QByteArray &name)
{
    const ssize_t size = ::getxattr(path.constData(), name.constData(), nullptr, 0);
    if (size < 0)
        return std::nullopt;
    QByteArray value(size, '\0');
    const ssize_t read = ::getxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
    if (read < 0)
        return std::nullopt;
    value.truncate(read);
    return value;
}

void copyAttributes(const QByteArray &from, const QByteArray &to)
{
    for (const QByteArray &name : attributeNames(from)) {
        if (const std::optional<QByteArray> value = attributeValue(from, name))
            ::setxattr(to.constData(), name.constData(), value->constData(), size_t(value->size()), 0);
    }
}
} // namespace

namespace DeadProperties {

bool set(const QString &path, const DavXml::Name &name, const QByteArray &element)
{
    const QByteArray attribute = attributeName(name);
    if (::setxattr(nativePath(path).constData(), attribute.constData(), element.constData(), size_t(element.size()), 0) == 0)
        return true;
    Log::line(QStringLiteral("WebDAV: cannot store a property of %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

bool remove(const QString &path, const DavXml::Name &name)
{
    const QByteArray attribute = attributeName(name);
    return ::removexattr(nativePath(path).constData(), attribute.constData()) == 0 || errno == ENODATA;
}

QList<Property> all(const QString &path)
{
    const QByteArray native = nativePath(path);
    QList<Property> properties;
    for (const QByteArray &attribute : attributeNames(native)) {
        const std::optional<QByteArray> element = attributeValue(native, attribute);
        const std::optional<DavXml::Name> name = element ? DavXml::nameOfStandalone(*element) : std::nullopt;
        if (name)
            properties.append(Property {*name, *element});
    }
    return properties;
}

void copyTree(const QString &from, const QString &to)
{
    namespace fs = std::filesystem;
    const fs::path source(from.toStdString());
    const fs::path target(to.toStdString());
    copyAttributes(nativePath(from), nativePath(to));
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(source, error)))
        return;
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(source);
        copyAttributes(QByteArray::fromStdString(it->path().string()), QByteArray::fromStdString((target / relative).string()));
    }
}

} // namespace DeadProperties
