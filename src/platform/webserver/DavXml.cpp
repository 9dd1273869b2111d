/*
 * Reads request bodies with libxml2 into a tree, and turns single elements into documents of their
 * own that can be stored as bytes and replayed into a reply through Qt's stream classes. A request
 * is parsed once, then walked from its root by child elements and compared by namespace and local
 * name. The node pointers handed out belong to the tree, so they are valid only while a Document
 * holding it lives.
 */
#include "DavXml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace DavXml {

std::optional<Document> Document::parse(const QByteArray &body)
{
    // Checked ahead of the parser, so the size also fits the int it is cast to below.
    if (body.size() > maximumBodySize)
        return std::nullopt;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return std::nullopt;
    // NOCDATA turns CDATA sections into plain text nodes, so a copied element is written out with
    // ordinary escaped text.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    xmlDocPtr doc = xmlCtxtReadMemory(context, body.constData(), int(body.size()), "request.xml", nullptr, options);
    // A namespace error (an undeclared prefix, an empty prefixed namespace) leaves the document
    // readable to libxml2, but its names would mean nothing.
    const bool sound = doc && context->wellFormed && context->nsWellFormed && !doc->intSubset && xmlDocGetRootElement(doc);
    xmlFreeParserCtxt(context);
    if (!sound) {
        // The pointer may be null here, when the parser built no tree; xmlFreeDoc() accepts that.
        xmlFreeDoc(doc);
        return std::nullopt;
    }
    Document document;
    // Copies of a Document share one tree, and the last of them frees it.
    document.m_doc.reset(doc, xmlFreeDoc);
    return document;
}

xmlNodePtr Document::root() const
{
    return xmlDocGetRootElement(m_doc.get());
}

Name nameOf(const xmlNode *element)
{
    Name name;
    // The namespace is compared by its address, not its prefix: <a:prop xmlns:a="DAV:"> and <prop
    // xmlns="DAV:"> both give "DAV:" and "prop". Without a namespace, `space` stays empty.
    if (element->ns && element->ns->href)
        name.space = QString::fromUtf8(reinterpret_cast<const char *>(element->ns->href));
    name.local = QString::fromUtf8(reinterpret_cast<const char *>(element->name));
    return name;
}

QList<xmlNodePtr> elementsIn(const xmlNode *element)
{
    QList<xmlNodePtr> elements;
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            elements.append(child);
    }
    return elements;
}

xmlNodePtr davChild(const xmlNode *element, const char *name)
{
    for (xmlNodePtr child : elementsIn(element)) {
        if (nameOf(child).isDav(name))
            return child;
    }
    return nullptr;
}

QByteArray standalone(const xmlNode *element)
{
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr copy = xmlDocCopyNode(const_cast<xmlNode *>(element), doc, 1);
    xmlDocSetRootElement(doc, copy);
    // A prefix is often declared on an ancestor that stays behind; the copy needs its own
    // declaration to be readable alone.
    xmlReconciliateNs(doc, copy);
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
    // The bytes are copied, so libxml2's buffer can be freed right after.
    const QByteArray result(reinterpret_cast<const char *>(text), size);
    xmlFree(text);
    xmlFreeDoc(doc);
    return result;
}

std::optional<Name> nameOfStandalone(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    // Stops at the first start tag, so damage further on goes unnoticed; a reader error before it
    // ends the loop with none.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return Name {reader.namespaceUri().toString(), reader.name().toString()};
    }
    return std::nullopt;
}

void startDocument(QXmlStreamWriter &xml, const QString &root)
{
    xml.writeStartDocument();
    // Written ahead of the root element, so the declaration lands on it and later DAV: elements
    // can share the prefix.
    xml.writeNamespace(davNamespace, QStringLiteral("D"));
    xml.writeStartElement(davNamespace, root);
}

// Names and text are replayed, not copied: the writer declares each namespace it needs, so the
// element keeps its meaning wherever it lands.
void writeStandalone(QXmlStreamWriter &xml, const QByteArray &document)
{
    QXmlStreamReader reader(document);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            xml.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                xml.writeAttribute(attribute.namespaceUri().toString(), attribute.name().toString(),
                                   attribute.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            xml.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            // Text outside the root element is dropped.
            if (depth > 0)
                xml.writeCharacters(reader.text().toString());
            break;
        default:
            break;
        }
    }
}

} // namespace DavXml
