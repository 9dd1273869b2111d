#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <span>
#include <vector>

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
    void clear() { table = {}; }
    bool isEmpty() const { return table.empty(); }

    // The held element equal to `node` (whose hash is `hash`), or `node` itself.
    QVariantMap shared(QVariantMap node, size_t hash) const;

    // The content hash of an element from its parts: its children's hashes in order, so a
    // reader that hashed each child when it closed never walks a subtree twice.
    static size_t elementHash(const QVariantMap &attributes, std::span<const size_t> childHashes,
                              const QString &content, const QString &name);
    // The same hash of any value; for an element dictionary it equals elementHash of its parts.
    static size_t valueHash(const QVariant &value);

private:
    struct Slot
    {
        size_t hash = 0;
        QVariantMap element; // empty: a free slot (an element dictionary always has its keys)
    };

    // valueHash, noting each element dictionary in `elements` when given.
    static size_t hashAndIndex(const QVariant &value, std::vector<Slot> *elements);

    // An open-addressing table with the hash beside each element: a look-up mostly costs one
    // cache line, as the held elements are many and the look-ups come in no useful order.
    std::vector<Slot> table;
    size_t mask = 0;
};
