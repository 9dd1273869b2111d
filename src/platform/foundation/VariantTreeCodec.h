#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// A compact binary form of a tree of dictionaries, lists, strings and booleans (the kinds the
// property-list caches hold), made to be read back far faster than XML. Every distinct text is
// stored once and every distinct subtree once, so reading decodes each of them once and the tree
// it gives shares them (Qt's implicit sharing) instead of holding equal copies.
//
// Layout, in little-endian 32-bit words: the text count, then each text as its UTF-16 length and
// code units, padded to a whole word; the node count, then each node as a tag word (its kind in
// the low three bits; above them the text index, the boolean, or the entry count) followed, for
// a list, by its items' node indices and, for a dictionary, by (key text index, value node index)
// pairs in key order. A node refers only to nodes before it; the last node is the root.
//
// Stateless; any thread.
class VariantTreeCodec
{
public:
    // None when the tree holds any other kind of value or lies deeper than kMaxDepth.
    static std::optional<QByteArray> encode(const QVariant &root);
    // None when the bytes are not exactly one well-formed encoding: an index out of range, a
    // node deeper than kMaxDepth, bytes left over. Never reads outside the bytes given.
    static std::optional<QVariant> decode(const char *bytes, qsizetype size);

    // The readers of the tree (and the destruction of nested containers) recurse once per level.
    static constexpr int kMaxDepth = 256;
};
