#include "KnownSubtrees.h"

#include "NodeTreeBuilder.h"

#include <QVarLengthArray>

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
    // As valueHash walks the dictionary: its keys in their sorted order.
    size_t seed = 4;
    seed = combine(combine(seed, qHash(NodeKey::Attribute)), valueHash(QVariant(attributes)));
    seed = combine(combine(seed, qHash(NodeKey::Children)), listHash(childHashes));
    seed = combine(combine(seed, qHash(NodeKey::Content)), qHash(content));
    return combine(combine(seed, qHash(NodeKey::Name)), qHash(name));
}

void KnownSubtrees::index(const QVariant &tree)
{
    hashAndIndex(tree, &byHash);
}

size_t KnownSubtrees::hashAndIndex(const QVariant &value, QHash<size_t, QVariantMap> *elements)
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
        size_t seed = size_t(map.size());
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            seed = combine(combine(seed, qHash(entry.key())), hashAndIndex(entry.value(), elements));
        if (elements && map.contains(NodeKey::Name))
            elements->insert(seed, map);
        return seed;
    }
    default:
        return size_t(value.typeId());
    }
}

QVariantMap KnownSubtrees::shared(QVariantMap node, size_t hash) const
{
    const auto known = byHash.constFind(hash);
    if (known != byHash.constEnd() && *known == node)
        return *known;
    return node;
}
