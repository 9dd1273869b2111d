/*
 * Builds a QVariant tree from libxml2's events with a stack of open containers. A start tag opens
 * a container or begins collecting text; an end tag hands the finished value to deliver, which
 * puts it into the innermost open container or makes it the root. Both read forms run through
 * parse, which owns the parser and decides at the end whether there is a result. Once declined is
 * set, further events and pieces are ignored and the tree built so far is dropped.
 */
#include "PropertyListXmlReader.h"

#include "SaxChunks.h"

#include <algorithm>
#include <cstring>

namespace {

bool isBlank(const char *bytes, int length)
{
    return std::all_of(bytes, bytes + length, [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
}

enum class Element { Plist, Dict, Array, Key, String, True, False, Other };

// Element names come from the parser's name dictionary; the first letter picks the only
// candidate, so each name is compared once.
Element elementOf(const char *name)
{
    auto is = [name](const char *candidate, Element element) {
        return std::strcmp(name, candidate) == 0 ? element : Element::Other;
    };
    switch (name[0]) {
    case 'p': return is("plist", Element::Plist);
    case 'd': return is("dict", Element::Dict);
    case 'a': return is("array", Element::Array);
    case 'k': return is("key", Element::Key);
    case 's': return is("string", Element::String);
    case 't': return is("true", Element::True);
    case 'f': return is("false", Element::False);
    default: return Element::Other;
    }
}

} // namespace

std::optional<QVariant> PropertyListXmlReader::read(const QByteArray &xml)
{
    // A carriage return is written raw into a string, and an XML parser reads it back as a line
    // feed; only the general reader keeps it.
    if (xml.isEmpty() || xml.contains('\r'))
        return std::nullopt;
    // A fresh reader for each document: parse does not reset the stack, the root or the flags.
    return PropertyListXmlReader().parse([&xml](const Feed &feed) {
        forEachParserChunk(xml, true, feed);
        return true;
    });
}

std::optional<QVariant> PropertyListXmlReader::read(QIODevice &file)
{
    constexpr qint64 kPieceBytes = 1 << 20;
    QByteArray piece = file.read(kPieceBytes);
    if (piece.isEmpty())
        return std::nullopt;
    return PropertyListXmlReader().parse([&](const Feed &feed) {
        while (!piece.isEmpty()) {
            if (piece.contains('\r'))
                return false;
            // Reads one piece ahead, because the parser must be told which piece is the last and
            // only an empty read shows that. A file of 2.5 MiB arrives as 1, 1 and 0.5 MiB, and
            // the third is fed as the last.
            QByteArray next = file.read(kPieceBytes);
            forEachParserChunk(piece, next.isEmpty(), feed);
            piece = std::move(next);
        }
        return true;
    });
}

std::optional<QVariant> PropertyListXmlReader::parse(const std::function<bool(const Feed &)> &pieces)
{
    // SAX1 with CDATA and whitespace reaching the character callback; errors end the pass
    // instead of being printed.
    xmlSAXHandler handler;
    // Callbacks left null are skipped, and a zero `initialized` field, not XML_SAX2_MAGIC, is what
    // selects the SAX1 callbacks set below.
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = &PropertyListXmlReader::onStartElement;
    handler.endElement = &PropertyListXmlReader::onEndElement;
    handler.characters = &PropertyListXmlReader::onCharacters;
    handler.ignorableWhitespace = &PropertyListXmlReader::onCharacters;
    handler.error = &PropertyListXmlReader::onError;
    handler.fatalError = &PropertyListXmlReader::onError;
    // The context copies the handler, so a local one is enough; `this` comes back as the first
    // argument of each callback.
    parser = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr);
    if (!parser)
        return std::nullopt;
    // Property lists carry a DOCTYPE with a web address; this option forbids fetching anything
    // over the network.
    xmlCtxtUseOptions(parser, XML_PARSE_NONET);
    if (!pieces([this](const char *bytes, int length, bool terminate) {
            if (!declined)
                xmlParseChunk(parser, bytes, length, terminate ? 1 : 0);
        }))
        decline();
    xmlFreeParserCtxt(parser);
    parser = nullptr;
    // A plist element with no value in it passes this test but leaves root unset, so the result is
    // empty then too.
    if (declined || !open.empty() || collecting != Collecting::Nothing)
        return std::nullopt;
    return std::move(root);
}

void PropertyListXmlReader::startElement(const char *name)
{
    // Keys and strings hold text only; a tag inside one declines the document.
    if (collecting != Collecting::Nothing) {
        decline();
        return;
    }
    // Keeps the buffer's capacity for the next text, where clear() would free it.
    text.resize(0);
    switch (elementOf(name)) {
    case Element::Plist:
        if (sawPlist || !open.empty() || root)
            decline();
        sawPlist = true;
        return;
    case Element::Dict:
    case Element::Array:
        // 256 containers may be open at once; the 257th declines. The skipped push does no harm,
        // as no later event reaches the stack.
        if (int(open.size()) >= kMaxDepth)
            decline();
        else
            open.emplace_back().isDict = name[0] == 'd';
        return;
    case Element::Key:
        // A key belongs directly in a dict with no other key waiting, so two keys in a row
        // decline.
        if (open.empty() || !open.back().isDict || open.back().pendingKey)
            decline();
        collecting = Collecting::Key;
        return;
    case Element::String:
        collecting = Collecting::String;
        return;
    case Element::True:
    case Element::False:
        return;
    case Element::Other:
        decline();
        return;
    }
}

// The parser has already matched the end tag to its start tag, so the name tells which start case
// ran before.
void PropertyListXmlReader::endElement(const char *name)
{
    collecting = Collecting::Nothing;
    switch (elementOf(name)) {
    case Element::Dict:
    case Element::Array:
        // The container is popped before delivery, so the value lands in its parent: in a dict
        // with key "a" and an array, the closing array tag leaves the dict on top, and the list is
        // stored under "a".
        deliver(closedContainer());
        return;
    case Element::Key:
        // startElement let this key in only with a dict on top, and nothing can open or close in
        // between, so open.back() is that dict.
        open.back().pendingKey = sharedTexts.fromUtf8(text.constData(), text.size());
        return;
    case Element::String:
        deliver(sharedTexts.fromUtf8(text.constData(), text.size()));
        return;
    case Element::True:
    case Element::False:
        deliver(name[0] == 't');
        return;
    case Element::Plist:
    case Element::Other:
        return;
    }
}

void PropertyListXmlReader::characters(const char *bytes, int length)
{
    // The parser may hand over one text in several calls, so the bytes are gathered here and
    // converted to a QString only at the end tag.
    if (collecting != Collecting::Nothing)
        text.append(bytes, length);
    else if (!isBlank(bytes, length))
        decline();
}

// Nothing clears the flag, and it discards the whole result, so a caller may carry on to its own
// return with its state half changed.
void PropertyListXmlReader::decline()
{
    declined = true;
    if (parser)
        xmlStopParser(parser);
}

QVariant PropertyListXmlReader::closedContainer()
{
    Container closed = std::move(open.back());
    open.pop_back();
    // A key still waiting when its dict closes has no value.
    if (closed.pendingKey)
        decline();
    if (closed.isDict)
        return QVariantMap(std::move(closed.entries));
    return std::move(closed.items);
}

void PropertyListXmlReader::deliver(QVariant value)
{
    if (open.empty()) {
        // Declines a second top-level value, and one that comes before any plist element.
        if (root || !sawPlist)
            decline();
        root = std::move(value);
        return;
    }
    Container &into = open.back();
    if (!into.isDict) {
        into.items.append(std::move(value));
        return;
    }
    // A value in a dict needs a key before it.
    if (!into.pendingKey) {
        decline();
        return;
    }
    // A repeated key keeps its last value.
    into.entries.insert_or_assign(into.entries.end(), std::move(*into.pendingKey), std::move(value));
    // Moving out of the optional leaves it engaged, so without the reset the next key would be
    // taken for a second one in a row.
    into.pendingKey.reset();
}

void PropertyListXmlReader::onStartElement(void *reader, const xmlChar *name, const xmlChar **)
{
    // The guard below matters because the parser may still deliver events after it was told to
    // stop.
    auto *self = static_cast<PropertyListXmlReader *>(reader);
    if (!self->declined)
        self->startElement(reinterpret_cast<const char *>(name));
}

void PropertyListXmlReader::onEndElement(void *reader, const xmlChar *name)
{
    auto *self = static_cast<PropertyListXmlReader *>(reader);
    if (!self->declined)
        self->endElement(reinterpret_cast<const char *>(name));
}

void PropertyListXmlReader::onCharacters(void *reader, const xmlChar *bytes, int length)
{
    auto *self = static_cast<PropertyListXmlReader *>(reader);
    if (!self->declined)
        self->characters(reinterpret_cast<const char *>(bytes), length);
}

// Takes the printf-style arguments libxml2 passes and ignores them; errors the parser could
// recover from decline the document as well.
void PropertyListXmlReader::onError(void *reader, const char *, ...)
{
    static_cast<PropertyListXmlReader *>(reader)->decline();
}
