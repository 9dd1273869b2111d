/*
 * Feeds bytes to a libxml2 push parser whose callbacks build the tree while the chunk call is
 * still running. The element and text callbacks get the reader back from the parser's user
 * pointer, drop the event once reading has stopped, and pass the rest to the tree builder. Errors
 * go into one string instead, which is logged after the final chunk, so pushed data needs
 * endXML2Plist to finish. The parser context is created once and not reset between documents.
 */
#include "XML2Plist.h"

#include "Log.h"
#include "SaxChunks.h"

#include <QFile>

#include <libxml/SAX2.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

XML2Plist::XML2Plist()
{
    // A SAX1 handler: zero-filled with its "initialized" mark 0. Whitespace that the library
    // might call ignorable is character data here too, and CDATA reaches the character callback
    // because its own entry stays empty. Errors are collected instead of printed to stderr.
    std::memset(&m_XmlSAXHandler, 0, sizeof m_XmlSAXHandler);
    m_XmlSAXHandler.startElement = &XML2Plist::onStartElement;
    m_XmlSAXHandler.endElement = &XML2Plist::onEndElement;
    m_XmlSAXHandler.characters = &XML2Plist::onCharacters;
    m_XmlSAXHandler.ignorableWhitespace = &XML2Plist::onCharacters;
    m_XmlSAXHandler.warning = &XML2Plist::onWarning;
    m_XmlSAXHandler.error = &XML2Plist::onError;
    m_XmlSAXHandler.fatalError = &XML2Plist::onError;
    // The library hands `this` back as the first argument of the callbacks, so the reader must
    // stay at one address while the context lives.
    xmlParser = xmlCreatePushParserCtxt(&m_XmlSAXHandler, this, nullptr, 0, nullptr);
    if (!xmlParser)
        Log::line(QStringLiteral("XML2Plist: cannot create a parser"));
}

XML2Plist::~XML2Plist()
{
    if (xmlParser)
        xmlFreeParserCtxt(xmlParser);
}

void XML2Plist::startXML2Plist()
{
    tree.startDocument();
}

void XML2Plist::pushData(const QByteArray &data)
{
    parseChunks(data, false);
}

void XML2Plist::endXML2Plist()
{
    // Even an empty buffer makes one call to the library, with length 0 and the terminate flag
    // set; that call ends the document.
    parseChunks(QByteArray(), true);
}

bool XML2Plist::loadData(const QByteArray &data)
{
    tree.startDocument();
    parseChunks(data, true);
    return true;
}

bool XML2Plist::loadFile(const QString &path)
{
    // Has to outlive the parse: the array made from the mapping below points into it without
    // owning it, and closing the file would unmap it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::line(QStringLiteral("XML2Plist: cannot read %1").arg(path));
        return loadData(QByteArray());
    }
    // Read in place where the file can be mapped: a large document is not copied first.
    if (const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr)
        return loadData(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()));
    return loadData(file.readAll());
}

std::optional<QVariantMap> XML2Plist::getPlist() const
{
    return tree.root();
}

void XML2Plist::startXMLElement(const xmlChar *name, QVariantMap attributes)
{
    // The test comes before the element is opened: with 255 open one more is accepted, with 256
    // the next start ends the reading. The reason is noted before the parser is stopped, so a
    // complaint caused by the stop cannot take its place.
    if (tree.isAtDepthLimit()) {
        // Never closes now, so the document reads as cut off.
        noteParseError(QStringLiteral("elements nested deeper than %1 levels")
                           .arg(NodeTreeBuilder::kMaxDepth));
        stopped = true;
        if (xmlParser)
            xmlStopParser(xmlParser);
        return;
    }
    tree.startElement(tree.decodeName(name), std::move(attributes));
}

void XML2Plist::endXMLElement(const xmlChar *)
{
    tree.endElement();
}

void XML2Plist::updateXMLTextContent(const xmlChar *bytes, int length)
{
    tree.appendText(reinterpret_cast<const char *>(bytes), length);
}

void XML2Plist::noteParseError(const QString &message)
{
    // Later errors are often consequences of the first, so only that one is kept.
    if (firstError.isEmpty())
        firstError = message;
}

void XML2Plist::parseChunks(const QByteArray &data, bool final)
{
    if (!xmlParser)
        return;
    forEachParserChunk(data, final, [this](const char *bytes, int length, bool terminate) {
        // The return code is not needed here, because errors arrive through onError during this
        // call.
        xmlParseChunk(xmlParser, bytes, length, terminate ? 1 : 0);
    });
    if (final)
        reportParseErrors();
}

void XML2Plist::reportParseErrors()
{
    if (firstError.isEmpty())
        return;
    Log::line(QStringLiteral("XML2Plist: the document is not well-formed: %1").arg(firstError));
    firstError.clear();
}

void XML2Plist::onStartElement(void *reader, const xmlChar *name, const xmlChar **attributes)
{
    auto *self = static_cast<XML2Plist *>(reader);
    if (!self || self->stopped)
        return;
    self->startXMLElement(name, self->tree.attributesFrom(attributes));
}

void XML2Plist::onEndElement(void *reader, const xmlChar *name)
{
    auto *self = static_cast<XML2Plist *>(reader);
    if (self && !self->stopped)
        self->endXMLElement(name);
}

void XML2Plist::onCharacters(void *reader, const xmlChar *bytes, int length)
{
    auto *self = static_cast<XML2Plist *>(reader);
    if (self && !self->stopped)
        self->updateXMLTextContent(bytes, length);
}

void XML2Plist::onWarning(void *, const char *, ...)
{
    // Warnings (a relative namespace address, say) leave the document well-formed.
}

void XML2Plist::onError(void *reader, const char *format, ...)
{
    auto *self = static_cast<XML2Plist *>(reader);
    // Once an error is held, later ones are not even formatted.
    if (!self || !self->firstError.isEmpty())
        return;
    char message[256];
    va_list arguments;
    va_start(arguments, format);
    // Cuts a longer message to 255 bytes plus the closing NUL.
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    const int line = self->xmlParser ? xmlSAX2GetLineNumber(self->xmlParser) : 0;
    // The number is filled in first and the message last, so a "%1" inside the message is not
    // taken for a placeholder. Trimming drops the newline that libxml2 puts at the end of its
    // messages.
    self->noteParseError(QStringLiteral("line %1: %2").arg(line).arg(QString::fromUtf8(message).trimmed()));
}
