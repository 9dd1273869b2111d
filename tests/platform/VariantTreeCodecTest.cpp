/*
 * Checks the binary form of variant trees from both sides. Trees built here go through encode and
 * decode and must come back equal, while encode must decline kinds of value it cannot hold. Byte
 * strings put together with words() must be refused by decode, and they show the layout:
 * little-endian 32-bit words, records that follow the parts they refer to, and an end record with
 * the node count. Size and pointer comparisons then show that equal parts are stored once and
 * shared after reading.
 */
#include "VariantTreeCodec.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>
#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// No value comes back both when encode declines the tree and when decode refuses the bytes, so a
// caller cannot tell the two apart.
std::optional<QVariant> roundTrip(const QVariant &tree)
{
    const std::optional<QByteArray> bytes = VariantTreeCodec::encode(tree);
    if (!bytes)
        return std::nullopt;
    return VariantTreeCodec::decode(bytes->constData(), bytes->size());
}

// A list nested `depth` levels deep around one text.
QVariant nested(int depth)
{
    // The text itself is not counted as a level: nested(2) is a list in a list around "core", and
    // nested(0) is the bare text.
    QVariant tree = QStringLiteral("core");
    for (int i = 0; i < depth; ++i)
        tree = QVariantList{tree};
    return tree;
}

QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray bytes;
    for (const quint32 value : values) {
        char word[4];
        // Fixes the byte order whatever the host uses, so 'k' becomes the bytes 6B 00 00 00.
        qToLittleEndian(value, word);
        bytes.append(word, 4);
    }
    return bytes;
}

// Each call builds its maps anew, so two channels of one name are equal without sharing memory.
// Sharing seen after a round trip therefore comes from the codec.
QVariantMap channel(const QString &name)
{
    const QVariantMap stream{{"Name", "streamURL"},
                             {"Attribute", QVariantMap{{"ptag", "0"}, {"avopts", "timeout==5000000"}}},
                             {"Children", QVariantList{}},
                             {"Content", "http://127.0.0.1/" + name}};
    return {{"Name", "SubChannel"}, {"Attribute", QVariantMap{{"name", name}}}, {"Children", QVariantList{stream}}};
}

} // namespace

TEST(VariantTreeCodec, TreesOfTheCachedKindsComeBackEqual)
{
    // The texts probe the edges of a length-prefixed string: null and empty, a character outside
    // the 16-bit range, a zero character inside the text, and 70000 characters, more than a 16-bit
    // length can count.
    const struct { const char *what; QVariant tree; } cases[] = {
        {"empty dictionary", QVariantMap{}},
        {"empty list", QVariantList{}},
        {"a text alone", QStringLiteral("x")},
        {"booleans", QVariantList{true, false, true}},
        {"texts", QVariantList{QString(), "", QString::fromUtf16(u"中央一台 \U0001F4FA"), QString::fromUtf8("a\0b", 3),
                               QString(70000, QChar(u'字'))}},
        {"a channel list", QVariantMap{{"Version", "7"},
                                       {"Header", QVariantList{QVariantMap{{"type", "0"}, {"name", "g"}}}},
                                       {"Channels", QVariantList{QVariantList{channel("a"), channel("b")}, QVariantList{}}}}},
        {"equal subtrees in several places", QVariantList{channel("a"), QVariantList{channel("a")}, channel("a")}},
        {"keys and values that are the same text", QVariantMap{{"Name", "Name"}, {"x", QVariantMap{{"Name", "x"}}}}},
        {"as deep as allowed", nested(VariantTreeCodec::kMaxDepth)},
    };
    for (const auto &c : cases) {
        const std::optional<QVariant> back = roundTrip(c.tree);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(*back, c.tree) << c.what;
        // QVariant can call values of different numeric types equal, so the root's type is
        // compared as well.
        EXPECT_EQ(back->typeId(), c.tree.typeId()) << c.what;
    }
}

