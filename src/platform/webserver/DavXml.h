#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct _xmlDoc;
struct _xmlNode;
class QXmlStreamWriter;

// The XML of WebDAV requests and replies. Request bodies are read with libxml2 as plain data:
// no entity substitution, no DTD loaded, no network, no document with a DTD at all, and nothing
// larger than `maximumBodySize`. Safe from any thread (each document is used by one).
namespace DavXml {

constexpr qsizetype maximumBodySize = 1024 * 1024;
inline const QString davNamespace = QStringLiteral("DAV:");

// A property or element name: its namespace and local name.
struct Name
{
    QString space;
    QString local;
    bool operator==(const Name &other) const { return space == other.space && local == other.local; }
    bool isDav(const char *name) const { return space == davNamespace && local == QLatin1String(name); }
};

class Document
{
public:
    // None when the body is not well-formed XML with well-formed namespaces, or has a DTD.
    static std::optional<Document> parse(const QByteArray &body);
    _xmlNode *root() const;

private:
    std::shared_ptr<_xmlDoc> m_doc;
};

Name nameOf(const _xmlNode *element);
// The element children, in order.
QList<_xmlNode *> elementsIn(const _xmlNode *element);
// The first child element with that DAV: name, or none.
_xmlNode *davChild(const _xmlNode *element, const char *name);
// The element and its content as a document of its own, each namespace it uses declared in it.
QByteArray standalone(const _xmlNode *element);
// The element's name read back from a standalone document.
std::optional<Name> nameOfStandalone(const QByteArray &document);

// Opens a DAV: document at its root element; the writer closes what is open at the end.
void startDocument(QXmlStreamWriter &xml, const QString &root);
// Writes the root element of a standalone document (and its content) at the writer's place.
void writeStandalone(QXmlStreamWriter &xml, const QByteArray &document);

} // namespace DavXml
