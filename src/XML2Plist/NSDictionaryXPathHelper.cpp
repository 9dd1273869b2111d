/*
 * Evaluates path queries on trees of node dictionaries, given as text or as XPathNode objects. The
 * walking forms hold a current set of nodes, starting with the root, and replace it at each step
 * by those of its children that pass. The text form gives nothing when a step fails, while the
 * object form keeps the last set that matched. The form with a single XPathNode searches the whole
 * subtree instead.
 */
#include "NSDictionaryXPathHelper.h"

#include "NodeTreeBuilder.h"
#include "TextRules.h"

namespace {

const QString kStepSeparator = QStringLiteral("//");

struct Step
{
    QString name;
    QMap<QString, QString> conditions; // attribute key -> the value it must have
};

Step parseStep(const QString &text)
{
    // "AdsRate|Name=SegIndex" splits into the element name AdsRate and one condition, that
    // attribute Name equals SegIndex. Without a "|" the name alone decides.
    const QStringList parts = Text::split(text, QStringLiteral("|"));
    Step step{parts.first(), {}};
    if (parts.size() < 2)
        return step;
    // Only the text up to a second "|" is read; a later condition with the same key wins.
    for (const QString &condition : Text::split(parts.at(1), QStringLiteral(","))) {
        const QStringList pieces = Text::split(condition, QStringLiteral("="));
        if (pieces.size() < 2)
            throw MalformedPathQuery("path query condition without \"=\"");
        // Just the first two pieces count, so "a=b=c" asks for the value b.
        step.conditions.insert(pieces.at(0), pieces.at(1));
    }
    return step;
}

bool matches(const QVariant &candidate, const Step &step)
{
    // Lists of children may hold values that are not dictionaries; these never match.
    if (candidate.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap node = candidate.toMap();
    if (node.value(NodeKey::Name).toString() != step.name)
        return false;
    const QVariantMap attributes = node.value(NodeKey::Attribute).toMap();
    for (auto it = step.conditions.begin(); it != step.conditions.end(); ++it) {
        // A missing attribute fails the condition. The type check matters because toString would
        // also turn a number into text and let it match.
        const auto found = attributes.constFind(it.key());
        if (found == attributes.constEnd() || found->typeId() != QMetaType::QString
            || found->toString() != it.value())
            return false;
    }
    return true;
}

// The "Children" of every dictionary in the set, in order. A text child has none.
QVariantList childrenOf(const QVariantList &nodes)
{
    QVariantList children;
    for (const QVariant &node : nodes) {
        if (node.typeId() == QMetaType::QVariantMap)
            children.append(node.toMap().value(NodeKey::Children).toList());
    }
    return children;
}

void collectMatches(const QVariantMap &node, const XPathNode &step, QVariantList &out)
{
    // The node goes in before its descendants, which gives document order. A match does not end
    // the descent, so matches nested inside it are collected too.
    if (step.checkNode(node))
        out.append(node);
    for (const QVariant &child : node.value(NodeKey::Children).toList()) {
        if (child.typeId() == QMetaType::QVariantMap)
            collectMatches(child.toMap(), step, out);
    }
}

} // namespace

std::optional<QVariantList> NSDictionaryXPathHelper::selectDictionary(const QVariant &root,
                                                                      const QString &query)
{
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // The root is the starting point and its own name is never tested: "Ads//AdsRate" takes the
    // root's children named Ads, then their children named AdsRate.
    QVariantList current{root};
    // Every step is read, so a malformed step is reported even after the set ran empty.
    for (const QString &step : Text::split(query, kStepSeparator))
        current = filterDictionary(childrenOf(current), step);
    if (current.isEmpty())
        return std::nullopt;
    return current;
}

QVariantList NSDictionaryXPathHelper::filterDictionary(const QVariantList &nodes, const QString &stepText)
{
    // Parsed once before the loop, so a malformed step throws even when the list is empty.
    const Step step = parseStep(stepText);
    QVariantList kept;
    for (const QVariant &node : nodes) {
        if (matches(node, step))
            kept.append(node);
    }
    return kept;
}

QVariantList NSDictionaryXPathHelper::selectDictionary(const QVariantMap &root, const QList<XPathNode> &path)
{
    QVariantList current{root};
    for (const XPathNode &step : path) {
        QVariantList collected;
        for (const QVariant &child : childrenOf(current)) {
            if (child.typeId() == QMetaType::QVariantMap && step.checkNode(child.toMap()))
                collected.append(child);
        }
        // Leaves before current is replaced, which is what preserves the last matching set: if the
        // second of two steps accepts nothing, the first step's nodes are returned.
        if (collected.isEmpty())
            break;
        current = collected;
    }
    return current;
}

QVariantList NSDictionaryXPathHelper::selectDictionary(const QVariantMap &node, const XPathNode &step)
{
    QVariantList out;
    collectMatches(node, step, out);
    return out;
}
