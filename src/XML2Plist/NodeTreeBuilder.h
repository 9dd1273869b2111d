#pragma once

#include "KnownSubtrees.h"
#include "SharedTexts.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <libxml/xmlstring.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// The keys of a NodeDictionary, the plain-dictionary form of one parsed element.
namespace NodeKey {
inline const QString Name = QStringLiteral("Name");
inline const QString Attribute = QStringLiteral("Attribute");
inline const QString Content = QStringLiteral("Content");
inline const QString Children = QStringLiteral("Children");
inline const QString Value = QStringLiteral("Value");
} // namespace NodeKey

// Turns the start, end and character events of a SAX pass into a NodeDictionary tree. Shared by
// the XML and HTML readers, which differ only in where text goes: the XML form joins an element's
// text into its "Content", the HTML form makes each piece a text child of its own.
//
// Open elements are kept as plain records and become dictionaries only when they close, so a
// child is appended to a list that no one else shares (no copy per child, however wide the
// element). One builder per document; not thread-safe.
class NodeTreeBuilder
{
public:
    enum class Form { Xml, Html };

    // Deeper than this, a document is not read further: the tree is built by recursion-free code,
    // but its readers (and the destruction of nested dictionaries) recurse once per level.
    // libxml2 holds XML documents to the same depth unless told otherwise.
    static constexpr int kMaxDepth = 256;

    explicit NodeTreeBuilder(Form form);

    // A new empty stack of open elements; the root found so far stays.
    void startDocument();
    // XML form: elements of the coming document equal to element dictionaries of `held` are
    // taken from it (KnownSubtrees) until the root closes.
    void shareSubtreesWith(const QVariant &held);

    void startElement(const QString &name, QVariantMap attributes);
    // Closes the innermost open element. The library reports properly nested events, so the
    // name given to the end callback is not needed.
    void endElement();
    void appendText(const char *bytes, int length);
    // Closes every open element, innermost first, as if their end tags had come.
    void closeAllOpenElements();

    // Anything inside the innermost open element now would lie deeper than kMaxDepth: a child
    // element, and in the HTML form a text child too, being a dictionary level of its own.
    bool isAtDepthLimit() const { return openCount >= kMaxDepth; }
    std::optional<QVariantMap> root() const { return rootNode; }

    // Element and attribute names recur thousands of times in one document; libxml2 hands them
    // out from its name dictionary, so the same pointer usually brings the same bytes again. The
    // bytes are still compared, so a reused address can never give a wrong name.
    QString decodeName(const xmlChar *name);
    // The flat SAX1 list name, value, name, value, ..., NULL (itself possibly NULL). The walk stops
    // at a name that has no value, as a valueless HTML attribute arrives. Elements with the same
    // attributes (the streams of every channel, say) share one dictionary.
    QVariantMap attributesFrom(const xmlChar **attributes);

    QString decodeText(const char *bytes, qsizetype length) { return sharedTexts.fromUtf8(bytes, length); }

private:
    struct OpenElement
    {
        QString name;
        QVariantMap attributes;
        std::string content; // XML form: the element's own character data, still UTF-8
        // Gathered here and made into a list of exactly their number when the element closes.
        std::vector<QVariant> children;
        std::vector<size_t> childHashes; // while sharing with a held tree
    };
    struct CachedName
    {
        QByteArray bytes;
        QString text;
    };

    // The attribute names of a kind of element, in the order the parser gives them, as the key
    // tree of its attribute dictionaries: a copy of `keys` takes no key comparison, and the
    // value of the i-th attribute goes to the key at position slotOf[i] (a repeated name keeps
    // its last value, as inserting would).
    struct AttributeShape
    {
        std::vector<QByteArray> names;
        std::map<QString, QVariant> keys;
        std::vector<int> slotOf;
    };

    static constexpr qsizetype kNameCacheLimit = 4096;
    static constexpr qsizetype kAttributeSetLimit = 4096;
    // Text and child buffers larger than this are given back when their slot is reused.
    static constexpr qsizetype kKeptBufferCapacity = 64 * 1024;

    // The element as a dictionary; `content` is its "Content", which only the XML form has.
    QVariantMap closedNode(OpenElement &element, const std::optional<QString> &content);
    static QVariantList takeChildren(OpenElement &element);
    const AttributeShape &shapeOf(const xmlChar **attributes, int pairs);
    // A closed element goes to its parent, or becomes the root.
    void adopt(QVariantMap node);
    // The keys of an element dictionary of each form, with empty values.
    static const std::map<QString, QVariant> &xmlNodeKeys();
    static const std::map<QString, QVariant> &htmlNodeKeys();

    Form form;
    // The open elements, outermost first: the innermost is parserStack[openCount - 1]. Slots
    // beyond openCount are kept for reuse, so their text buffers are not allocated per element.
    std::vector<OpenElement> parserStack;
    int openCount = 0;
    std::optional<QVariantMap> rootNode;
    QHash<const void *, CachedName> nameCache;
    // The attribute dictionaries made so far, by their names and values as the parser gave them
    // (each followed by a NUL); emptied when full, so sets that recur come back in soon.
    QHash<QByteArray, QVariantMap> attributeSets;
    // By the addresses of the names as the parser gave them; the bytes are compared on use.
    QHash<QByteArray, AttributeShape> attributeShapes;
    std::string attributeSetKey;
    SharedTexts sharedTexts;
    KnownSubtrees knownSubtrees;
};
