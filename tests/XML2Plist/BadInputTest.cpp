// Bad documents never crash a reader: they give no tree or the part read before the damage.
#include "FuzzCommon.h"
#include "HTML2Plist.h"
#include "Log.h"
#include "NodeTreeBuilder.h"
#include "XML2Plist.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using Fuzz::depthOf;

// With "<a>", "</a>" and 2 levels this gives <a><a>x</a></a>: the text sits in the innermost
// element.
QByteArray nested(const char *open, const char *close, int levels)
{
    return QByteArray(open).repeated(levels) + "x" + QByteArray(close).repeated(levels);
}

// Brings a declaration, attributes, references, a CDATA section and plain text into one small
// document, so that a few random edits can damage any of them.
const QByteArray kSeedXml = R"(<?xml version="1.0"?><tv a="1" b="&amp;"><Version>1</Version>)"
                            R"(<Channel type="1" name="n"><SubChannel name="s"><streamURL ptag="0">)"
                            R"(<![CDATA[x]]>http://a/b?c&amp;d</streamURL></SubChannel></Channel></tv>)";
// Leaves the paragraph unclosed and has a bare < inside the script, so even the unedited seed
// needs lenient reading.
const QByteArray kSeedHtml = R"(<html><body><table><tr><td class="t">08:00</td><td>新闻 &amp; 天气</td></tr>)"
                             R"(</table><script>if (a < b) {}</script><p>x<br>y</body></html>)";

// Truncations, flipped and inserted bytes, repeated slices and plain noise, from a fixed seed.
QByteArray mutated(QRandomGenerator &random, const QByteArray &seed)
{
    QByteArray data = seed;
    // Between 1 and 8 edits, applied one after another, so a later edit can damage what an earlier
    // one inserted.
    const int edits = 1 + random.bounded(8);
    for (int i = 0; i < edits; ++i) {
        // A truncation can leave nothing behind; position 0 then still serves the inserting cases.
        const int at = data.isEmpty() ? 0 : random.bounded(int(data.size()));
        switch (random.bounded(5)) {
        case 0: data.truncate(at); break;
        case 1: if (!data.isEmpty()) data[at] = char(random.bounded(256)); break;
        // The literal holds 16 bytes before its terminator, counting the embedded zero byte, so
        // the indexes 0 to 15 all pick a listed byte.
        case 2: data.insert(at, "<>&;\"'=/![]?-\x00\xff\xc3"[random.bounded(16)]); break;
        // Copies up to 63 bytes from this position and inserts them up to 20 times, which can
        // stack open tags and so push the depth up.
        case 3: data.insert(at, data.mid(at, random.bounded(64)).repeated(1 + random.bounded(20))); break;
        default: {
            QByteArray noise(random.bounded(64), '\0');
            for (char &c : noise) c = char(random.bounded(256));
            data.insert(at, noise);
        }
        }
    }
    return data;
}

// Feeds the data either in one load or in pushes of 1 to 40 bytes, then checks the depth of the
// tree, if there is one. The pushing branch makes no end call, so having no tree is an accepted
// outcome here.
template <typename Reader>
void readInRandomChunks(QRandomGenerator &random, const QByteArray &data)
{
    Reader reader;
    if (random.bounded(2)) {
        reader.loadData(data);
    } else {
        for (qsizetype at = 0; at < data.size();) {
            const int length = 1 + random.bounded(40);
            // mid() stops at the end of the data, so the last piece may be shorter than the drawn
            // length.
            reader.pushData(data.mid(at, length));
            at += length;
        }
    }
    if (const auto root = reader.getPlist()) {
        EXPECT_LE(depthOf(*root), NodeTreeBuilder::kMaxDepth);
    }
}

class BadInput : public ::testing::Test
{
protected:
    // Bad documents are logged; the lines are not the subject here.
    void SetUp() override { Log::setSink([](const QString &) {}); }
    // Also replaces a sink that a test has installed itself, which may refer to a local of the
    // finished test body.
    void TearDown() override { Log::setSink({}); }
};

} // namespace

TEST_F(BadInput, DeeplyNestedXmlGivesNoTree)
{
    // One level over the limit tests the exact boundary; the second value goes far beyond it.
    for (int levels : {NodeTreeBuilder::kMaxDepth + 1, 100000}) {
        XML2Plist reader;
        reader.loadData(nested("<a>", "</a>", levels));
        EXPECT_FALSE(reader.getPlist().has_value()) << levels;
    }
    XML2Plist deepest;
    // In an XML tree the text is stored inside its element's own dictionary, so the x adds no
    // level and the depth equals the limit exactly.
    deepest.loadData(nested("<a>", "</a>", NodeTreeBuilder::kMaxDepth));
    ASSERT_TRUE(deepest.getPlist());
    EXPECT_EQ(depthOf(*deepest.getPlist()), NodeTreeBuilder::kMaxDepth);
}

