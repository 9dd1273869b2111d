#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <span>

// The element dictionaries of a tree already held (a channel list in use, say), found again by
// content: a newly read element equal to one of them is taken from the held tree, so a document
// that mostly repeats it shares those elements instead of holding a second copy of each. Only
// equal content is ever taken (every candidate is compared whole), and Qt's implicit sharing
// keeps a later change to either tree from reaching the other.
//
// One per document being read; not thread-safe. The held tree is only read.
class KnownSubtrees
{
public:
    // Every dictionary with a "Name" anywhere in the tree, by the hash of its content.
    void index(const QVariant &tree);
    void clear() { byHash = {}; }
    bool isEmpty() const { return byHash.isEmpty(); }

    // The held element equal to `node` (whose hash is `hash`), or `node` itself.
    QVariantMap shared(QVariantMap node, size_t hash) const;

    // The content hash of an element from its parts: its children's hashes in order, so a
    // reader that hashed each child when it closed never walks a subtree twice.
    static size_t elementHash(const QVariantMap &attributes, std::span<const size_t> childHashes,
                              const QString &content, const QString &name);
    // The same hash of any value; for an element dictionary it equals elementHash of its parts.
    static size_t valueHash(const QVariant &value);

private:
    // valueHash, noting each element dictionary in `elements` when given.
    static size_t hashAndIndex(const QVariant &value, QHash<size_t, QVariantMap> *elements);

    QHash<size_t, QVariantMap> byHash;
};
