#pragma once

#include "DavXml.h"
#include "DeadProperties.h"
#include "DocumentPath.h"
#include "FileOperations.h"
#include "LockTable.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QXmlStreamWriter;

// The properties of the share's items as PROPFIND and PROPPATCH read and write them: the live
// ones the server keeps (type, name, dates, tag, length, content type, locks), and the dead ones
// clients stored (DeadProperties). Safe from any thread.
namespace DavProperties {

// What PROPFIND asks for: every property, only their names, or the listed ones.
struct Query
{
    enum Kind { All, Names, Listed } kind = All;
    QList<DavXml::Name> listed;
};
// An empty body asks for every property; none when the body is no PROPFIND request.
std::optional<Query> queryOf(const QByteArray &body);

// One change asked by PROPPATCH, in the order given.
struct Change
{
    DavXml::Name name;
    QByteArray element; // the new property as a standalone document; empty: remove it
};
// None when the body is no PROPPATCH request or asks for no change.
std::optional<QList<Change>> changesOf(const QByteArray &body);

// One item as PROPFIND describes it.
struct Item
{
    DocumentPath::Place place;
    FileOperations::Entry entry;
    QList<LockTable::Lock> locks; // the locks that cover it
    QList<DeadProperties::Property> dead;
};

// <D:response> for the item with what the query asks, found ones under 200, missing under 404.
void writeResponse(QXmlStreamWriter &xml, const Item &item, const Query &query);
// <D:activelock>; `rootIsCollection` gives the lock root's href its closing "/".
void writeActiveLock(QXmlStreamWriter &xml, const LockTable::Lock &lock, bool rootIsCollection);
// <D:propstat> with the properties `properties` writes and the status line.
void writePropstat(QXmlStreamWriter &xml, const QString &status, const std::function<void()> &properties,
                   const QString &description = QString());
// The href of an item, escaped, with a closing "/" for a collection.
QString hrefOf(const QString &relative, bool isDirectory);

} // namespace DavProperties