TEST(VariantTreeCodec, TreesItCannotHoldAreDeclined)
{
    // In the first four cases the value sits inside a list or dictionary that could be held by
    // itself: one such leaf is enough to decline the whole tree.
    const struct { const char *what; QVariant tree; } cases[] = {
        {"an integer", QVariantMap{{"count", 5}}},
        {"a real", QVariantList{0.5}},
        {"a date", QVariantList{QDateTime::fromSecsSinceEpoch(0, Qt::UTC)}},
        {"data", QVariantMap{{"blob", QByteArray("\x01", 1)}}},
        {"nothing", QVariant()},
        {"one level too deep", nested(VariantTreeCodec::kMaxDepth + 1)},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(VariantTreeCodec::encode(c.tree)) << c.what;
}

TEST(VariantTreeCodec, EqualSubtreesAreStoredOnceAndReadBackShared)
{
    QVariantList channels;
    for (int i = 0; i < 1000; ++i)
        channels.append(channel("same"));
    // Both trees need the same texts, one channel and one root list. Only the root's item words
    // differ, 1 against 1000, which makes the second encoding 999 * 4 = 3996 bytes longer.
    const QByteArray one = VariantTreeCodec::encode(QVariantList{channel("same")}).value();
    const QByteArray many = VariantTreeCodec::encode(channels).value();
    // The thousand equal channels cost one index each beyond the single channel.
    EXPECT_EQ(many.size(), one.size() + 999 * 4);

    const QVariantList back = VariantTreeCodec::decode(many.constData(), many.size())->toList();
    ASSERT_EQ(back.size(), 1000);
    // toMap() returns copies, but implicitly shared ones, so they still point at the data inside
    // the decoded list and can be compared this way.
    EXPECT_TRUE(back.first().toMap().isSharedWith(back.last().toMap()));

    // Encoding leaves a literal text in place rather than copying it to the heap.
    const QVariantMap literal{{QStringLiteral("Name"), true}};
    // Taken before encoding; the same address afterwards proves that the key's characters were not
    // moved.
    const QChar *key = literal.firstKey().constData();
    ASSERT_TRUE(VariantTreeCodec::encode(literal));
    EXPECT_EQ(literal.firstKey().constData(), key);

    // Equal texts are one string too, a key and a value alike.
    const QVariantMap keyAndValue = roundTrip(QVariantMap{{"Name", "Name"}})->toMap();
    EXPECT_EQ(keyAndValue.firstKey().constData(), keyAndValue.first().toString().constData());
}

TEST(VariantTreeCodec, DamagedBytesAreRefusedWithoutReadingPastThem)
{
    const QByteArray good = VariantTreeCodec::encode(QVariantMap{{"a", QVariantList{channel("x"), true}}}).value();
    // Tries each shorter length, from 0 to one byte less than the whole, including cuts in the
    // middle of a word. The bytes are copied so that the rest of the good encoding does not lie
    // behind the cut.
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(VariantTreeCodec::decode(QByteArray(good.constData(), cut).constData(), cut)) << cut;
    // One extra zero word after the end record is enough for a refusal: the end must also be the
    // last word.
    const QByteArray longer = good + QByteArray(4, '\0');
    EXPECT_FALSE(VariantTreeCodec::decode(longer.constData(), longer.size()));

    constexpr quint32 text = 0, boolean = 1, list = 2, dictionary = 3, textDefinition = 4, end = 5, unknown = 7;
    // The kind takes the low three bits and the payload the other 29, so tag(list, 3) is 2 | 24 =
    // 26. The largest payload is 0x1fffffff, used below for the overlong list.
    auto tag = [](quint32 kind, quint32 payload) { return kind | payload << 3; };
    // Nodes and texts are numbered separately from 0, and a text definition does not add to the
    // end record's node count. A list item is the number of an earlier node or, with the top bit
    // set as in 0x80000000, of a text. A dictionary entry takes two words, the key's text number
    // and then the value.
    const struct { const char *what; QByteArray bytes; } cases[] = {
        {"nothing", QByteArray()},
        {"no end", words({tag(boolean, 1)})},
        {"an end with another node count", words({tag(boolean, 1), tag(end, 2)})},
        {"a text but no node", words({tag(textDefinition, 1), 'k', tag(end, 0)})},
        {"a text index past the texts", words({tag(text, 0), tag(end, 1)})},
        {"a boolean other than 0 or 1", words({tag(boolean, 2), tag(end, 1)})},
        {"an item that is not an earlier node", words({tag(list, 1), 0, tag(end, 1)})},
        {"an item that is a text not given yet", words({tag(list, 1), 0x80000000, tag(end, 1)})},
        {"a dictionary key past the texts", words({tag(boolean, 1), tag(dictionary, 1), 0, 0, tag(end, 2)})},
        {"a dictionary value that is not an earlier node",
         words({tag(textDefinition, 1), 'k', tag(dictionary, 1), 0, 5, tag(end, 1)})},
        {"an unknown kind", words({tag(unknown, 0), tag(end, 1)})},
        {"a text longer than the bytes", words({tag(textDefinition, 1000), 'k', tag(end, 0)})},
        {"a list longer than the bytes", words({tag(boolean, 1), tag(list, 0x1fffffff), 0, tag(end, 2)})},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(VariantTreeCodec::decode(c.bytes.constData(), c.bytes.size())) << c.what;
}

TEST(VariantTreeCodec, NestingDeeperThanTheLimitIsRefused)
{
    auto tag = [](quint32 kind, quint32 payload) { return kind | payload << 3; };
    // Node 0 is a boolean, and list i holds node i and becomes node i + 1, so the last list is the
    // outermost. chain(2) gives the words 9, 10, 0, 10, 1, 29, where 29 is the end record for
    // three nodes.
    auto chain = [&](int lists) {
        QByteArray bytes = words({tag(1, 1)});
        for (int i = 0; i < lists; ++i)
            bytes += words({tag(2, 1), quint32(i)});
        return bytes + words({tag(5, quint32(lists + 1))});
    };
    const QByteArray deepest = chain(VariantTreeCodec::kMaxDepth);
    // encode declines a tree this deep, so decode's own limit can be tested only with bytes made
    // by hand.
    const QByteArray tooDeep = chain(VariantTreeCodec::kMaxDepth + 1);
    EXPECT_TRUE(VariantTreeCodec::decode(deepest.constData(), deepest.size()));
    EXPECT_FALSE(VariantTreeCodec::decode(tooDeep.constData(), tooDeep.size()));
}

TEST(VariantTreeCodec, ALargeTreeGoesOutInPiecesThatReadBackWhole)
{
    QVariantList channels;
    // The names differ so that the channels are not merged; a thousand equal ones would shrink to
    // one index each, as tested above.
    for (int i = 0; i < 20000; ++i)
        channels.append(channel(QString::number(i)));
    QByteArray joined;
    int pieces = 0;
    ASSERT_TRUE(VariantTreeCodec::encode(channels, [&](const char *bytes, qsizetype size) {
        // The pieces are joined in the order of the calls, with nothing between them. Returning
        // true asks for the next one.
        joined.append(bytes, size);
        ++pieces;
        return true;
    }));
    EXPECT_GT(pieces, 1);
    // Compares the optional itself: if decode refuses, the empty optional is unequal to the tree
    // and the check fails without being dereferenced.
    EXPECT_EQ(VariantTreeCodec::decode(joined.constData(), joined.size()), QVariant(channels));
    // A writer that fails ends the encoding.
    EXPECT_FALSE(VariantTreeCodec::encode(channels, [](const char *, qsizetype) { return false; }));
}
