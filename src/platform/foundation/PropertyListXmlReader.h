#pragma once

#include "SharedTexts.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <libxml/parser.h>

// Reads an XML property list in one SAX pass straight into QVariant values, without the
// intermediate document tree libplist builds (which costs more than the reading itself on large
// lists). It takes the kinds the caches hold (dict, array, string, true, false) and declines
// everything else, so that the general reader decides: a date, data, a number, an element it
// does not know, anything not well-formed, a carriage return anywhere. Declining is never a verdict on the file.
//
// One document per reader; not thread-safe.
class PropertyListXmlReader
{
public:
    // The root value; none when the document holds anything this reader declines.
    static std::optional<QVariant> read(const QByteArray &xml);
    // The same from a file read in pieces, so that a large list's text is never held whole (nor
    // mapped, which counts towards the process's memory as much).
    static std::optional<QVariant> read(QIODevice &file);

private:
    // An open dict or array. A dict's entries are gathered in a std::map so entries that arrive
    // in key order (as written) go in at the end without a search, and the map becomes the
    // QVariantMap by a move.
    struct Container
    {
        bool isDict = false;
        std::map<QString, QVariant> entries;
        QVariantList items;
        std::optional<QString> pendingKey;
    };
    enum class Collecting { Nothing, Key, String };

    // Deeper nesting is left to the general reader.
    static constexpr int kMaxDepth = 256;

    PropertyListXmlReader() = default;
    // Feeds the pieces of a document: `pieces` calls its argument with each piece and whether it
    // is the last, and answers false for a document to decline without reading on.
    using Feed = std::function<void(const char *bytes, int length, bool last)>;
    std::optional<QVariant> parse(const std::function<bool(const Feed &)> &pieces);

    void startElement(const char *name);
    void endElement(const char *name);
    void characters(const char *bytes, int length);
    void decline();
    void deliver(QVariant value);
    QVariant closedContainer();

    static void onStartElement(void *reader, const xmlChar *name, const xmlChar **attributes);
    static void onEndElement(void *reader, const xmlChar *name);
    static void onCharacters(void *reader, const xmlChar *bytes, int length);
    static void onError(void *reader, const char *format, ...);

    xmlParserCtxtPtr parser = nullptr;
    bool declined = false;
    bool sawPlist = false;
    std::vector<Container> open;
    Collecting collecting = Collecting::Nothing;
    QByteArray text;
    std::optional<QVariant> root;
    SharedTexts sharedTexts;
};
