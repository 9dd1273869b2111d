#pragma once

#include "NodeTreeBuilder.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <libxml/HTMLparser.h>

#include <optional>

// Reads a web page (UTF-8, whatever charset it declares) into a NodeDictionary tree of the HTML
// form: every element becomes {"Name", "Attribute", "Children"} with names in lower case, and
// every piece of character data that the library reports becomes a text child
// {"Name": "Content", "Value": text}. Pieces are never merged, whitespace runs between elements
// included, so a run of text may be several neighbouring text children. A piece that is not
// UTF-8 is dropped.
//
// Sits on libxml2's HTML push parser with a SAX1 handler. The parser supplies the html and body
// elements a page leaves out and closes every open element when the input ends, so even a cut-off
// page yields its root. A page nested deeper than NodeTreeBuilder::kMaxDepth (text children
// counted as a level) is read up to there and closed as if it ended. Same calling order as
// XML2Plist; one thread at a time.
class HTML2Plist
{
public:
    HTML2Plist();
    ~HTML2Plist();
    HTML2Plist(const HTML2Plist &) = delete;
    HTML2Plist &operator=(const HTML2Plist &) = delete;

    void startHTML2Plist();
    void pushData(const QByteArray &data);
    void endHTML2Plist();
    bool loadData(const QByteArray &data);
    bool loadFile(const QString &path);

    std::optional<QVariantMap> getPlist() const;

    // The SAX steps, called by the parser's callbacks.
    void startHTMLElement(const xmlChar *name, QVariantMap attributes);
    void endHTMLElement(const xmlChar *name);
    void updateHTMLTextContent(const xmlChar *bytes, int length);

private:
    static void onStartElement(void *reader, const xmlChar *name, const xmlChar **attributes);
    static void onEndElement(void *reader, const xmlChar *name);
    static void onCharacters(void *reader, const xmlChar *bytes, int length);
    static void onDiagnostic(void *reader, const char *format, ...);

    void parseChunks(const QByteArray &data, bool final);
    void stopAtDepthLimit();

    htmlSAXHandler m_htmlSAXHandler;
    htmlParserCtxtPtr htmlParser = nullptr;
    NodeTreeBuilder tree{NodeTreeBuilder::Form::Html};
    bool stopped = false; // reading ended early: callbacks still queued in the library are ignored
};
