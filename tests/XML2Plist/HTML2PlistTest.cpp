/*
 * Checks the trees read from HTML and the markup written back from them. Pages go through the
 * reader either in one load or in pushes between a start and an end call, and small helpers then
 * search the resulting maps. Elements carry a name, attributes and children, while a piece of text
 * is a child of its own named Content. Because the cuts between pushes may split a text into
 * several pieces, trees from different chunkings are compared after joining neighbouring pieces.
 */
#include "HTML2Plist.h"
#include "Plist2HTMLString.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A reader without a tree gives an empty map, so the searches in a test then find nothing instead
// of failing on a missing value.
QVariantMap parse(const QByteArray &html)
{
    HTML2Plist reader;
    reader.loadData(html);
    return reader.getPlist().value_or(QVariantMap());
}

QVariantList children(const QVariantMap &node)
{
    return node.value("Children").toList();
}

// The first element named `name` in document order, at any depth.
QVariantMap find(const QVariantMap &node, const QString &name)
{
    if (node.value("Name").toString() == name)
        return node;
    for (const QVariant &c : children(node)) {
        const QVariantMap found = find(c.toMap(), name);
        // A matching node has at least its name, so an empty map can stand for "not found".
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool isText(const QVariant &node, const QString &value)
{
    const QVariantMap map = node.toMap();
    // keys() comes back sorted, so the list compares exactly; a piece of text may carry these two
    // keys and no others.
    return map.keys() == QStringList({"Name", "Value"}) && map.value("Name") == "Content"
        && map.value("Value") == value;
}

// Neighbouring text children joined, so trees read from different chunkings compare equal.
QVariantMap withTextRunsJoined(const QVariantMap &node)
{
    QVariantMap out = node;
    QVariantList joined;
    for (const QVariant &c : children(node)) {
        QVariantMap map = c.toMap();
        // The missing Children key is what marks a piece of text, so an element that happened to
        // be called Content would not be joined.
        const bool text = map.value("Name") == "Content" && !map.contains("Children");
        if (text && !joined.isEmpty() && joined.last().toMap().value("Name") == "Content"
            && !joined.last().toMap().contains("Children")) {
            QVariantMap last = joined.takeLast().toMap();
            // The grown piece goes back to the end of the list, so a run of any length collapses:
            // "x ", "&", " y" becomes "x & y".
            last["Value"] = last.value("Value").toString() + map.value("Value").toString();
            joined.append(last);
        } else {
            joined.append(text ? map : withTextRunsJoined(map));
        }
    }
    // Set even when the node had no children; both sides of a comparison go through here, so they
    // stay comparable.
    out["Children"] = joined;
    return out;
}

const QByteArray kPage = R"(<!DOCTYPE html>
<html><head><title>节目单 &amp; guide</title><script>var a = "<b>" && 1;</script></head>
<body class="main">
  <ul id="list"><li><span>08:00</span> 朝闻天下</li><li><span>09:00</span> 新闻 &lt;直播&gt;</li></ul>
  <p>a<b>c</b>d</p>
</body></html>
)";

} // namespace

// Text keeps its place among the elements: a, then b, then d. The order would be lost if the text
// were gathered in one Content value, as the XML reader does.
TEST(HTML2Plist, TextRunsAreChildrenAroundElements)
{
    const QVariantMap p = find(parse("<p>a<b>c</b>d</p>"), "p");
    const QVariantList kids = children(p);
    ASSERT_EQ(kids.size(), 3);
    EXPECT_TRUE(isText(kids[0], "a"));
    EXPECT_EQ(kids[1].toMap().value("Name").toString(), "b");
    EXPECT_TRUE(isText(children(kids[1].toMap()).value(0), "c"));
    EXPECT_TRUE(isText(kids[2], "d"));
    EXPECT_FALSE(p.contains("Content"));
    EXPECT_FALSE(kids[1].toMap().contains("Content"));
}

// The input has neither html nor body, yet both are in the tree, so queries can rely on the same
// outer shape for fragments and full pages.
TEST(HTML2Plist, PagesWithoutARootGetTheImpliedOne)
{
    const QVariantMap root = parse("hello <b>x</b>");
    EXPECT_EQ(root.value("Name").toString(), "html");
    EXPECT_FALSE(find(root, "body").isEmpty());
    EXPECT_FALSE(find(root, "b").isEmpty());
}

