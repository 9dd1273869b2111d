#include "XML2Plist.h"

#include "Log.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

QVariantMap parse(const QByteArray &xml)
{
    XML2Plist reader;
    reader.loadData(xml);
    return reader.getPlist().value_or(QVariantMap());
}

QVariantMap child(const QVariantMap &node, int index)
{
    return node.value("Children").toList().value(index).toMap();
}

QString content(const QVariantMap &node)
{
    return node.value("Content").toString();
}

// A channel-list-like document with multi-byte text, attributes, CDATA and references, so that
// chunk boundaries fall inside characters, tags, references and CDATA markers.
const QByteArray kSample = R"(<?xml version="1.0" encoding="UTF-8"?>
<tv>
  <Version>20240101</Version>
  <!-- a comment -->
  <Channel type="1" name="央视频道">
    <SubChannel name="CCTV-1 综合" iconURL="http://127.0.0.1/1.png" geo="">
      <streamURL ptag="0" s="源一" avopts="a==1||b==2">http://127.0.0.1/live?a=1&amp;b=2</streamURL>
      <streamURL ptag="3" h="Referer==x"><![CDATA[<encrypted & raw>]]></streamURL>
    </SubChannel>
  </Channel>
  <avoptions>&#x4E2D;&lt;&gt;</avoptions>
</tv>
)";

} // namespace

TEST(XML2Plist, MixedContentJoinsOwnTextOnly)
{
    const QVariantMap a = parse("<a>x<b>y</b>z</a>");
    EXPECT_EQ(a.value("Name").toString(), "a");
    EXPECT_EQ(content(a), "xz");
    ASSERT_EQ(a.value("Children").toList().size(), 1);
    EXPECT_EQ(content(child(a, 0)), "y");
    EXPECT_EQ(child(a, 0).value("Name").toString(), "b");
}

TEST(XML2Plist, WhitespaceBetweenChildrenIsParentContent)
{
    const QVariantMap root = parse("<root>\n    <child>text</child>\n</root>");
    EXPECT_EQ(content(root), "\n    \n");
    EXPECT_EQ(content(child(root, 0)), "text");
}

TEST(XML2Plist, SelfClosingElementHasEveryKeyEmpty)
{
    const QVariantMap e = child(parse("<r><e/></r>"), 0);
    EXPECT_EQ(e.keys(), QStringList({"Attribute", "Children", "Content", "Name"}));
    EXPECT_EQ(e.value("Name").toString(), "e");
    EXPECT_TRUE(e.value("Attribute").toMap().isEmpty());
    EXPECT_TRUE(e.value("Children").toList().isEmpty());
    EXPECT_TRUE(e.value("Content").toString().isEmpty());
}

TEST(XML2Plist, CdataAndReferencesInText)
{
    const QVariantMap a = parse("<a><![CDATA[<b>&amp;</b>]]> &amp; &lt;&gt; &#65;&#x4E2D;<!-- c -->.<?pi x?>.</a>");
    EXPECT_EQ(content(a), QString::fromUtf8("<b>&amp;</b> & <> A中.."));
    EXPECT_TRUE(a.value("Children").toList().isEmpty());
}

TEST(XML2Plist, AttributeValuesAreTheirText)
{
    // Escaped ampersands too: a logo address or a channel name keeps its "&". An escaped
    // reference stays the text it spells.
    const QVariantMap a = parse(R"(<a v="x &amp; y &lt; &#65; &quot; &#38; &amp;#38;" w="频道" empty=""/>)");
    const QVariantMap attributes = a.value("Attribute").toMap();
    EXPECT_EQ(attributes.value("v").toString(), "x & y < A \" & &#38;");
    EXPECT_EQ(attributes.value("w").toString(), QString::fromUtf8("频道"));
    EXPECT_EQ(attributes.value("empty").toString(), "");
    EXPECT_EQ(attributes.size(), 3);
}

TEST(XML2Plist, CutOffDocumentHasNoRoot)
{
    for (const QByteArray &cut : {QByteArray("<a><b>t</b>"), kSample.left(kSample.size() - 8), QByteArray()}) {
        XML2Plist reader;
        reader.loadData(cut);
        EXPECT_FALSE(reader.getPlist().has_value()) << cut.constData();
    }
}

TEST(XML2Plist, ChunkedPushesGiveTheSameTreeAsOnePush)
{
    const QVariantMap whole = parse(kSample);
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_EQ(content(child(child(child(whole, 1), 0), 0)), "http://127.0.0.1/live?a=1&b=2");
    EXPECT_EQ(content(child(child(child(whole, 1), 0), 1)), "<encrypted & raw>");
    EXPECT_EQ(child(child(whole, 1), 0).value("Attribute").toMap().value("name").toString(),
              QString::fromUtf8("CCTV-1 综合"));
    for (int chunk : {1, 2, 3, 7, 64, 4096}) {
        XML2Plist reader;
        reader.startXML2Plist();
        for (qsizetype at = 0; at < kSample.size(); at += chunk)
            reader.pushData(kSample.mid(at, chunk));
        reader.endXML2Plist();
        EXPECT_EQ(reader.getPlist().value_or(QVariantMap()), whole) << "chunk " << chunk;
    }
}

TEST(XML2Plist, LoadFileReadsTheFileAndAMissingFileGivesNothing)
{
    const QString path = TestSupport::writeFile(TestSupport::freshDirectory("xml") + "/doc.xml", kSample);
    XML2Plist reader;
    EXPECT_TRUE(reader.loadFile(path));
    EXPECT_EQ(reader.getPlist().value_or(QVariantMap()), parse(kSample));

    XML2Plist missing;
    EXPECT_TRUE(missing.loadFile(path + ".missing"));
    EXPECT_FALSE(missing.getPlist().has_value());
}

TEST(XML2Plist, NoEntityOfADtdIsExpandedNorAnythingLoaded)
{
    // The handler has no entity callbacks, so a DTD's entities stay undeclared to the parser: a
    // document that uses one stops there (no tree), and one that only declares them reads as usual.
    const QString secret = TestSupport::writeFile(TestSupport::freshDirectory("xxe") + "/secret.txt", "SECRET");
    const QByteArray dtd = "<!DOCTYPE a [<!ENTITY e \"EXPANDED\"><!ENTITY x SYSTEM \"file://" + secret.toUtf8()
        + "\"><!ENTITY l0 \"ha\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
          "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">]>";
    for (const char *reference : {"&e;", "&x;", "&l2;"}) {
        XML2Plist reader;
        reader.loadData(dtd + "<a>[" + reference + "]</a>");
        EXPECT_FALSE(reader.getPlist().has_value()) << reference;
    }
    EXPECT_EQ(content(parse(dtd + "<a>[&amp;]</a>")), "[&]");
}

