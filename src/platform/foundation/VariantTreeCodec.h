#pragma once

#include <QByteArray>
#include <QVariant>

#include <functional>
#include <optional>

// A compact binary form of a tree of dictionaries, lists, strings and booleans (the kinds the
// property-list caches hold), made to be read back far faster than XML. Every distinct text is
// stored once and every distinct subtree once, so reading decodes each of them once and the tree
// it gives shares them (Qt's implicit sharing) instead of holding equal copies.
//
// Layout: records of little-endian 32-bit words, each starting with a tag word (the record's kind
// in the low three bits, a number above them). A text record gives the next text: its UTF-16
// length, then its code units padded to a whole word. Every other record is the next node: a
// text (by text index; only a root text needs one), a boolean, a list (the item count, then a
// reference per item) or a dictionary (the entry count, then (key text index, value reference)
// pairs in key order). A reference with its top bit set is a text index, otherwise a node index.
// A record refers only to texts and nodes before it, so the encoding is written in one pass; the
// last node is the root. An end record with the node count closes the encoding.
//
// Stateless; any thread.
class VariantTreeCodec
{
public:
    // Hands the encoding to `write` in pieces of about a megabyte, so that it is never held whole.
    // False when the tree holds any other kind of value or lies deeper than kMaxDepth (after
    // some pieces may have gone out), or when `write` returned false.
    static bool encode(const QVariant &root, const std::function<bool(const char *, qsizetype)> &write);
    // The whole encoding; none when the tree cannot be encoded.
    static std::optional<QByteArray> encode(const QVariant &root);
    // None when the bytes are not exactly one well-formed encoding: an index out of range, a
    // node deeper than kMaxDepth, bytes left over. Never reads outside the bytes given.
    static std::optional<QVariant> decode(const char *bytes, qsizetype size);

    // The readers of the tree (and the destruction of nested containers) recurse once per level.
    static constexpr int kMaxDepth = 256;
};
