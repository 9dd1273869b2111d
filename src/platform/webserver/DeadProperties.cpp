/*
 * Keeps each property in one extended attribute of the item, whose value is the property's XML
 * document. Calls that take a path open the item first and then work on the descriptor, so the
 * path is resolved once per call. Listing filters the attributes by prefix, then takes each
 * property's name from the stored XML rather than decoding the attribute's name.
 */
#include "DeadProperties.h"

#include "Log.h"

#include <QUrl>


#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>

namespace {
const QByteArray attributePrefix = "user.livetv.prop.";

// For example, "DAV:" and "color" give "user.livetv.prop.DAV%3A.color". The local name goes in
// unescaped and may hold dots itself: the first "." after the prefix is the separator.
QByteArray attributeName(const DavXml::Name &name)
{
    // "." separates the two parts, so the namespace cannot contain one.
    return attributePrefix + QUrl::toPercentEncoding(name.space, QByteArray(), ".") + '.' + name.local.toUtf8();
}

QList<QByteArray> attributeNames(int item)
{
    // A call with no buffer only asks for the size. If the list grows before the second call, that
    // one fails and the result is empty.
    const ssize_t size = ::flistxattr(item, nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray names(size, '\0');
    const ssize_t read = ::flistxattr(item, names.data(), size_t(names.size()));
    if (read <= 0)
        return {};
    names.truncate(read);
    QList<QByteArray> ours;
    // Every name ends with a zero byte, so the split leaves an empty last piece, which the prefix
    // test drops.
    for (const QByteArray &name : names.split('\0')) {
        if (name.startsWith(attributePrefix))
            ours.append(name);
    }
    return ours;
}

std::optional<QByteArray> attributeValue(int item, const QByteArray &name)
{
    const ssize_t size = ::fgetxattr(item, name.constData(), nullptr, 0);
    // A size of 0 is an empty value, not a missing one.
    if (size < 0)
        return std::nullopt;
    QByteArray value(size, '\0');
    const ssize_t read = ::fgetxattr(item, name.constData(), value.data(), size_t(value.size()));
    if (read < 0)
        return std::nullopt;
    value.truncate(read);
    return value;
}

// Attributes are read and written through a descriptor of the item, opened beneath the share.
Descriptor openItem(const DocumentPath &share, const QString &relative)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer.
    return share.open(relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

} // namespace

namespace DeadProperties {

int set(const DocumentPath &share, const QString &relative, const DavXml::Name &name, const QByteArray &element)
{
    if (element.size() > longestElement)
        return EFBIG;
    const QByteArray attribute = attributeName(name);
    const Descriptor item = openItem(share, relative);
    if (item) {
        const QList<QByteArray> stored = attributeNames(item.get());
        // Only a new name counts against the limit: with 64 stored, replacing one of them still
        // passes.
        if (stored.size() >= mostPerItem && !stored.contains(attribute))
            return EDQUOT;
    }
    if (item && ::fsetxattr(item.get(), attribute.constData(), element.constData(), size_t(element.size()), 0) == 0)
        return 0;
    // Taken before logging, which may change errno. When the item did not open, this is still the
    // error of the open.
    const int error = errno;
    Log::line(QStringLiteral("WebDAV: cannot store a property of %1: %2").arg(relative, QString::fromLocal8Bit(std::strerror(error))));
    return error;
}

int remove(const DocumentPath &share, const QString &relative, const DavXml::Name &name)
{
    const QByteArray attribute = attributeName(name);
    const Descriptor item = openItem(share, relative);
    if (item && (::fremovexattr(item.get(), attribute.constData()) == 0 || errno == ENODATA))
        return 0;
    return errno;
}

QList<Property> all(int item)
{
    QList<Property> properties;
    for (const QByteArray &attribute : attributeNames(item)) {
        const std::optional<QByteArray> element = attributeValue(item, attribute);
        const std::optional<DavXml::Name> name = element ? DavXml::nameOfStandalone(*element) : std::nullopt;
        // A value in which no element name can be read is left out of the list.
        if (name)
            properties.append(Property {*name, *element});
    }
    return properties;
}

QList<Property> all(const DocumentPath &share, const QString &relative)
{
    const Descriptor item = openItem(share, relative);
    return item ? all(item.get()) : QList<Property>();
}

void copy(int from, int to)
{
    for (const QByteArray &name : attributeNames(from)) {
        // A property that cannot be read or written is skipped and the rest still go over. Those
        // already on `to` stay unless the name matches.
        if (const std::optional<QByteArray> value = attributeValue(from, name))
            ::fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0);
    }
}

} // namespace DeadProperties
