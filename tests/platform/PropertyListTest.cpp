#include "PropertyList.h"
#include "PropertyListXmlReader.h"
#include "PropertyListXmlWriter.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <gtest/gtest.h>
#include <plist/plist.h>

TEST(PropertyList, NestedTreeRoundTrips)
{
    const QString path = TestSupport::freshDirectory("plist") + "/tree.xml";
    const QVariantMap channel{
        {"Name", "SubChannel"},
        {"Attribute", QVariantMap{{"name", QString::fromUtf16(u"中央一台")}, {"geo", ""}}},
        {"Children", QVariantList{QVariantMap{{"Name", "streamURL"}, {"Content", "http://a/b?x=1&y=2"}}}},
    };
    const QVariantMap root{
        {"Version", "12"},
        {"count", 5},
        {"negative", -3},
        {"rate", 0.25},
        {"flag", true},
        {"blob", QByteArray("\x00\x01\xff", 3)},
        {"when", QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)},
        {"channels", QVariantList{channel, QVariantList{}, QVariantMap{}}},
    };
    ASSERT_TRUE(PropertyList::write(path, root));
    const auto back = PropertyList::readMap(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, root);
    EXPECT_EQ(back->value("negative").toLongLong(), -3);
    EXPECT_FALSE(PropertyList::readList(path).has_value());
}

TEST(PropertyList, MissingOrBrokenFilesReadAsAbsent)
{
    const QString dir = TestSupport::freshDirectory("plist-bad");
    EXPECT_FALSE(PropertyList::read(dir + "/missing.xml").has_value());
    EXPECT_FALSE(PropertyList::read(TestSupport::writeFile(dir + "/empty.xml", "")).has_value());
    EXPECT_FALSE(PropertyList::read(TestSupport::writeFile(dir + "/junk.xml", "\x01\x02not xml")).has_value());
    EXPECT_FALSE(PropertyList::read(TestSupport::writeFile(dir + "/cut.xml", "<?xml version=\"1.0\"?><plist><dict><key>a</key>")).has_value());
    EXPECT_FALSE(PropertyList::read(dir).has_value());
}

TEST(PropertyList, FailedWriteKeepsTheOldFile)
{
    const QString dir = TestSupport::freshDirectory("plist-atomic");
    const QString path = dir + "/store.xml";
    ASSERT_TRUE(PropertyList::write(path, QVariantList{"old"}));

    // A value with no property-list form fails before anything is written.
    EXPECT_FALSE(PropertyList::write(path, QVariantList{QVariant::fromValue(QPoint(1, 2))}));
    EXPECT_EQ(PropertyList::readList(path).value(), QVariantList{"old"});

    // A folder that cannot take the temporary file fails too, and the old file stays whole.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(dir).isWritable()) {
        EXPECT_FALSE(PropertyList::write(path, QVariantList{"new"}));
        EXPECT_EQ(PropertyList::readList(path).value(), QVariantList{"old"});
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {

QByteArray plistDocument(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n"
        + body + "\n</plist>\n";
}

} // namespace

// The streaming reader must give exactly what the general reader gives for the kinds it takes,
// and leave the rest to it.
TEST(PropertyList, StreamingReaderMatchesTheFileForTheKindsItTakes)
{
    struct Case
    {
        const char *body;
        QVariant expected;
    };
    const Case taken[] = {
        {"<dict><key>b</key><string>2</string><key>a</key><string> 1 </string></dict>",
         QVariantMap{{"a", " 1 "}, {"b", "2"}}},
        {"<array><string>&lt;&amp;&#x4E2D;&gt;</string><string><![CDATA[<x>]]></string><string/><true/><false/></array>",
         QVariantList{QString::fromUtf16(u"<&中>"), "<x>", "", true, false}},
        {"<dict><key>k</key><string>old</string><key>k</key><string>new</string><key></key><array/></dict>",
         QVariantMap{{"k", "new"}, {"", QVariantList{}}}},
        {"<dict><key>n</key><dict><key>l</key><array><dict/><array><string>x</string></array></array></dict></dict>",
         QVariantMap{{"n", QVariantMap{{"l", QVariantList{QVariantMap{}, QVariantList{"x"}}}}}}},
    };
    for (const Case &c : taken) {
        SCOPED_TRACE(c.body);
        const QByteArray xml = plistDocument(c.body);
        EXPECT_EQ(PropertyListXmlReader::read(xml), std::optional<QVariant>(c.expected));
        EXPECT_EQ(PropertyList::fromXml(xml), std::optional<QVariant>(c.expected));
    }

    // Declined, yet still read by the general reader.
    const QByteArray numbers = plistDocument("<dict><key>n</key><integer>-3</integer><key>r</key><real>0.5</real></dict>");
    EXPECT_FALSE(PropertyListXmlReader::read(numbers).has_value());
    EXPECT_EQ(PropertyList::fromXml(numbers), std::optional<QVariant>(QVariantMap{{"n", -3LL}, {"r", 0.5}}));

    // A raw carriage return would come back as a line feed through libxml2.
    const QByteArray carriage = plistDocument("<string>a\rb</string>");
    EXPECT_FALSE(PropertyListXmlReader::read(carriage).has_value());
    EXPECT_EQ(PropertyList::fromXml(carriage), std::optional<QVariant>(QString("a\rb")));

    // Not property lists, or not well-formed: declined.
    for (const QByteArray &xml : {QByteArray("<dict><key>a</key><string>1</string></dict>"),
                                  plistDocument("<dict><key>a</key></dict>"),
                                  plistDocument("<dict><string>1</string></dict>"),
                                  plistDocument("<array><string>1</string>"),
                                  plistDocument("<array>text</array>"),
                                  plistDocument("<string>&undefined;</string>"),
                                  plistDocument("<array/><array/>")}) {
        SCOPED_TRACE(xml.constData());
        EXPECT_FALSE(PropertyListXmlReader::read(xml).has_value());
    }
}

// The cache files stay exactly what libplist writes: the same tree through libplist itself must
// give the same bytes.
TEST(PropertyList, DirectWriterWritesWhatLibplistWrites)
{
    const QVariantMap tree{
        {"a&<>\"'", QString::fromUtf16(u"x&<>\"' \t]]> 中文")},
        {"empty", ""},
        {"none", QVariantMap{}},
        {"nothing", QVariantList{}},
        {"list", QVariantList{true, false, QVariantMap{{"k", "v"}}, QVariantList{"deep"}}},
    };
    const auto direct = PropertyListXmlWriter::write(tree);
    ASSERT_TRUE(direct.has_value());

    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "a&<>\"'", plist_new_string(tree.value("a&<>\"'").toString().toUtf8().constData()));
    plist_dict_set_item(dict, "empty", plist_new_string(""));
    plist_dict_set_item(dict, "list", [] {
        plist_t list = plist_new_array();
        plist_array_append_item(list, plist_new_bool(1));
        plist_array_append_item(list, plist_new_bool(0));
        plist_t inner = plist_new_dict();
        plist_dict_set_item(inner, "k", plist_new_string("v"));
        plist_array_append_item(list, inner);
        plist_t deep = plist_new_array();
        plist_array_append_item(deep, plist_new_string("deep"));
        plist_array_append_item(list, deep);
        return list;
    }());
    plist_dict_set_item(dict, "none", plist_new_dict());
    plist_dict_set_item(dict, "nothing", plist_new_array());
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    EXPECT_EQ(*direct, QByteArray(xml, length));
    plist_to_xml_free(xml);
    plist_free(dict);

    EXPECT_EQ(PropertyList::fromXml(*direct), std::optional<QVariant>(tree));
    // Other kinds are left to libplist.
    EXPECT_FALSE(PropertyListXmlWriter::write(QVariantList{1}).has_value());
    EXPECT_FALSE(PropertyListXmlWriter::write(QVariantList{QString(QChar(0))}).has_value());
}