// A resolved reference splits the text around it, and the line breaks beside the span count as
// children, so the indexes of children depend on the whitespace in the page.
TEST(HTML2Plist, ReferencesAreSeparatePiecesAndWhitespaceRunsAreChildren)
{
    const QVariantMap div = find(parse("<div>\n<span>x &amp; y</span>\n</div>"), "div");
    const QVariantList kids = children(div);
    ASSERT_EQ(kids.size(), 3);
    EXPECT_TRUE(isText(kids[0], "\n"));
    EXPECT_TRUE(isText(kids[2], "\n"));
    const QVariantList span = children(kids[1].toMap());
    ASSERT_EQ(span.size(), 3);
    EXPECT_TRUE(isText(span[0], "x "));
    EXPECT_TRUE(isText(span[1], "&"));
    EXPECT_TRUE(isText(span[2], " y"));
}

TEST(HTML2Plist, NamesAreLowerCaseAndAttributeReferencesResolved)
{
    const QVariantMap a = find(parse(R"(<DIV><A HREF="x?a=1&amp;b=&#50;" Title='频道'>t</A></DIV>)"), "a");
    // Tag and attribute names are folded to lower case, but values keep their case; &#50; is the
    // character 2.
    EXPECT_EQ(a.value("Attribute").toMap(),
              QVariantMap({{"href", "x?a=1&b=2"}, {"title", QString::fromUtf8("频道")}}));
}

// Reading stops at disabled, which has no value, so the type after it is missing as well;
// attributes placed before it survive.
TEST(HTML2Plist, AValuelessAttributeEndsTheAttributeWalk)
{
    const QVariantMap input = find(parse(R"(<input name="n" disabled type="t">)"), "input");
    EXPECT_EQ(input.value("Attribute").toMap(), QVariantMap({{"name", "n"}}));
}

TEST(HTML2Plist, CutOffPageStillYieldsItsRoot)
{
    const QVariantMap root = parse("<html><body><div><p>abc");
    EXPECT_EQ(root.value("Name").toString(), "html");
    EXPECT_TRUE(isText(children(find(root, "p")).value(0), "abc"));
    HTML2Plist streamed;
    streamed.startHTML2Plist();
    streamed.pushData("<html><body><div><p>ab");
    // The root is still open, so a streamed page has no tree until the end call closes what was
    // left open.
    EXPECT_FALSE(streamed.getPlist().has_value());
    streamed.endHTML2Plist();
    EXPECT_EQ(streamed.getPlist().value_or(QVariantMap()).value("Name").toString(), "html");
}

// Calls the parser callbacks directly, because this way the exact bytes of each piece are under
// the test's control.
TEST(HTML2Plist, TextThatIsNotUtf8IsDropped)
{
    HTML2Plist reader;
    reader.startHTML2Plist();
    reader.startHTMLElement(reinterpret_cast<const xmlChar *>("p"), {});
    reader.updateHTMLTextContent(reinterpret_cast<const xmlChar *>("ok"), 2);
    reader.updateHTMLTextContent(reinterpret_cast<const xmlChar *>("\xff\xfe"), 2);
    // These are the first two bytes of a three-byte character. The piece is dropped whole instead
    // of leaving a replacement character in the tree.
    reader.updateHTMLTextContent(reinterpret_cast<const xmlChar *>("\xe4\xb8"), 2); // cut character
    reader.endHTMLElement(reinterpret_cast<const xmlChar *>("p"));
    // No end call for the document is needed here: ending the root element is enough to make the
    // tree available.
    const QVariantList kids = children(reader.getPlist().value_or(QVariantMap()));
    ASSERT_EQ(kids.size(), 1);
    EXPECT_TRUE(isText(kids[0], "ok"));
}

TEST(HTML2Plist, ChunkedPushesGiveTheSameTreeOnceTextRunsAreJoined)
{
    const QVariantMap whole = parse(kPage);
    ASSERT_FALSE(whole.isEmpty());
    // The title reads the same inside a full page as it does alone, so its surroundings do not
    // change how it is split.
    EXPECT_EQ(find(whole, "title"), find(parse("<title>节目单 &amp; guide</title>"), "title"));
    // Script content is raw text: the <b> inside it opens no element and the && is not taken for a
    // reference.
    EXPECT_TRUE(isText(children(find(whole, "script")).value(0), R"(var a = "<b>" && 1;)"));
    // Single bytes cut through tags, references and multi-byte characters, while 1024 is longer
    // than the page and sends it in one push.
    for (int chunk : {1, 3, 17, 1024}) {
        HTML2Plist reader;
        reader.startHTML2Plist();
        for (qsizetype at = 0; at < kPage.size(); at += chunk)
            reader.pushData(kPage.mid(at, chunk));
        reader.endHTML2Plist();
        EXPECT_EQ(withTextRunsJoined(reader.getPlist().value_or(QVariantMap())), withTextRunsJoined(whole))
            << "chunk " << chunk;
    }
}

TEST(HTML2Plist, BytesAreReadAsUtf8WhateverCharsetThePageDeclares)
{
    // Guide pages are decoded to UTF-8 before they arrive but keep their original declaration.
    const QString text = QString::fromUtf8("央视一套 08:00 朝闻天下 – café");
    for (const char *declaration : {R"(<meta charset="gb2312">)",
                                    R"(<meta http-equiv="Content-Type" content="text/html; charset=GBK">)",
                                    R"(<meta charset="iso-8859-1">)", R"(<?xml version="1.0" encoding="big5"?>)"}) {
        const QByteArray page = QByteArray(declaration) + "<html><head><title>t</title></head><body><p>"
            + text.toUtf8() + "</p></body></html>";
        EXPECT_TRUE(isText(children(find(parse(page), "p")).value(0), text)) << declaration;
        HTML2Plist chunked;
        chunked.startHTML2Plist();
        // Five bytes do not line up with the three-byte characters, so some are split between two
        // pushes and must be put together again.
        for (qsizetype at = 0; at < page.size(); at += 5)
            chunked.pushData(page.mid(at, 5));
        chunked.endHTML2Plist();
        const QVariantMap p = withTextRunsJoined(find(chunked.getPlist().value_or(QVariantMap()), "p"));
        EXPECT_TRUE(isText(children(p).value(0), text)) << declaration;
    }
}

TEST(HTML2Plist, LoadFileOfAMissingFileGivesNothing)
{
    HTML2Plist reader;
    // loadFile answers true even here, so a caller has to look at the tree to learn that nothing
    // was read.
    EXPECT_TRUE(reader.loadFile(TestSupport::freshDirectory("html") + "/missing.html"));
    EXPECT_FALSE(reader.getPlist().has_value());
}

TEST(Plist2HTMLString, WritesEveryElementWithAnEndTag)
{
    const QVariantMap a{{"Name", "a"}, {"Attribute", QVariantMap{{"href", "x"}}},
                        {"Children", QVariantList{QVariantMap{{"Name", "Content"}, {"Value", "t"}}}}};
    // The writer puts a space on both sides of an attribute, hence the one before the closing
    // bracket.
    EXPECT_EQ(Plist2HTMLString::getHTMLStringFrom(a), R"(<a href="x" >t</a>)");

    const QVariantMap nested{{"Name", "p"}, {"Attribute", QVariantMap{{"b", "2"}, {"a", "1"}}},
                             {"Children", QVariantList{QVariantMap{{"Name", "br"}}, a}}};
    // Two attributes therefore stand two spaces apart, and they come out sorted by name because
    // the map is ordered. An element without children, such as br, still gets an end tag.
    EXPECT_EQ(Plist2HTMLString::getHTMLStringFrom(nested),
              R"(<p a="1"  b="2" ><br></br><a href="x" >t</a></p>)");
}

TEST(Plist2HTMLString, EscapesTextSoItStaysText)
{
    const QVariantMap p = find(parse(R"(<p title="&quot;q&quot;">&lt;script&gt; &amp; more</p>)"), "p");
    const QString html = Plist2HTMLString::getHTMLStringFrom(p);
    EXPECT_EQ(html, R"(<p title="&quot;q&quot;" >&lt;script&gt; &amp; more</p>)");
    // Reading the written markup again gives an equal node without joining, as the same references
    // split the text at the same places.
    EXPECT_EQ(find(parse(html.toUtf8()), "p"), p);
}
