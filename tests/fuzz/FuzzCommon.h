#pragma once

#include "Log.h"
#include "NSDictionaryXPathHelper.h"
#include "NodeTreeBuilder.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace Fuzz {

// Bad documents log a line each; at fuzzing speed that is only noise.
inline void silenceLog()
{
    static const bool silenced = (Log::setSink([](const QString &) {}), true);
    (void)silenced;
}

// The first byte chooses one push or chunks, and the chunk size; the rest is the document.
class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : bytes(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)))
    {
        if (!bytes.isEmpty()) {
            mode = uint8_t(bytes.at(0));
            bytes = bytes.mid(1);
        }
    }
    bool chunked() const { return mode & 1; }
    bool done() const { return at >= bytes.size(); }
    QByteArray nextChunk()
    {
        const qsizetype length = 1 + (mode >> 1);
        const QByteArray chunk = bytes.mid(at, length);
        at += length;
        return chunk;
    }
    QByteArray rest() const { return bytes; }

private:
    QByteArray bytes;
    uint8_t mode = 0;
    qsizetype at = 0;
};

// Reads the input as the targets do: one push of the whole, or the chunks it chose.
template <typename Reader>
std::optional<QVariantMap> read(Input &input, void (Reader::*start)(), void (Reader::*end)())
{
    Reader reader;
    if (input.chunked()) {
        (reader.*start)();
        while (!input.done())
            reader.pushData(input.nextChunk());
        (reader.*end)();
    } else {
        reader.loadData(input.rest());
    }
    return reader.getPlist();
}

// Levels of dictionaries, text children included: each is one more level for every reader that
// walks the tree.
inline int depthOf(const QVariantMap &node)
{
    int deepest = 0;
    for (const QVariant &child : node.value(NodeKey::Children).toList())
        deepest = std::max(deepest, depthOf(child.toMap()));
    return deepest + 1;
}

// The tree keeps its shape and depth limit, and path queries over it stay well-behaved.
inline void exercise(const std::optional<QVariantMap> &root)
{
    if (!root)
        return;
    if (!root->contains(NodeKey::Name) || depthOf(*root) > NodeTreeBuilder::kMaxDepth)
        std::abort();
    for (const char *query : {"a", "body//p", "tv//Channel|type=1//SubChannel", "Content", "x|k=v,k=w"})
        NSDictionaryXPathHelper::selectDictionary(*root, QString::fromLatin1(query));
    NSDictionaryXPathHelper::selectDictionary(*root, XPathNode(QStringLiteral("a")));
}

} // namespace Fuzz