TEST(XML2Plist, MalformedDocumentIsLoggedOnce)
{
    QStringList lines;
    Log::setSink([&](const QString &line) { lines << line; });
    parse("<a><b></a>");
    parse("<a>fine</a>");
    Log::setSink({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("XML2Plist: the document is not well-formed: line 1:")) << lines.first().toStdString();
}

TEST(XML2Plist, ListsOfTensOfMegabytesReadWholeWithoutComplaint)
{
    // Each channel is about 240 bytes; 130,000 of them make a list of some 30 MB, three times
    // what the parser will look ahead over in one go.
    constexpr int kChannels = 130000;
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<Version>2</Version>\n";
    list.reserve(32 * 1024 * 1024);
    for (int i = 0; i < kChannels; ++i)
        list += "<Channel type=\"1\" name=\"组" + QByteArray::number(i) + "\">\n  <SubChannel name=\"频道 "
            + QByteArray::number(i) + "\" geo=\"11,44\" iconURL=\"http://127.0.0.1/logo.png\">\n"
              "    <streamURL ptag=\"0\" s=\"源\">http://127.0.0.1/live/" + QByteArray::number(i)
            + ".m3u8?a=1&amp;b=2</streamURL>\n  </SubChannel>\n</Channel>\n";
    list += "</tv>\n";
    ASSERT_GT(list.size(), 30 * 1000 * 1000);
    const QString path = TestSupport::writeFile(TestSupport::freshDirectory("xml-huge") + "/list.xml", list);

    QStringList lines;
    Log::setSink([&](const QString &line) { lines << line; });
    XML2Plist fromMemory;
    fromMemory.loadData(list);
    XML2Plist fromFile;
    fromFile.loadFile(path);
    XML2Plist pushedWhole;
    pushedWhole.startXML2Plist();
    pushedWhole.pushData(list);
    pushedWhole.endXML2Plist();
    Log::setSink({});

    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    for (XML2Plist *reader : {&fromMemory, &fromFile, &pushedWhole}) {
        const QVariantMap root = reader->getPlist().value_or(QVariantMap());
        const QVariantList channels = root.value("Children").toList();
        ASSERT_EQ(channels.size(), kChannels + 1);
        EXPECT_EQ(content(child(child(channels.last().toMap(), 0), 0)),
                  "http://127.0.0.1/live/" + QString::number(kChannels - 1) + ".m3u8?a=1&b=2");
    }
}

// A document read beside a held tree: the same tree as read alone, with each element equal to a
// held one sharing its data, and neither tree changed by a later change to the other.
TEST(XML2Plist, ElementsEqualToAHeldTreeAreSharedNotAliased)
{
    const QVariantMap held = parse(kSample);
    // The held list as a cache keeps it: the elements inside other containers than the document's.
    const QVariantMap cache{{"Channels", QVariantList{QVariant(child(held, 1).value("Children"))}},
                            {"Version", "20240101"}};
    const QByteArray changed = QByteArray(kSample).replace("央视频道", "卫视频道").replace("CCTV-1 综合", "CCTV-2");

    struct Case
    {
        const char *why;
        QByteArray document;
        bool channelShared; // the SubChannel element
    };
    for (const Case &c : {Case{"the same channel", kSample, true}, Case{"a renamed channel", changed, false}}) {
        XML2Plist reader;
        reader.shareSubtreesWith(cache);
        reader.loadData(c.document);
        QVariantMap read = reader.getPlist().value_or(QVariantMap());
        ASSERT_EQ(read, parse(c.document)) << c.why;

        const QVariantMap heldChannel = child(child(held, 1), 0);
        const QVariantMap readChannel = child(child(read, 1), 0);
        EXPECT_EQ(readChannel.isSharedWith(heldChannel), c.channelShared) << c.why;
        // Streams equal to held ones are shared whatever their channel is.
        EXPECT_TRUE(child(readChannel, 0).isSharedWith(child(heldChannel, 0))) << c.why;
        // A change to the tree read reaches neither the held tree nor a second read.
        QVariantMap stream = child(readChannel, 0);
        stream.insert("Content", "changed");
        EXPECT_EQ(content(child(heldChannel, 0)), "http://127.0.0.1/live?a=1&b=2") << c.why;
        // The root differs from everything held and is a tree of its own.
        read.insert("Name", "changed");
        EXPECT_EQ(held.value("Name").toString(), "tv") << c.why;
    }
}
