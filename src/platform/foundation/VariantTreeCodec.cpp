#include "VariantTreeCodec.h"

#include <QHash>
#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

enum Kind : quint32 { Text = 0, Boolean = 1, List = 2, Dictionary = 3, TextDefinition = 4, End = 5 };
constexpr int kKindBits = 3;
constexpr quint32 kKindMask = (1u << kKindBits) - 1;
constexpr quint32 kLargestPayload = (1u << (32 - kKindBits)) - 1;
// A list item or dictionary value with this bit is a text by its index, without a node of its own;
// without it, a node by its index.
constexpr quint32 kTextReference = 1u << 31;

quint32 tagWord(Kind kind, quint32 payload)
{
    return quint32(kind) | payload << kKindBits;
}

qsizetype paddedToWord(qsizetype bytes)
{
    return (bytes + 3) & ~qsizetype(3);
}

void appendWords(QByteArray &out, const quint32 *words, qsizetype count)
{
    const qsizetype at = out.size();
    out.resize(at + count * 4);
    qToLittleEndian<quint32>(words, count, out.data() + at);
}

// Streams the records to a writer in pieces; keeps only the node records, to find equal nodes.
class Encoder
{
public:
    explicit Encoder(const std::function<bool(const char *, qsizetype)> &write) : write(write) {}

    bool run(const QVariant &root)
    {
        if (!node(root, 0))
            return false;
        const quint32 end = tagWord(End, nodeCount & kLargestPayload);
        appendWords(out, &end, 1);
        return pass(true) && !writeFailed;
    }

private:
    static constexpr qsizetype kPieceBytes = 1 << 20;

    // A node's record in nodeWords, found again by its words: equal subtrees get one node.
    struct Span
    {
        size_t offset;
        size_t length;
    };
    struct SpanHash
    {
        const std::vector<quint32> *words;
        size_t operator()(Span s) const { return qHashBits(words->data() + s.offset, s.length * sizeof(quint32)); }
    };
    struct SpanEqual
    {
        const std::vector<quint32> *words;
        bool operator()(Span a, Span b) const
        {
            return a.length == b.length
                && std::memcmp(words->data() + a.offset, words->data() + b.offset, a.length * sizeof(quint32)) == 0;
        }
    };

    // How a container refers to the value; none when it cannot be encoded.
    std::optional<quint32> reference(const QVariant &value, int level)
    {
        const std::optional<quint32> index =
            value.typeId() == QMetaType::QString ? textIndex(value.toString()) : node(value, level);
        if (!index || *index >= kTextReference)
            return std::nullopt;
        return value.typeId() == QMetaType::QString ? *index | kTextReference : *index;
    }

    // The index of the value's node; none when it cannot be encoded. `level` counts the
    // containers around the value.
    std::optional<quint32> node(const QVariant &value, int level)
    {
        if (writeFailed)
            return std::nullopt;
        switch (value.typeId()) {
        case QMetaType::QString:
            return finishNode(tagWord(Text, textIndex(value.toString())), pending.size());
        case QMetaType::Bool:
            return finishNode(tagWord(Boolean, value.toBool() ? 1 : 0), pending.size());
        case QMetaType::QVariantList:
            return level < VariantTreeCodec::kMaxDepth ? list(value.toList(), level) : std::nullopt;
        case QMetaType::QVariantMap:
            return level < VariantTreeCodec::kMaxDepth ? dictionary(value.toMap(), level) : std::nullopt;
        default:
            return std::nullopt;
        }
    }

    std::optional<quint32> list(const QVariantList &items, int level)
    {
        if (quint64(items.size()) > kLargestPayload)
            return std::nullopt;
        const size_t start = pending.size();
        for (const QVariant &item : items) {
            const std::optional<quint32> itemReference = reference(item, level + 1);
            if (!itemReference)
                return std::nullopt;
            pending.push_back(*itemReference);
        }
        return finishNode(tagWord(List, quint32(items.size())), start);
    }

    std::optional<quint32> dictionary(const QVariantMap &entries, int level)
    {
        if (quint64(entries.size()) > kLargestPayload)
            return std::nullopt;
        const size_t start = pending.size();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const quint32 key = textIndex(it.key());
            const std::optional<quint32> value = reference(it.value(), level + 1);
            if (!value)
                return std::nullopt;
            pending.push_back(key);
            pending.push_back(*value);
        }
        return finishNode(tagWord(Dictionary, quint32(entries.size())), start);
    }

    // Writes the node's record (its tag and the words pending since `start`) unless an equal
    // node is there already; either way the words leave the pending stack.
    quint32 finishNode(quint32 tag, size_t start)
    {
        const size_t offset = nodeWords.size();
        nodeWords.push_back(tag);
        nodeWords.insert(nodeWords.end(), pending.begin() + qsizetype(start), pending.end());
        pending.resize(start);
        const auto [found, added] = nodes.try_emplace(Span{offset, nodeWords.size() - offset}, nodeCount);
        if (!added) {
            nodeWords.resize(offset);
            return found->second;
        }
        appendWords(out, nodeWords.data() + offset, qsizetype(nodeWords.size() - offset));
        pass();
        return nodeCount++;
    }

    quint32 textIndex(const QString &text)
    {
        const auto found = textIndices.constFind(text);
        if (found != textIndices.constEnd())
            return *found;
        textIndices.insert(text, textCount);
        const quint32 tag = tagWord(TextDefinition, quint32(text.size()));
        appendWords(out, &tag, 1);
        const qsizetype at = out.size();
        out.resize(at + paddedToWord(text.size() * 2), '\0');
        // constData, not utf16, which would copy a literal's text into the tree's own string.
        qToLittleEndian<char16_t>(text.constData(), text.size(), out.data() + at);
        pass();
        return textCount++;
    }

    // Hands the records so far to the writer once they make a piece (or `last`).
    bool pass(bool last = false)
    {
        if (writeFailed || (!last && out.size() < kPieceBytes))
            return !writeFailed;
        writeFailed = !write(out.constData(), out.size());
        out.resize(0);
        return !writeFailed;
    }

    const std::function<bool(const char *, qsizetype)> &write;
    bool writeFailed = false;
    QByteArray out;
    QHash<QString, quint32> textIndices;
    quint32 textCount = 0;
    std::vector<quint32> pending;
    std::vector<quint32> nodeWords;
    std::unordered_map<Span, quint32, SpanHash, SpanEqual> nodes{1024, SpanHash{&nodeWords}, SpanEqual{&nodeWords}};
    quint32 nodeCount = 0;
};