// Unlike XML, HTML that nests too deeply keeps the part read so far instead of losing the whole
// tree.
TEST_F(BadInput, DeeplyNestedHtmlIsReadUpToTheLimit)
{
    QStringList lines;
    Log::setSink([&](const QString &line) { lines << line; });
    HTML2Plist reader;
    reader.startHTML2Plist();
    reader.pushData(nested("<div>", "</div>", 200000));
    // Arrives after the limit has been passed, so it must neither deepen the tree nor cause
    // another log line.
    reader.pushData("<p>more</p>");
    reader.endHTML2Plist();
    const auto root = reader.getPlist();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->value("Name").toString(), "html");
    EXPECT_EQ(depthOf(*root), NodeTreeBuilder::kMaxDepth);
    // Passing the limit is reported once, not for each further element or push.
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(BadInput, TextInsideTheDeepestElementStopsReadingLikeADeeperElement)
{
    // A text child is a dictionary level of its own, so it may not hang below the deepest element.
    for (const char *level : {"<div>a", "<span> ", "<b>x<i>y"}) {
        HTML2Plist reader;
        // The implied html and body elements take levels too, so this many openings run past the
        // limit.
        reader.loadData(QByteArray(level).repeated(NodeTreeBuilder::kMaxDepth));
        const auto root = reader.getPlist();
        ASSERT_TRUE(root) << level;
        EXPECT_LE(depthOf(*root), NodeTreeBuilder::kMaxDepth) << level;
    }
}

TEST_F(BadInput, FuzzCorpusKeepsEveryTreeWithinTheLimits)
{
    // Inputs the fuzz targets once tripped over stay here, read the way the targets read them.
    const QDir corpus(QStringLiteral(LIVETV_FUZZ_CORPUS_DIR));
    const QStringList names = corpus.entryList(QDir::Files);
    // Guards against a wrong or empty directory, with which the loop below would pass without
    // reading anything.
    ASSERT_TRUE(names.contains("html-reader-depth-1") && names.contains("html-reader-depth-2"));
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
        // Both readers get an Input of their own over the same bytes, so what one read consumes is
        // still there for the other.
        Fuzz::Input asHtml(data, size_t(bytes.size()));
        Fuzz::Input asXml(data, size_t(bytes.size()));
        for (const auto &root : {Fuzz::read<HTML2Plist>(asHtml, &HTML2Plist::startHTML2Plist, &HTML2Plist::endHTML2Plist),
                                 Fuzz::read<XML2Plist>(asXml, &XML2Plist::startXML2Plist, &XML2Plist::endXML2Plist)}) {
            if (!root)
                continue;
            // Giving no tree is fine, but a tree that is returned must have a named root.
            EXPECT_TRUE(root->contains(NodeKey::Name)) << name.toStdString();
            EXPECT_LE(depthOf(*root), NodeTreeBuilder::kMaxDepth) << name.toStdString();
        }
    }
}

TEST_F(BadInput, VeryLargeDocumentsAreReadWhole)
{
    const QByteArray text(24 * 1024 * 1024, 'x');
    XML2Plist big;
    big.loadData("<a>" + text + "</a>");
    ASSERT_TRUE(big.getPlist());
    // The text is plain ASCII, so the byte count of the input equals the character count of the
    // result.
    EXPECT_EQ(big.getPlist()->value("Content").toString().size(), text.size());

    const QByteArray item = "<i k=\"v\">t</i>";
    XML2Plist wide;
    wide.loadData("<r>" + item.repeated(200000) + "</r>");
    ASSERT_TRUE(wide.getPlist());
    // Equal siblings must stay separate children, one for each of the 200000 items.
    EXPECT_EQ(wide.getPlist()->value("Children").toList().size(), 200000);

    HTML2Plist page;
    page.loadData("<ul>" + QByteArray("<li>item</li>").repeated(100000) + "</ul>");
    ASSERT_TRUE(page.getPlist());
}

TEST_F(BadInput, BinaryInputNeverCrashes)
{
    // The fixed seed makes a failure repeatable. The same generator also drives the chunking, so
    // adding or removing a draw changes all the inputs after it.
    QRandomGenerator random(20240601);
    for (int i = 0; i < 300; ++i) {
        QByteArray noise(random.bounded(4096), '\0');
        for (char &c : noise) c = char(random.bounded(256));
        readInRandomChunks<XML2Plist>(random, noise);
        readInRandomChunks<HTML2Plist>(random, noise);
        // The open tag in front lets the noise arrive as element content instead of at the very
        // start of the document.
        readInRandomChunks<XML2Plist>(random, "<a>" + noise);
        readInRandomChunks<HTML2Plist>(random, "<p>" + noise);
    }
}

TEST_F(BadInput, MutatedDocumentsNeverCrash)
{
    QRandomGenerator random(7);
    for (int i = 0; i < 3000; ++i) {
        // The mutation is computed before the reader draws its chunk lengths, so the sequence of
        // draws stays fixed.
        readInRandomChunks<XML2Plist>(random, mutated(random, kSeedXml));
        readInRandomChunks<HTML2Plist>(random, mutated(random, kSeedHtml));
    }
}

// loadData finishes the document, so a later push or end call must leave the tree alone.
TEST_F(BadInput, ReadersIgnoreDataAfterTheEnd)
{
    XML2Plist xml;
    xml.loadData("<a>1</a>");
    xml.pushData("<b>2</b>");
    xml.endXML2Plist();
    EXPECT_EQ(xml.getPlist()->value("Name").toString(), "a");

    HTML2Plist html;
    html.loadData("<p>1</p>");
    html.pushData("<b>2</b>");
    html.endHTML2Plist();
    // Either fragment would get an html root, so this shows that a tree is still there, not which
    // fragment it came from.
    EXPECT_EQ(html.getPlist()->value("Name").toString(), "html");
}
