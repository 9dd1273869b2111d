/*
 * Serialises a node dictionary depth first into one string that each recursion level appends to,
 * so no level builds and copies a partial result.
 */
#include "Plist2HTMLString.h"

#include "NodeTreeBuilder.h"

namespace {

QString escapedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands written as part of a replacement are not escaped
    // again.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

void appendMarkup(const QVariantMap &node, QString &out)
{
    const QString name = node.value(NodeKey::Name).toString();
    out += u'<' + name;
    const QVariantMap attributes = node.value(NodeKey::Attribute).toMap();
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        out += u' ' + it.key() + QLatin1String("=\"") + escapedText(it.value().toString()) + QLatin1String("\" ");
    out += u'>';
    for (const QVariant &child : node.value(NodeKey::Children).toList()) {
        const QVariantMap childNode = child.toMap();
        // A text child is told apart by its name alone and keeps its string under "Value"; other
        // children recurse. The node's own "Content" entry, which the XML form fills, is not read
        // here.
        if (childNode.value(NodeKey::Name).toString() == NodeKey::Content)
            out += escapedText(childNode.value(NodeKey::Value).toString());
        else
            appendMarkup(childNode, out);
    }
    out += QLatin1String("</") + name + u'>';
}

} // namespace

QString Plist2HTMLString::getHTMLStringFrom(const QVariantMap &node)
{
    QString out;
    appendMarkup(node, out);
    return out;
}
