/*
 * Reads the XML bodies of WebDAV property requests and writes the property parts of the answers. A
 * propfind body becomes a Query, which writeResponse applies to one item at a time: live
 * properties are worked out from the item's entry and locks, dead ones are copied from their
 * stored XML. A propertyupdate body becomes a list of changes, which is only parsed here, not
 * applied. The writing functions append at the writer's current position, so the caller must have
 * the enclosing element open already.
 */
#include "DavProperties.h"

#include "HttpConditions.h"
#include "MainQueue.h"
#include "MimeTypes.h"

#include <QXmlStreamWriter>

#include <libxml/tree.h>

#include <cmath>

using DavXml::davNamespace;

namespace DavProperties {

namespace {
// The order here is the order in which a query for all properties or for names lists them. A name
// added here also needs its own branch in writeLiveProperty, whose last branch takes whatever is
// left to be lockdiscovery.
const char *const liveProperties[] = {
    "resourcetype", "displayname", "creationdate", "getlastmodified", "getetag",
    "getcontentlength", "getcontenttype", "supportedlock", "lockdiscovery",
};

// Decides by item, not just by name: the root has no displayname, and a directory has neither a
// length nor a content type. The special cases must come before the table search, which would find
// those names for any item.
bool hasLiveProperty(const QString &name, const Item &item)
{
    if (name == QLatin1String("displayname"))
        return !item.place.isRoot();
    if (name == QLatin1String("getcontentlength") || name == QLatin1String("getcontenttype"))
        return !item.entry.isDirectory;
    return std::any_of(std::begin(liveProperties), std::end(liveProperties),
                       [&](const char *live) { return name == QLatin1String(live); });
}

// Writes the live property `name` of the item; false when the item has none by that name.
bool writeLiveProperty(QXmlStreamWriter &xml, const QString &name, const Item &item, bool valueToo)
{
    // Nothing has been written yet at this point, so on false the caller can still look for a dead
    // property or report the name as missing.
    if (!hasLiveProperty(name, item))
        return false;
    const FileOperations::Entry &entry = item.entry;
    if (!valueToo) {
        xml.writeEmptyElement(davNamespace, name);
        return true;
    }
    if (name == QLatin1String("resourcetype")) {
        xml.writeStartElement(davNamespace, name);
        if (entry.isDirectory)
            xml.writeEmptyElement(davNamespace, QStringLiteral("collection"));
        xml.writeEndElement();
    } else if (name == QLatin1String("displayname")) {
        xml.writeTextElement(davNamespace, name, entry.name);
    } else if (name == QLatin1String("creationdate")) {
        // Converted to UTC first, so that the ISO text ends in Z instead of depending on the
        // server's time zone.
        xml.writeTextElement(davNamespace, name, entry.created.toUTC().toString(Qt::ISODate));
    } else if (name == QLatin1String("getlastmodified")) {
        xml.writeTextElement(davNamespace, name, QString::fromLatin1(FileOperations::httpDate(entry.modified)));
    } else if (name == QLatin1String("getetag")) {
        xml.writeTextElement(davNamespace, name, QString::fromLatin1(item.entry.etag));
    } else if (name == QLatin1String("getcontentlength")) {
        xml.writeTextElement(davNamespace, name, QString::number(entry.size));
    } else if (name == QLatin1String("getcontenttype")) {
        xml.writeTextElement(davNamespace, name, MimeTypes::typeForFileName(entry.name));
    } else if (name == QLatin1String("supportedlock")) {
        xml.writeStartElement(davNamespace, name);
        // One lockentry for each scope, both with the write type; the same for every item,
        // whatever locks it holds now.
        for (const char *scope : {"exclusive", "shared"}) {
            xml.writeStartElement(davNamespace, QStringLiteral("lockentry"));
            xml.writeStartElement(davNamespace, QStringLiteral("lockscope"));
            xml.writeEmptyElement(davNamespace, QLatin1String(scope));
            xml.writeEndElement();
            xml.writeStartElement(davNamespace, QStringLiteral("locktype"));
            xml.writeEmptyElement(davNamespace, QStringLiteral("write"));
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
    } else { // lockdiscovery
        // For a file a/b.txt under a lock rooted at a, the roots differ, so the lock root is
        // written as a collection, with a closing slash, though the item itself is a file.
        xml.writeStartElement(davNamespace, name);
        // A lock that covers the item from above is rooted at a collection.
        for (const LockTable::Lock &lock : item.locks)
            writeActiveLock(xml, lock, entry.isDirectory || lock.root != item.place.relative);
        xml.writeEndElement();
    }
    return true;
}

} // namespace

// The slash is added after encoding and only when missing, so a path that already ends in one does
// not get a second. The encoded path is plain ASCII, which makes the Latin-1 conversion lossless.
QString hrefOf(const QString &relative, bool isDirectory)
{
    QByteArray href = DocumentPath::percentEncodePath(relative);
    if (isDirectory && !href.endsWith('/'))
        href += '/';
    return QString::fromLatin1(href);
}

// An empty or blank body gives the same default query as allprop. A body that does not parse, has
// another root element or holds none of the three known children gives nullopt. When several are
// present, allprop wins over propname, and propname over prop.
std::optional<Query> queryOf(const QByteArray &body)
{
    Query query;
    if (body.trimmed().isEmpty())
        return query;
    const std::optional<DavXml::Document> document = DavXml::Document::parse(body);
    if (!document || !DavXml::nameOf(document->root()).isDav("propfind"))
        return std::nullopt;
    if (DavXml::davChild(document->root(), "allprop"))
        return query;
    if (DavXml::davChild(document->root(), "propname")) {
        query.kind = Query::Names;
        return query;
    }
    const xmlNode *prop = DavXml::davChild(document->root(), "prop");
    if (!prop)
        return std::nullopt;
    // A prop element without children still gives a Listed query, with an empty list, rather than
    // an error.
    query.kind = Query::Listed;
    for (const xmlNode *element : DavXml::elementsIn(prop))
        query.listed.append(DavXml::nameOf(element));
    return query;
}

void writeActiveLock(QXmlStreamWriter &xml, const LockTable::Lock &lock, bool rootIsCollection)
{
    xml.writeStartElement(davNamespace, QStringLiteral("activelock"));
    xml.writeStartElement(davNamespace, QStringLiteral("locktype"));
    xml.writeEmptyElement(davNamespace, QStringLiteral("write"));
    xml.writeEndElement();
    xml.writeStartElement(davNamespace, QStringLiteral("lockscope"));
    xml.writeEmptyElement(davNamespace, lock.exclusive ? QStringLiteral("exclusive") : QStringLiteral("shared"));
    xml.writeEndElement();
    xml.writeTextElement(davNamespace, QStringLiteral("depth"), lock.infinite ? QStringLiteral("infinity") : QStringLiteral("0"));
    // The owner is kept as XML and copied in as it is; a lock without one gets no owner element.
    if (!lock.owner.isEmpty())
        DavXml::writeStandalone(xml, lock.owner);
    // Rounded up, so a lock with 0.4 seconds left reads Second-1 and not Second-0; one already
    // expired is held at 0 instead of going negative.
    const double left = std::max(0.0, std::ceil(lock.expires - Clock::secondsSince1970()));
    xml.writeTextElement(davNamespace, QStringLiteral("timeout"), QStringLiteral("Second-%1").arg(qint64(left)));
    xml.writeStartElement(davNamespace, QStringLiteral("locktoken"));
    xml.writeTextElement(davNamespace, QStringLiteral("href"), QString::fromLatin1(lock.token));
    xml.writeEndElement();
    xml.writeStartElement(davNamespace, QStringLiteral("lockroot"));
    xml.writeTextElement(davNamespace, QStringLiteral("href"), hrefOf(lock.root, rootIsCollection));
    xml.writeEndElement();
    xml.writeEndElement(); // activelock
}

// Calls `properties` exactly once, before returning, while the prop element is open. The callback
// must close every element it opens, or the end tags written after it would close the wrong ones.
void writePropstat(QXmlStreamWriter &xml, const QString &status, const std::function<void()> &properties,
                   const QString &description)
{
    xml.writeStartElement(davNamespace, QStringLiteral("propstat"));
    xml.writeStartElement(davNamespace, QStringLiteral("prop"));
    properties();
    xml.writeEndElement();
    xml.writeTextElement(davNamespace, QStringLiteral("status"), status);
    if (!description.isEmpty())
        xml.writeTextElement(davNamespace, QStringLiteral("responsedescription"), description);
    xml.writeEndElement();
}

void writeResponse(QXmlStreamWriter &xml, const Item &item, const Query &query)
{
    xml.writeStartElement(davNamespace, QStringLiteral("response"));
    xml.writeTextElement(davNamespace, QStringLiteral("href"), hrefOf(item.place.relative, item.entry.isDirectory));
    const bool values = query.kind != Query::Names;
    // For all properties or names, what the item lacks is simply left out, so the result of
    // writeLiveProperty is ignored and no 404 block follows.
    if (query.kind != Query::Listed) {
        writePropstat(xml, QStringLiteral("HTTP/1.1 200 OK"), [&] {
            for (const char *live : liveProperties)
                writeLiveProperty(xml, QLatin1String(live), item, values);
            for (const DeadProperties::Property &property : item.dead) {
                if (values)
                    DavXml::writeStandalone(xml, property.element);
                else
                    xml.writeEmptyElement(property.name.space, property.name.local);
            }
        });
    } else {
        // Filled while the 200 block is being written and read only afterwards, so the two blocks
        // cannot change places. Asked for getetag and an unknown name, a file gets getetag under
        // 200 and the other name, as an empty element, under 404.
        QList<DavXml::Name> missing;
        writePropstat(xml, QStringLiteral("HTTP/1.1 200 OK"), [&] {
            for (const DavXml::Name &name : query.listed) {
                // A live property hides a dead one of the same name. A DAV name that is not live
                // for this item, such as displayname on the root, goes on to the dead ones.
                if (name.space == davNamespace && writeLiveProperty(xml, name.local, item, true))
                    continue;
                const auto dead = std::find_if(item.dead.begin(), item.dead.end(),
                                               [&](const DeadProperties::Property &p) { return p.name == name; });
                if (dead != item.dead.end())
                    DavXml::writeStandalone(xml, dead->element);
                else
                    missing.append(name);
            }
        });
        if (!missing.isEmpty()) {
            writePropstat(xml, QStringLiteral("HTTP/1.1 404 Not Found"), [&] {
                for (const DavXml::Name &name : missing)
                    xml.writeEmptyElement(name.space, name.local);
            });
        }
    }
    xml.writeEndElement(); // response
}

// Keeps the changes in document order, sets and removes mixed: a set of a and b followed by a
// remove of c gives three changes in that order. Gives nullopt for a body that does not parse, has
// another root or names no property at all.
std::optional<QList<Change>> changesOf(const QByteArray &body)
{
    const std::optional<DavXml::Document> document = DavXml::Document::parse(body);
    if (!document || !DavXml::nameOf(document->root()).isDav("propertyupdate"))
        return std::nullopt;
    QList<Change> changes;
    for (const xmlNode *action : DavXml::elementsIn(document->root())) {
        const DavXml::Name kind = DavXml::nameOf(action);
        // Unknown elements are passed over, but a set or remove without a prop child rejects the
        // whole body, including the changes gathered before it.
        if (!kind.isDav("set") && !kind.isDav("remove"))
            continue;
        const xmlNode *prop = DavXml::davChild(action, "prop");
        if (!prop)
            return std::nullopt;
        // A set carries the whole property element as standalone XML, which can be written back
        // later without this document; a remove carries an empty value.
        for (const xmlNode *property : DavXml::elementsIn(prop))
            changes.append({DavXml::nameOf(property), kind.isDav("set") ? DavXml::standalone(property) : QByteArray()});
    }
    if (changes.isEmpty())
        return std::nullopt;
    return changes;
}

} // namespace DavProperties
