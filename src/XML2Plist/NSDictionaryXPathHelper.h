#pragma once

#include "XPathNode.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// A path query names a node set below a NodeDictionary root: steps separated by "//", each an
// element name optionally followed by "|" and ","-separated conditions key=value on attributes,
// e.g. "Ads//AdsRate|Name=SegIndex". Each step looks one level down only; "//" never searches
// deeper. Names and values compare exactly.
//
// A condition without "=" makes the query malformed: evaluation throws MalformedPathQuery and
// gives no partial result. Stateless; any thread may query trees that no one is changing.
class MalformedPathQuery : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

class NSDictionaryXPathHelper
{
public:
    // The matching nodes in document order, or nothing (never an empty list). A root that is
    // not a dictionary (nothing, say) matches nothing.
    static std::optional<QVariantList> selectDictionary(const QVariant &root, const QString &query);
    static std::optional<QVariantList> selectDictionary(const QVariantMap &root, const QString &query)
    {
        return selectDictionary(QVariant(root), query);
    }
    static std::optional<QVariantList> selectDictionary(const std::optional<QVariantMap> &root,
                                                        const QString &query)
    {
        return root ? selectDictionary(QVariant(*root), query) : std::nullopt;
    }

    // The nodes of the list that match one step, in the list's order; empty when none match.
    static QVariantList filterDictionary(const QVariantList &nodes, const QString &step);

    // Object form. Each step keeps the children of the current set that it accepts; a step that
    // accepts none ends the walk, and the last set that matched is the answer (the root alone
    // when the first step fails).
    static QVariantList selectDictionary(const QVariantMap &root, const QList<XPathNode> &path);
    // The node itself when it passes, then the matches in each child in turn, at every depth.
    static QVariantList selectDictionary(const QVariantMap &node, const XPathNode &step);
};
