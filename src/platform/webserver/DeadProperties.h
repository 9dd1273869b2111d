#pragma once

#include "DavXml.h"
#include "DocumentPath.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The properties clients store on a shared item (WebDAV PROPPATCH), kept as extended
// attributes of the file itself, named "user.livetv.prop.<namespace>.<name>" with the namespace
// percent-encoded. They move and vanish with the file, and no listing shows them. Each value is
// the property element as a standalone XML document (DavXml::standalone). Items are reached
// beneath the share's root (DocumentPath::open). Safe from any thread.
namespace DeadProperties {

struct Property
{
    DavXml::Name name;
    QByteArray element;
};

// What a client may store on one item: so many properties, each element of at most so many bytes.
constexpr int mostPerItem = 64;
constexpr qsizetype longestElement = 4096;

// 0 when stored, else the error that stopped it: EFBIG for an element longer than longestElement,
// EDQUOT for a new property on an item that holds mostPerItem, the file system keeps no such
// attribute (no room, name too long, not supported), or the item could not be opened (another
// client removed it, or swapped it for a link that leads out).
int set(const DocumentPath &share, const QString &relative, const DavXml::Name &name, const QByteArray &element);
// Removing a property that is not there succeeds (0); else as set().
int remove(const DocumentPath &share, const QString &relative, const DavXml::Name &name);
QList<Property> all(const DocumentPath &share, const QString &relative);
// The same for an item opened for reading.
QList<Property> all(int item);
// Copies the properties of the open item `from` to the open item `to` (FileOperations::CopyExtras).
void copy(int from, int to);

} // namespace DeadProperties