// Reads words and blocks from the bytes given, never past their end.
class WordReader
{
public:
    WordReader(const char *bytes, qsizetype size) : at(bytes), left(size) {}

    bool word(quint32 &value)
    {
        const char *bytes = take(4);
        if (bytes)
            value = qFromLittleEndian<quint32>(bytes);
        return bytes;
    }
    const char *take(qsizetype bytes)
    {
        if (bytes < 0 || bytes > left)
            return nullptr;
        const char *start = at;
        at += bytes;
        left -= bytes;
        return start;
    }
    qsizetype remaining() const { return left; }

private:
    const char *at;
    qsizetype left;
};

class Decoder
{
public:
    explicit Decoder(WordReader reader) : in(reader) {}

    std::optional<QVariant> run()
    {
        quint32 tag = 0;
        while (in.word(tag) && Kind(tag & kKindMask) != End) {
            if (!readRecord(Kind(tag & kKindMask), tag >> kKindBits))
                return std::nullopt;
        }
        // Only the end record, last, with the node count, makes the encoding whole.
        const bool whole = Kind(tag & kKindMask) == End && tag >> kKindBits == (nodes.size() & kLargestPayload)
            && in.remaining() == 0 && !nodes.empty();
        if (!whole)
            return std::nullopt;
        return std::move(nodes.back());
    }

private:
    bool readText(quint32 length)
    {
        const char *units = in.take(paddedToWord(qsizetype(length) * 2));
        if (!units)
            return false;
        QString text(qsizetype(length), Qt::Uninitialized);
        qFromLittleEndian<char16_t>(units, length, text.data());
        texts.push_back(std::move(text));
        return true;
    }

    bool readRecord(Kind kind, quint32 payload)
    {
        switch (kind) {
        case TextDefinition:
            return readText(payload);
        case Text:
            if (payload >= texts.size())
                return false;
            return add(texts[payload], 0);
        case Boolean:
            return payload <= 1 && add(payload == 1, 0);
        case List:
            return readList(payload);
        case Dictionary:
            return readDictionary(payload);
        default:
            return false;
        }
    }

    bool readList(quint32 count)
    {
        const char *indices = in.take(qsizetype(count) * 4);
        if (!indices)
            return false;
        QVariantList items;
        items.reserve(count);
        int depth = 0;
        for (quint32 i = 0; i < count; ++i) {
            QVariant item;
            if (!resolve(qFromLittleEndian<quint32>(indices + 4 * i), item, depth))
                return false;
            items.append(std::move(item));
        }
        return add(std::move(items), depth + 1);
    }

    bool readDictionary(quint32 count)
    {
        const char *pairs = in.take(qsizetype(count) * 8);
        if (!pairs)
            return false;
        // Keys come in order, so each goes in at the end without a search.
        std::map<QString, QVariant> entries;
        int depth = 0;
        for (quint32 i = 0; i < count; ++i) {
            const quint32 key = qFromLittleEndian<quint32>(pairs + 8 * i);
            QVariant value;
            if (key >= texts.size() || !resolve(qFromLittleEndian<quint32>(pairs + 8 * i + 4), value, depth))
                return false;
            entries.emplace_hint(entries.end(), texts[key], std::move(value));
        }
        return add(QVariantMap(std::move(entries)), depth + 1);
    }

    // The value a list item or dictionary value refers to, raising `depth` to the node's; false
    // when it refers to a text or node not read yet.
    bool resolve(quint32 reference, QVariant &value, int &depth) const
    {
        if (reference & kTextReference) {
            const quint32 index = reference & ~kTextReference;
            if (index >= texts.size())
                return false;
            value = QVariant(texts[index]);
            return true;
        }
        if (reference >= nodes.size())
            return false;
        value = nodes[reference];
        depth = std::max(depth, int(depths[reference]));
        return true;
    }

    bool add(QVariant value, int depth)
    {
        if (depth > VariantTreeCodec::kMaxDepth)
            return false;
        nodes.push_back(std::move(value));
        depths.push_back(quint16(depth));
        return true;
    }

    WordReader in;
    std::vector<QString> texts;
    std::vector<QVariant> nodes;
    std::vector<quint16> depths;
};

} // namespace

bool VariantTreeCodec::encode(const QVariant &root, const std::function<bool(const char *, qsizetype)> &write)
{
    return Encoder(write).run(root);
}

std::optional<QByteArray> VariantTreeCodec::encode(const QVariant &root)
{
    QByteArray whole;
    const bool encoded = encode(root, [&whole](const char *bytes, qsizetype size) {
        whole.append(bytes, size);
        return true;
    });
    return encoded ? std::optional<QByteArray>(std::move(whole)) : std::nullopt;
}

std::optional<QVariant> VariantTreeCodec::decode(const char *bytes, qsizetype size)
{
    return Decoder(WordReader(bytes, size)).run();
}
