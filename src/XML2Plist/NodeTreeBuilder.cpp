#include "NodeTreeBuilder.h"

#include "TextRules.h"

#include <QVarLengthArray>

#include <cstring>
#include <map>

NodeTreeBuilder::NodeTreeBuilder(Form form)
    : form(form)
{
}

void NodeTreeBuilder::startDocument()
{
    parserStack.clear();
    openCount = 0;
}

void NodeTreeBuilder::shareSubtreesWith(const QVariant &held)
{
    if (form == Form::Xml)
        knownSubtrees.index(held);
}

void NodeTreeBuilder::startElement(const QString &name, QVariantMap attributes)
{
    if (openCount == int(parserStack.size()))
        parserStack.emplace_back();
    OpenElement &element = parserStack[openCount++];
    element.name = name;
    element.attributes = std::move(attributes);
    if (qsizetype(element.content.capacity()) > kKeptBufferCapacity)
        element.content = std::string();
    else
        element.content.clear();
    if (qsizetype(element.children.capacity() * sizeof(QVariant)) > kKeptBufferCapacity)
        element.children = std::vector<QVariant>();
    else
        element.children.clear();
    element.childHashes.clear();
}

void NodeTreeBuilder::endElement()
{
    // A stray end event (after the root closed) has no element to close.
    if (openCount == 0)
        return;
    OpenElement &element = parserStack[--openCount];
    if (form == Form::Xml && !knownSubtrees.isEmpty()) {
        const QString content = decodeText(element.content.data(), qsizetype(element.content.size()));
        const size_t hash = KnownSubtrees::elementHash(element.attributes, element.childHashes, content, element.name);
        QVariantMap node = knownSubtrees.shared(closedNode(element, content), hash);
        if (openCount > 0)
            parserStack[openCount - 1].childHashes.push_back(hash);
        adopt(std::move(node));
        return;
    }
    adopt(form == Form::Xml
              ? closedNode(element, decodeText(element.content.data(), qsizetype(element.content.size())))
              : closedNode(element, std::nullopt));
}

void NodeTreeBuilder::adopt(QVariantMap node)
{
    if (openCount > 0) {
        parserStack[openCount - 1].children.emplace_back(std::move(node));
        return;
    }
    rootNode = std::move(node);
    // The held tree is not needed past the document.
    knownSubtrees.clear();
}

void NodeTreeBuilder::appendText(const char *bytes, int length)
{
    // Text outside every element (after the root closed) belongs to nothing.
    if (openCount == 0 || length <= 0)
        return;
    OpenElement &element = parserStack[openCount - 1];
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
    element.children.emplace_back(std::move(child));
}

void NodeTreeBuilder::closeAllOpenElements()
{
    while (openCount > 0)
        endElement();
}

QVariantList NodeTreeBuilder::takeChildren(OpenElement &element)
{
    QVariantList children(std::make_move_iterator(element.children.begin()),
                          std::make_move_iterator(element.children.end()));
    element.children.clear();
    return children;
}

QVariantMap NodeTreeBuilder::closedNode(OpenElement &element, const std::optional<QString> &content)
{
    // A copy of the form's key tree takes no key comparison; the values are moved in after it.
    std::map<QString, QVariant> node(form == Form::Xml ? xmlNodeKeys() : htmlNodeKeys());
    auto slot = node.begin();
    (slot++)->second = QVariant(std::move(element.attributes));
    (slot++)->second = QVariant(takeChildren(element));
    if (content)
        (slot++)->second = QVariant(*content);
    slot->second = QVariant(element.name);
    return QVariantMap(std::move(node));
}

const std::map<QString, QVariant> &NodeTreeBuilder::xmlNodeKeys()
{
    static const std::map<QString, QVariant> keys{
        {NodeKey::Attribute, {}}, {NodeKey::Children, {}}, {NodeKey::Content, {}}, {NodeKey::Name, {}}};
    return keys;
}

const std::map<QString, QVariant> &NodeTreeBuilder::htmlNodeKeys()
{
    static const std::map<QString, QVariant> keys{{NodeKey::Attribute, {}}, {NodeKey::Children, {}}, {NodeKey::Name, {}}};
    return keys;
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
    if (!attributes)
        return QVariantMap();
    attributeSetKey.clear();
    int pairs = 0;
    for (; attributes[2 * pairs] && attributes[2 * pairs + 1]; ++pairs) {
        for (const xmlChar *text : {attributes[2 * pairs], attributes[2 * pairs + 1]})
            attributeSetKey.append(reinterpret_cast<const char *>(text)).push_back('\0');
    }
    const QByteArray key = QByteArray::fromRawData(attributeSetKey.data(), qsizetype(attributeSetKey.size()));
    const auto known = attributeSets.constFind(key);
    if (known != attributeSets.constEnd())
        return *known;
    const AttributeShape &shape = shapeOf(attributes, pairs);
    std::map<QString, QVariant> result(shape.keys);
    QVarLengthArray<std::map<QString, QVariant>::iterator, 8> positions;
    for (auto slot = result.begin(); slot != result.end(); ++slot)
        positions.append(slot);
    for (int i = 0; i < pairs; ++i) {
        const char *value = reinterpret_cast<const char *>(attributes[2 * i + 1]);
        const size_t length = std::strlen(value);
        QString text = decodeText(value, qsizetype(length));
        // libxml2, not asked to replace entities (that would load external ones too), hands an
        // escaped ampersand in an XML attribute back as the reference "&#38;"; the value is the
        // text with the ampersand, as in element text and in the HTML form.
        if (form == Form::Xml && std::memchr(value, '&', length))
            text.replace(QLatin1String("&#38;"), QLatin1String("&"));
        positions[shape.slotOf[size_t(i)]]->second = std::move(text);
    }
    QVariantMap set(std::move(result));
    if (attributeSets.size() >= kAttributeSetLimit)
        attributeSets.clear();
    attributeSets.insert(QByteArray(key.constData(), key.size()), set);
    return set;
}

const NodeTreeBuilder::AttributeShape &NodeTreeBuilder::shapeOf(const xmlChar **attributes, int pairs)
{
    QVarLengthArray<const xmlChar *, 16> names;
    for (int i = 0; i < pairs; ++i)
        names.append(attributes[2 * i]);
    const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char *>(names.data()),
                                                   qsizetype(names.size() * sizeof(const xmlChar *)));
    const auto sameNames = [&](const AttributeShape &shape) {
        for (int i = 0; i < pairs; ++i) {
            if (shape.names[size_t(i)] != reinterpret_cast<const char *>(names[i]))
                return false;
        }
        return true;
    };
    if (const auto known = attributeShapes.constFind(key); known != attributeShapes.constEnd() && sameNames(*known))
        return *known;
    AttributeShape shape;
    std::vector<QString> decoded;
    for (const xmlChar *name : names) {
        shape.names.emplace_back(reinterpret_cast<const char *>(name));
        decoded.push_back(decodeName(name));
        shape.keys.try_emplace(decoded.back());
    }
    for (const QString &name : decoded)
        shape.slotOf.push_back(int(std::distance(shape.keys.begin(), shape.keys.find(name))));
    if (attributeShapes.size() >= kAttributeSetLimit)
        attributeShapes.clear();
    return *attributeShapes.insert(QByteArray(key.constData(), key.size()), std::move(shape));
}
