/*
 * Feeds HTML to libxml2's push parser and turns its callbacks into calls on a NodeTreeBuilder,
 * whose root getPlist returns. A page arrives in pieces through startHTML2Plist, pushData and
 * endHTML2Plist, in that order, or whole through loadData. Input passes through parseChunks, and
 * the static callbacks lead back to the object's own element and text steps. The stopped flag ties
 * the two sides together: once the depth limit sets it, further input and callbacks are ignored.
 */
#include "HTML2Plist.h"

#include "Log.h"
#include "SaxChunks.h"

#include <QFile>

#include <cstring>

HTML2Plist::HTML2Plist()
{
    // A SAX1 handler, as for XML. Web pages are rarely valid, so the parser's complaints are
    // routine and silenced rather than printed to stderr.
    std::memset(&m_htmlSAXHandler, 0, sizeof m_htmlSAXHandler);
    m_htmlSAXHandler.startElement = &HTML2Plist::onStartElement;
    m_htmlSAXHandler.endElement = &HTML2Plist::onEndElement;
    m_htmlSAXHandler.characters = &HTML2Plist::onCharacters;
    // Whitespace that the parser calls ignorable takes the same path as other text, so it is kept
    // in the tree.
    m_htmlSAXHandler.ignorableWhitespace = &HTML2Plist::onCharacters;
    m_htmlSAXHandler.warning = &HTML2Plist::onDiagnostic;
    m_htmlSAXHandler.error = &HTML2Plist::onDiagnostic;
    m_htmlSAXHandler.fatalError = &HTML2Plist::onDiagnostic;
    // The object is registered as user data and comes back as the first argument of the element
    // and text callbacks. It must therefore stay at one address while the parser lives.
    htmlParser = htmlCreatePushParserCtxt(&m_htmlSAXHandler, this, nullptr, 0, nullptr,
                                          XML_CHAR_ENCODING_UTF8);
    if (!htmlParser) {
        Log::line(QStringLiteral("HTML2Plist: cannot create a parser"));
        // Without a parser the object stays usable: parseChunks then returns at once and nothing
        // is added to the tree.
        return;
    }
    // Pages arrive already converted to UTF-8 but keep the charset their server declared; the
    // parser would switch to that charset at the meta tag and mangle every character after it.
    htmlCtxtUseOptions(htmlParser, HTML_PARSE_IGNORE_ENC);
}

HTML2Plist::~HTML2Plist()
{
    if (htmlParser)
        htmlFreeParserCtxt(htmlParser);
}

void HTML2Plist::startHTML2Plist()
{
    tree.startDocument();
}

void HTML2Plist::pushData(const QByteArray &data)
{
    parseChunks(data, false);
}

void HTML2Plist::endHTML2Plist()
{
    // The empty last chunk tells the parser that the input has ended, which makes it close the
    // elements still open.
    parseChunks(QByteArray(), true);
}

bool HTML2Plist::loadData(const QByteArray &data)
{
    tree.startDocument();
    parseChunks(data, true);
    return true;
}

bool HTML2Plist::loadFile(const QString &path)
{
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    else
        Log::line(QStringLiteral("HTML2Plist: cannot read %1").arg(path));
    parseChunks(data, true);
    return true;
}

std::optional<QVariantMap> HTML2Plist::getPlist() const
{
    return tree.root();
}

void HTML2Plist::startHTMLElement(const xmlChar *name, QVariantMap attributes)
{
    // Checked before the element is opened, so the tree never grows past the limit.
    if (tree.isAtDepthLimit())
        return stopAtDepthLimit();
    tree.startElement(tree.decodeName(name), std::move(attributes));
}

void HTML2Plist::endHTMLElement(const xmlChar *)
{
    // The name is not needed, because the parser reports ends in nesting order.
    tree.endElement();
}

void HTML2Plist::updateHTMLTextContent(const xmlChar *bytes, int length)
{
    // An empty piece does not end the reading, even at the limit.
    if (length > 0 && tree.isAtDepthLimit())
        return stopAtDepthLimit();
    tree.appendText(reinterpret_cast<const char *>(bytes), length);
}

void HTML2Plist::stopAtDepthLimit()
{
    Log::line(QStringLiteral("HTML2Plist: the page nests elements deeper than %1 levels; reading stops there")
                  .arg(NodeTreeBuilder::kMaxDepth));
    // What was read stays: the open elements close as the parser closes them at the end of input.
    stopped = true;
    if (htmlParser)
        xmlStopParser(htmlParser);
    // Done by hand because the flag set above makes onEndElement ignore the parser's own closing
    // calls.
    tree.closeAllOpenElements();
}

void HTML2Plist::parseChunks(const QByteArray &data, bool final)
{
    if (!htmlParser || stopped)
        return;
    forEachParserChunk(data, final, [this](const char *bytes, int length, bool terminate) {
        // Checked again for each chunk, since a callback during the previous one may have hit the
        // depth limit.
        if (!stopped)
            htmlParseChunk(htmlParser, bytes, length, terminate ? 1 : 0);
    });
}

void HTML2Plist::onStartElement(void *reader, const xmlChar *name, const xmlChar **attributes)
{
    auto *self = static_cast<HTML2Plist *>(reader);
    if (!self || self->stopped)
        return;
    self->startHTMLElement(name, self->tree.attributesFrom(attributes));
}

void HTML2Plist::onEndElement(void *reader, const xmlChar *name)
{
    auto *self = static_cast<HTML2Plist *>(reader);
    if (self && !self->stopped)
        self->endHTMLElement(name);
}

void HTML2Plist::onCharacters(void *reader, const xmlChar *bytes, int length)
{
    auto *self = static_cast<HTML2Plist *>(reader);
    if (self && !self->stopped)
        self->updateHTMLTextContent(bytes, length);
}

void HTML2Plist::onDiagnostic(void *, const char *, ...)
{
}
