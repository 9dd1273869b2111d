#include "NodeTreeBuilder.h"

#include "TextRules.h"

#include <cstring>

NodeTreeBuilder::NodeTreeBuilder(Form form)
    : form(form)
{
}

void NodeTreeBuilder::startDocument()
{
    parserStack.clear();
}

void NodeTreeBuilder::startElement(const QString &name, QVariantMap attributes)
{
    parserStack.push_back(OpenElement{name, std::move(attributes), {}, {}});
}

void NodeTreeBuilder::endElement()
{
    // A stray end event (text or tags after the root closed) has no element to close.
    if (parserStack.empty())
        return;
    QVariantMap node = closedNode(parserStack.back());
    parserStack.pop_back();
    if (parserStack.empty())
        rootNode = std::move(node);
    else
        parserStack.back().children.append(std::move(node));
}

void NodeTreeBuilder::appendText(const char *bytes, int length)
{
    if (parserStack.empty() || length <= 0)
        return;
    OpenElement &element = parserStack.back();
    if (form == Form::Xml) {
        // libxml2 reports XML text as valid UTF-8 and never splits a character, so keeping the
        // bytes and decoding them once when the element closes gives the same text, faster.
        element.content.append(bytes, length);
        return;
    }
    // HTML: each piece is a text child of its own; a piece that is not UTF-8 is dropped.
    std::optional<QString> text = Text::decodeUtf8Strict(QByteArray::fromRawData(bytes, length));
    if (!text)
        return;
    QVariantMap child;
    child.insert(NodeKey::Name, NodeKey::Content);
    child.insert(NodeKey::Value, *text);
    element.children.append(child);
}

void NodeTreeBuilder::closeAllOpenElements()
{
    while (!parserStack.empty())
        endElement();
}

QVariantMap NodeTreeBuilder::closedNode(OpenElement &element) const
{
    QVariantMap node;
    node.insert(NodeKey::Name, element.name);
    node.insert(NodeKey::Attribute, std::move(element.attributes));
    if (form == Form::Xml)
        node.insert(NodeKey::Content, QString::fromUtf8(element.content));
    node.insert(NodeKey::Children, std::move(element.children));
    return node;
}

QString NodeTreeBuilder::decodeName(const xmlChar *name)
{
    const char *bytes = reinterpret_cast<const char *>(name);
    const size_t length = std::strlen(bytes);
    auto found = nameCache.find(name);
    if (found != nameCache.end() && size_t(found->bytes.size()) == length
        && std::memcmp(found->bytes.constData(), bytes, length) == 0)
        return found->text;
    CachedName entry{QByteArray(bytes, qsizetype(length)), QString::fromUtf8(bytes, qsizetype(length))};
    const QString text = entry.text;
    // Names that do not come from the library's dictionary would each bring a new address.
    if (nameCache.size() >= kNameCacheLimit)
        nameCache.clear();
    nameCache.insert(name, std::move(entry));
    return text;
}

QVariantMap NodeTreeBuilder::attributesFrom(const xmlChar **attributes)
{
    QVariantMap result;
    if (!attributes)
        return result;
    for (int i = 0; attributes[i]; i += 2) {
        if (!attributes[i + 1])
            break;
        result.insert(decodeName(attributes[i]),
                      QString::fromUtf8(reinterpret_cast<const char *>(attributes[i + 1])));
    }
    return result;
}
