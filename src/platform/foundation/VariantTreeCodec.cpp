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

enum Kind : quint32 { Text = 0, Boolean = 1, List = 2, Dictionary = 3 };
constexpr int kKindBits = 3;
constexpr quint32 kKindMask = (1u << kKindBits) - 1;
constexpr quint32 kLargestPayload = (1u << (32 - kKindBits)) - 1;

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

class Encoder
{
public:
    std::optional<QByteArray> run(const QVariant &root)
    {
        if (!node(root, 0))
            return std::nullopt;
        QByteArray out;
        out.reserve(8 + texts.size() + qsizetype(words.size()) * 4);
        appendWords(out, &textCount, 1);
        out += texts;
        appendWords(out, &nodeCount, 1);
        appendWords(out, words.data(), qsizetype(words.size()));
        return out;
    }

private:
    // A node's words, found again by their content: equal subtrees get one node.
    struct Span
    {
        quint32 offset;
        quint32 length;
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

    // The index of the value's node; none when it cannot be encoded. `level` counts the
    // containers around the value.
    std::optional<quint32> node(const QVariant &value, int level)
    {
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
            const std::optional<quint32> index = node(item, level + 1);
            if (!index)
                return std::nullopt;
            pending.push_back(*index);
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
            const std::optional<quint32> index = node(it.value(), level + 1);
            if (!index)
                return std::nullopt;
            pending.push_back(key);
            pending.push_back(*index);
        }
        return finishNode(tagWord(Dictionary, quint32(entries.size())), start);
    }

    // Appends the node (its tag and the words pending since `start`) unless an equal node is
    // there already; either way the words leave the pending stack.
    quint32 finishNode(quint32 tag, size_t start)
    {
        const quint32 offset = quint32(words.size());
        words.push_back(tag);
        words.insert(words.end(), pending.begin() + qsizetype(start), pending.end());
        pending.resize(start);
        const Span span{offset, quint32(words.size()) - offset};
        const auto [found, added] = nodes.try_emplace(span, nodeCount);
        if (!added) {
            words.resize(offset);
            return found->second;
        }
        return nodeCount++;
    }

    quint32 textIndex(const QString &text)
    {
        const auto found = textIndices.constFind(text);
        if (found != textIndices.constEnd())
            return *found;
        textIndices.insert(text, textCount);
        const quint32 length = quint32(text.size());
        appendWords(texts, &length, 1);
        const qsizetype at = texts.size();
        texts.resize(at + paddedToWord(length * 2), '\0');
        qToLittleEndian<char16_t>(text.utf16(), length, texts.data() + at);
        return textCount++;
    }

    QHash<QString, quint32> textIndices;
    QByteArray texts;
    quint32 textCount = 0;
    std::vector<quint32> words;
    std::vector<quint32> pending;
    std::unordered_map<Span, quint32, SpanHash, SpanEqual> nodes{1024, SpanHash{&words}, SpanEqual{&words}};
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
        if (!readTexts() || !readNodes() || in.remaining() != 0 || nodes.empty())
            return std::nullopt;
        return std::move(nodes.back());
    }

private:
    bool readTexts()
    {
        quint32 count = 0;
        if (!in.word(count))
            return false;
        texts.reserve(std::min<qsizetype>(count, in.remaining() / 4));
        for (quint32 i = 0; i < count; ++i) {
            quint32 length = 0;
            const char *units = in.word(length) ? in.take(paddedToWord(qsizetype(length) * 2)) : nullptr;
            if (!units)
                return false;
            QString text(qsizetype(length), Qt::Uninitialized);
            qFromLittleEndian<char16_t>(units, length, text.data());
            texts.push_back(std::move(text));
        }
        return true;
    }

    bool readNodes()
    {
        quint32 count = 0;
        if (!in.word(count))
            return false;
        const qsizetype expected = std::min<qsizetype>(count, in.remaining() / 4);
        nodes.reserve(expected);
        depths.reserve(expected);
        for (quint32 i = 0; i < count; ++i) {
            quint32 tag = 0;
            if (!in.word(tag) || !readNode(Kind(tag & kKindMask), tag >> kKindBits))
                return false;
        }
        return true;
    }

    bool readNode(Kind kind, quint32 payload)
    {
        switch (kind) {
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
        }
        return false;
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
            const quint32 index = qFromLittleEndian<quint32>(indices + 4 * i);
            if (index >= nodes.size())
                return false;
            items.append(nodes[index]);
            depth = std::max(depth, int(depths[index]));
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
            const quint32 value = qFromLittleEndian<quint32>(pairs + 8 * i + 4);
            if (key >= texts.size() || value >= nodes.size())
                return false;
            entries.emplace_hint(entries.end(), texts[key], nodes[value]);
            depth = std::max(depth, int(depths[value]));
        }
        return add(QVariantMap(std::move(entries)), depth + 1);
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

std::optional<QByteArray> VariantTreeCodec::encode(const QVariant &root)
{
    return Encoder().run(root);
}

std::optional<QVariant> VariantTreeCodec::decode(const char *bytes, qsizetype size)
{
    return Decoder(WordReader(bytes, size)).run();
}
