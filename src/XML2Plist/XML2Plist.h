#pragma once

#include "NodeTreeBuilder.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <libxml/parser.h>

#include <optional>

// Reads an XML document into a NodeDictionary tree: every element becomes
// {"Name", "Attribute", "Content", "Children"}, where "Content" is all character data directly
// inside the element (whitespace between children, CDATA and resolved references included),
// never trimmed.
//
// Sits on libxml2's push parser with a SAX1 handler, so attributes arrive as a flat list and
// no entity of a DTD is ever expanded, nor any external DTD or entity loaded.
//
// One reader reads one document: init, startXML2Plist, pushData any number of times,
// endXML2Plist, getPlist; or init, loadData, getPlist. Callbacks run synchronously inside the
// chunk call. A document that is not well-formed yields what was read before the library
// stopped; when the root element never closed, getPlist is empty. One thread at a time.
class XML2Plist
{
public:
    XML2Plist();
    ~XML2Plist();
    XML2Plist(const XML2Plist &) = delete;
    XML2Plist &operator=(const XML2Plist &) = delete;

    void startXML2Plist();
    void pushData(const QByteArray &data);
    void endXML2Plist();
    // The whole document as one final chunk. Always true: a bad document shows in getPlist.
    bool loadData(const QByteArray &data);
    // A file that cannot be read parses as an empty document. Always true.
    bool loadFile(const QString &path);

    // Before reading: elements equal to element dictionaries of `held` (a tree read earlier, in
    // use) are taken from it, so a document that mostly repeats it costs little memory of its own.
    void shareSubtreesWith(const QVariant &held) { tree.shareSubtreesWith(held); }

    // The root element once it has closed; empty before, and for a document cut off early.
    std::optional<QVariantMap> getPlist() const;

    // The SAX steps, called by the parser's callbacks.
    void startXMLElement(const xmlChar *name, QVariantMap attributes);
    void endXMLElement(const xmlChar *name);
    void updateXMLTextContent(const xmlChar *bytes, int length);

private:
    static void onStartElement(void *reader, const xmlChar *name, const xmlChar **attributes);
    static void onEndElement(void *reader, const xmlChar *name);
    static void onCharacters(void *reader, const xmlChar *bytes, int length);
    static void onError(void *reader, const char *format, ...);
    static void onWarning(void *reader, const char *format, ...);

    void parseChunks(const QByteArray &data, bool final);
    void noteParseError(const QString &message);
    void reportParseErrors();

    xmlSAXHandler m_XmlSAXHandler;
    xmlParserCtxtPtr xmlParser = nullptr;
    NodeTreeBuilder tree{NodeTreeBuilder::Form::Xml};
    bool stopped = false;  // reading ended early: callbacks still queued in the library are ignored
    QString firstError;    // the library's first complaint, logged once the document ends
};