// A large tree goes to the file in pieces; the file holds exactly the text written whole.
TEST(PropertyList, WritingInPiecesGivesTheWholeText)
{
    QVariantList channels;
    for (int i = 0; channels.size() * 60 < 3 * PropertyListXmlWriter::kPieceBytes; ++i)
        channels.append(QVariantMap{{"name", QString::fromUtf8("频道 %1 & <%1>").arg(i)}, {"on", i % 2 == 0}});
    const QString path = TestSupport::freshDirectory("plist-pieces") + "/large.xml";
    ASSERT_TRUE(PropertyList::write(path, channels));
    EXPECT_EQ(TestSupport::readFile(path), PropertyListXmlWriter::write(channels).value());
}

// Writing reads the tree and nothing more: a literal text stays where it is rather than being
// copied to the heap, once for every place in the tree that holds it.
TEST(PropertyList, WritingLeavesTheTreesTextsInPlace)
{
    const QVariantMap tree{{QStringLiteral("Name"), QStringLiteral("literal")}};
    const QChar *key = tree.firstKey().constData();
    const QChar *value = static_cast<const QString *>(tree.first().constData())->constData();
    ASSERT_TRUE(PropertyListXmlWriter::write(tree));
    EXPECT_EQ(tree.firstKey().constData(), key);
    EXPECT_EQ(static_cast<const QString *>(tree.first().constData())->constData(), value);
}

// Files are read in pieces of a megabyte: a list of several pieces reads whole, and one that the
// direct reader declines only in a later piece still reaches the general reader intact.
TEST(PropertyList, FilesOfSeveralPiecesReadWhole)
{
    const QString directory = TestSupport::freshDirectory("plist-pieces");
    QVariantList items;
    for (int i = 0; i < 40'000; ++i)
        items.append(QString("item %1 %2").arg(i).arg(QString(20, QChar(u'频'))));
    QVariantList withReturn = items;
    withReturn.append(QString("a\rb"));
    for (const QVariantList &list : {items, withReturn}) {
        const QString path = directory + "/list.xml";
        ASSERT_TRUE(PropertyList::write(path, list));
        ASSERT_GT(QFileInfo(path).size(), 2 << 20);
        EXPECT_EQ(PropertyList::readList(path), std::optional<QVariantList>(list));
    }
}
