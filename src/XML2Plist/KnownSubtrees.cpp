#include "KnownSubtrees.h"

#include "NodeTreeBuilder.h"

#include <QVarLengthArray>

#include <bit>

namespace {

size_t combine(size_t seed, size_t value)
{
    return QtPrivate::QHashCombine()(seed, value);
}

size_t listHash(std::span<const size_t> itemHashes)
{
    size_t seed = itemHashes.size();
    for (const size_t item : itemHashes)
        seed = combine(seed, item);
    return seed;
}

} // namespace

size_t KnownSubtrees::valueHash(const QVariant &value)
{
    return hashAndIndex(value, nullptr);
}

size_t KnownSubtrees::elementHash(const QVariantMap &attributes, std::span<const size_t> childHashes,
                                  const QString &content, const QString &name)
{
    // As valueHash walks the dictionary: the values of its keys in their sorted order.
    size_t seed = 4;
    seed = combine(seed, valueHash(QVariant(attributes)));
    seed = combine(seed, listHash(childHashes));
    seed = combine(seed, qHash(content));
    return combine(seed, qHash(name));
}

void KnownSubtrees::index(const QVariant &tree)
{
    std::vector<Slot> elements;
    hashAndIndex(tree, &elements);
    if (elements.empty())
        return;
    // At most half full, so that probes stay short.
    const size_t capacity = std::bit_ceil(2 * elements.size());
    table = std::vector<Slot>(capacity);
    mask = capacity - 1;
    for (Slot &element : elements) {
        size_t at = element.hash & mask;
        while (!table[at].element.isEmpty() && table[at].hash != element.hash)
            at = (at + 1) & mask;
        if (table[at].element.isEmpty()) // of equal hashes the first stays
            table[at] = std::move(element);
    }
}

size_t KnownSubtrees::hashAndIndex(const QVariant &value, std::vector<Slot> *elements)
{
    // The held trees are as shallow as the readers' depth limits keep them.
    switch (value.typeId()) {
    case QMetaType::QString:
        return qHash(*static_cast<const QString *>(value.constData()));
    case QMetaType::QVariantList: {
        QVarLengthArray<size_t, 16> hashes;
        for (const QVariant &item : *static_cast<const QVariantList *>(value.constData()))
            hashes.append(hashAndIndex(item, elements));
        return listHash({hashes.data(), size_t(hashes.size())});
    }
    case QMetaType::QVariantMap: {
        const QVariantMap &map = *static_cast<const QVariantMap *>(value.constData());
        // The values alone, in their keys' order: dictionaries that differ only in their keys are
        // rare, and every candidate is compared whole anyway.
        size_t seed = size_t(map.size());
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            seed = combine(seed, hashAndIndex(entry.value(), elements));
        if (elements && map.contains(NodeKey::Name))
            elements->push_back({seed, map});
        return seed;
    }
    default:
        return size_t(value.typeId());
    }
}

QVariantMap KnownSubtrees::shared(QVariantMap node, size_t hash) const
{
    if (table.empty())
        return node;
    for (size_t at = hash & mask; !table[at].element.isEmpty(); at = (at + 1) & mask) {
        if (table[at].hash == hash)
            return table[at].element == node ? table[at].element : node;
    }
    return node;
}
