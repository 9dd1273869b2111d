/*
 * Checks a node dictionary against one query step: an element name and, optionally, a tree of
 * filters. Inner filters combine the answers of their operands, while the leaves compare one
 * attribute's text with a fixed value. Checks only read the node and the filters' fields, so no
 * result carries over from one node to the next.
 */
#include "XPathNode.h"

#include "NodeTreeBuilder.h"
#include "TextRules.h"

#include <QtGlobal>

namespace {

const BaseFilter &operand(const FilterPtr &filter, const char *owner)
{
    // qFatal does not return, so the dereference below is reached only with a filter present.
    if (!filter)
        qFatal("%s checked without its operand", owner);
    return *filter;
}

} // namespace

bool BaseFilter::checkNode(const QVariantMap &) const
{
    return true;
}

AndFilter::AndFilter(FilterPtr lFilter, FilterPtr rFilter)
    : lFilter(std::move(lFilter))
    , rFilter(std::move(rFilter))
{
}

bool AndFilter::checkNode(const QVariantMap &node) const
{
    // Both answers are stored before they are combined; a direct && would skip the right operand,
    // and with it the test that it exists, whenever the left says no.
    const bool left = operand(lFilter, "AndFilter").checkNode(node);
    const bool right = operand(rFilter, "AndFilter").checkNode(node);
    return left && right;
}

OrFilter::OrFilter(FilterPtr lFilter, FilterPtr rFilter)
    : lFilter(std::move(lFilter))
    , rFilter(std::move(rFilter))
{
}

bool OrFilter::checkNode(const QVariantMap &node) const
{
    // Resolved before the left operand is asked, so a missing right one stops the process even
    // where the left answer would have been enough.
    const BaseFilter &right = operand(rFilter, "OrFilter");
    return operand(lFilter, "OrFilter").checkNode(node) || right.checkNode(node);
}

NotFilter::NotFilter(FilterPtr cFilter)
    : cFilter(std::move(cFilter))
{
}

bool NotFilter::checkNode(const QVariantMap &node) const
{
    return !operand(cFilter, "NotFilter").checkNode(node);
}

ValueFilter::ValueFilter(const QString &keyName, const QString &keyValue)
    : keyName(keyName)
    , keyValue(keyValue)
{
}

bool ValueFilter::checkNode(const QVariantMap &) const
{
    return false;
}

std::optional<QString> ValueFilter::attributeValue(const QVariantMap &node) const
{
    const QVariantMap attributes = node.value(NodeKey::Attribute).toMap();
    const auto found = attributes.constFind(keyName);
    // A value of another type counts as absent, whereas an empty string is still a value.
    if (found == attributes.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

bool EqualValueFilter::checkNode(const QVariantMap &node) const
{
    const std::optional<QString> value = attributeValue(node);
    return value && *value == keyValue;
}

bool NotEqualValueFilter::checkNode(const QVariantMap &node) const
{
    const std::optional<QString> value = attributeValue(node);
    // With keyValue "a", an attribute "b" matches, but "a" and a missing attribute do not. A
    // NotFilter around an EqualValueFilter differs in that it accepts the missing one.
    return value && *value != keyValue;
}

bool ContainsValueFilter::checkNode(const QVariantMap &node) const
{
    const std::optional<QString> value = attributeValue(node);
    return value && Text::contains(*value, keyValue);
}

XPathNode::XPathNode(const QString &nodeName, FilterPtr nodefilter)
    : nodeName(nodeName)
    , nodefilter(std::move(nodefilter))
{
}

bool XPathNode::checkNode(const QVariantMap &node) const
{
    const bool nameMatches = node.value(NodeKey::Name).toString() == nodeName;
    const bool filterAgrees = !nodefilter || nodefilter->checkNode(node);
    return nameMatches && filterAgrees;
}
