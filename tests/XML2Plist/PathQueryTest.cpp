/*
 * Pins down how path queries pick nodes out of parsed trees. The string form takes a query text
 * and gives an optional list, where no match is nil; the object form takes XPathNode steps with
 * filter objects and gives a plain list. Most tests parse one fixed XML document and turn the
 * result into a short string for comparison. The two forms treat failure differently: a string
 * query that matches nothing at some step gives nil, while an object path answers with the last
 * set that did match.
 */
#include "HTML2Plist.h"
#include "NSDictionaryXPathHelper.h"
#include "XML2Plist.h"

#include <gtest/gtest.h>

namespace {

// Holds traps for the queries: a second Version further down, AdsRate values that share a prefix,
// and an attribute called Name, which is easily confused with the node's own Name key.
const QByteArray kDocument = R"(<tv>
  <Version>12</Version>
  <Tips><info><link>L1</link></info><info><link>L2</link><link>L3</link></info></Tips>
  <Ads>
    <AdsRate Name="SegIndex">2</AdsRate>
    <AdsRate Name="FullAdFrequency">7</AdsRate>
    <AdsRate Name="FullAdFrequency_ip">9</AdsRate>
  </Ads>
  <Channel type="1" name="News">
    <SubChannel name="A"><streamURL ptag="0">u1</streamURL><streamURL ptag="3">u2</streamURL></SubChannel>
    <SubChannel name="B"><streamURL ptag="1">u3</streamURL></SubChannel>
  </Channel>
  <Channel type="2" name="Sport"><SubChannel name="C"/></Channel>
  <Deep><Version>inner</Version></Deep>
</tv>)";

QVariantMap document()
{
    XML2Plist reader;
    reader.loadData(kDocument);
    // value() throws when there is no tree, so a broken document fails the test at once instead of
    // passing as an empty root.
    return reader.getPlist().value();
}

// What a result shows in a table: the Content of each node, or the "name" attribute for nodes
// without text; "nil" for no result.
QString describe(const std::optional<QVariantList> &result)
{
    if (!result)
        return "nil";
    // An empty list gives an empty string, which stays distinct from "nil".
    QStringList shown;
    for (const QVariant &node : *result) {
        const QVariantMap map = node.toMap();
        const QString text = map.value("Content").toString().trimmed();
        // The text was trimmed, so an element holding nothing but line breaks and indents falls
        // back to its attribute: the first Channel shows as News.
        shown << (text.isEmpty() ? map.value("Attribute").toMap().value("name").toString() : text);
    }
    return shown.join(',');
}

// The expected text is in the notation of describe; the rule is printed when a case fails.
struct QueryCase
{
    const char *query;
    const char *expected;
    const char *rule;
};

} // namespace

TEST(NSDictionaryXPathHelper, QueryTable)
{
    const QVariantMap root = document();
    // Steps are separated by //, and a step may have a | followed by comma-separated key=value
    // conditions on attributes. For instance, Channel|type=1,name=News//SubChannel first keeps the
    // News channel and then takes its children A and B.
    const QueryCase cases[] = {
        {"Version", "12", "first step looks at the root's children only"},
        {"Deep//Version", "inner", "each step one level down"},
        {"tv", "nil", "the root itself is never selected"},
        {"Tips//info//link", "L1,L2,L3", "document order across parents"},
        {"Ads//AdsRate|Name=SegIndex", "2", "condition on an attribute called Name"},
        {"Ads//AdsRate|Name=FullAdFrequency", "7", "equality, not prefix"},
        {"Ads//AdsRate|Name=AdsRate", "nil", "a condition never tests the node's own name"},
        {"Ads//AdsRate|Name=Missing", "nil", "value differs"},
        {"Ads//AdsRate|Other=x", "nil", "missing attribute never matches"},
        {"ads", "nil", "names are case-sensitive"},
        {"", "nil", "empty query"},
        {"Version//x", "nil", "a step below a leaf"},
        {"Nope//Version", "nil", "an empty set stays empty"},
        {"Version////", "nil", "empty steps match nothing"},
        {"Channel//SubChannel//streamURL", "u1,u2,u3", "several levels"},
        {"Channel|type=1,name=News//SubChannel", "A,B", "two conditions both hold"},
        {"Channel|type=1,name=Sport", "nil", "two conditions, one fails"},
        {"Channel|type=1|name=Sport", "News", "text after a second | is ignored"},
        {"Channel|type=1,type=2", "Sport", "a later condition on the same key wins"},
        {"Channel|type=2=ignored", "Sport", "the value ends at the next ="},
        {"Channel|type=", "nil", "an empty value equals only an empty attribute"},
    };
    for (const QueryCase &c : cases)
        EXPECT_EQ(describe(NSDictionaryXPathHelper::selectDictionary(root, c.query)), c.expected)
            << c.query << " (" << c.rule << ")";
}

TEST(NSDictionaryXPathHelper, MalformedConditionsFailWithoutAResult)
{
    const QVariantMap root = document();
    // The cases are a condition without =, an empty condition, an empty one after a trailing
    // comma, and a bad one behind a step that matches nothing. The last shows that conditions are
    // checked even when no node is left to test.
    for (const char *query : {"Ads//AdsRate|Name", "Ads//AdsRate|", "Version|a=b,", "Nope//Version|bad"}) {
        EXPECT_THROW(NSDictionaryXPathHelper::selectDictionary(root, query), MalformedPathQuery) << query;
    }
    // The same holds for filtering an empty list: the malformed text throws although there is
    // nothing to filter.
    EXPECT_THROW(NSDictionaryXPathHelper::filterDictionary({}, "x|y"), MalformedPathQuery);
}

// An invalid variant, an empty optional and a variant that is not a map all count as having no
// root, which gives nil and not an exception.
TEST(NSDictionaryXPathHelper, NilRootGivesNil)
{
    EXPECT_FALSE(NSDictionaryXPathHelper::selectDictionary(QVariant(), "Version"));
    EXPECT_FALSE(NSDictionaryXPathHelper::selectDictionary(std::optional<QVariantMap>(), "Version"));
    EXPECT_FALSE(NSDictionaryXPathHelper::selectDictionary(QVariant("text"), "Version"));
}

TEST(NSDictionaryXPathHelper, AResultIsAListOfItsOwn)
{
    const QVariantMap root = document();
    std::optional<QVariantList> found = NSDictionaryXPathHelper::selectDictionary(root, "Version");
    ASSERT_TRUE(found);
    (*found)[0] = QVariantMap{{"Name", "changed"}};
    // Overwriting the entry in the result must not reach back into the tree, so the same query
    // still finds the original node.
    EXPECT_EQ(describe(NSDictionaryXPathHelper::selectDictionary(root, "Version")), "12");
    // A node taken from a result is a root for further queries.
    const auto channel = NSDictionaryXPathHelper::selectDictionary(root, "Channel");
    EXPECT_EQ(describe(NSDictionaryXPathHelper::selectDictionary(channel->value(0), "SubChannel//streamURL")),
              "u1,u2,u3");
}

// Filtering tests the given nodes themselves and does not descend into them.
TEST(NSDictionaryXPathHelper, FilterKeepsGivenOrderAndAnswersEmptyNotNil)
{
    const QVariantList nodes = NSDictionaryXPathHelper::selectDictionary(document(), "Ads//AdsRate").value();
    // The reversed input lets the test tell the given order (9,7,2) from document order (2,7,9).
    QVariantList reversed(nodes.rbegin(), nodes.rend());
    // Both conditions use the key Name, so the later one replaces the first and the node with 7 is
    // kept, not the one with 2.
    const QVariantList kept = NSDictionaryXPathHelper::filterDictionary(reversed, "AdsRate|Name=SegIndex,Name=FullAdFrequency");
    EXPECT_EQ(describe(kept), "7");
    EXPECT_EQ(describe(NSDictionaryXPathHelper::filterDictionary(reversed, "AdsRate")), "9,7,2");
    const QVariantList none = NSDictionaryXPathHelper::filterDictionary(reversed, "Nope");
    EXPECT_TRUE(none.isEmpty());
}

TEST(NSDictionaryXPathHelper, HtmlTextChildrenAreSelectedByContent)
{
    HTML2Plist reader;
    reader.loadData("<p class=\"x\">a<b>c</b></p>");
    const std::optional<QVariantMap> root = reader.getPlist();
    // The root is html and is not itself part of the path, so the query starts at body.
    const auto texts = NSDictionaryXPathHelper::selectDictionary(root, "body//p|class=x//Content");
    ASSERT_TRUE(texts);
    // The c lies one level further down, inside b, so p has a single text child.
    ASSERT_EQ(texts->size(), 1);
    EXPECT_EQ(texts->first().toMap().value("Value").toString(), "a");
    EXPECT_FALSE(NSDictionaryXPathHelper::selectDictionary(root, "body//p//Content//x"));
    // Pieces of text have no attributes, so a condition on one cannot match.
    EXPECT_FALSE(NSDictionaryXPathHelper::selectDictionary(root, "body//p//Content|k=v"));
}

// --- object form ---

namespace {

// Records the order in which filters are asked.
class SpyFilter : public BaseFilter
{
public:
    // The log is borrowed, not owned, so the list must outlive the filter.
    SpyFilter(QStringList *log, QString name, bool answer)
        : log(log), name(std::move(name)), answer(answer) {}
    // Can append although it is const, because const covers the pointer and not the list it points
    // to.
    bool checkNode(const QVariantMap &) const override
    {
        *log << name;
        return answer;
    }
    QStringList *log;
    QString name;
    bool answer;
};

// Builds a node by hand with the keys Name, Attribute, Content and Children present even when they
// are empty.
QVariantMap node(const QString &name, const QVariantMap &attributes = {}, const QVariantList &children = {})
{
    return {{"Name", name}, {"Attribute", attributes}, {"Content", ""}, {"Children", children}};
}

} // namespace

TEST(XPathNode, FiltersAnswerAndAskTheirOperandsAsSpecified)
{
    QStringList asked;
    auto yes = std::make_shared<SpyFilter>(&asked, "yes", true);
    auto no = std::make_shared<SpyFilter>(&asked, "no", false);
    const QVariantMap n = node("a");

    // Both operands are asked although the first has already decided the answer.
    EXPECT_FALSE(AndFilter(no, yes).checkNode(n));
    EXPECT_EQ(asked, QStringList({"no", "yes"}));
    asked.clear();
    // In contrast to the and-filter, a first operand that says yes ends the evaluation here.
    EXPECT_TRUE(OrFilter(yes, no).checkNode(n));
    EXPECT_EQ(asked, QStringList({"yes"}));
    asked.clear();
    EXPECT_FALSE(OrFilter(no, no).checkNode(n));
    EXPECT_EQ(asked, QStringList({"no", "no"}));
    asked.clear();
    EXPECT_TRUE(NotFilter(no).checkNode(n));
    EXPECT_FALSE(XPathNode("other", yes).checkNode(n));
    // The log was not cleared after the not-filter, so its "no" comes first, followed by the "yes"
    // of the node with the other name.
    EXPECT_EQ(asked, QStringList({"no", "yes"})) << "the filter is asked even when the name differs";
    EXPECT_TRUE(XPathNode("a").checkNode(n));
    EXPECT_FALSE(XPathNode("a", no).checkNode(n));
    // The base classes accept any node, so a filter that does not override the check lets
    // everything through.
    EXPECT_TRUE(BaseFilter().checkNode(n));
    EXPECT_TRUE(LogicFilter().checkNode(n));
}

// An absent attribute fails all the comparisons, including not-equal, and it is not the same as an
// empty value. The plain value filter refuses even an exact match; its derived classes supply the
// comparison.
TEST(XPathNode, ValueFilterTable)
{
    const QVariantMap n = node("a", {{"k", "hello"}});
    struct { std::shared_ptr<BaseFilter> filter; bool expected; const char *what; } cases[] = {
        {std::make_shared<ValueFilter>("k", "hello"), false, "base value filter"},
        {std::make_shared<EqualValueFilter>("k", "hello"), true, "equal"},
        {std::make_shared<EqualValueFilter>("k", "hell"), false, "equal is not prefix"},
        {std::make_shared<EqualValueFilter>("x", ""), false, "equal, absent"},
        {std::make_shared<NotEqualValueFilter>("k", "x"), true, "not equal"},
        {std::make_shared<NotEqualValueFilter>("k", "hello"), false, "not equal, same"},
        {std::make_shared<NotEqualValueFilter>("x", "y"), false, "not equal, absent"},
        {std::make_shared<ContainsValueFilter>("k", "ell"), true, "contains"},
        {std::make_shared<ContainsValueFilter>("k", ""), false, "empty needle"},
        {std::make_shared<ContainsValueFilter>("x", "e"), false, "contains, absent"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.filter->checkNode(n), c.expected) << c.what;
}

TEST(XPathNode, MissingOperandStopsTheProcess)
{
    // The threadsafe style runs the test binary again for each death check instead of continuing
    // in a forked copy, which matters once a process has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QVariantMap n = node("a");
    // The second argument is a pattern looked for in the error output, so the message must name
    // the filter that lacks an operand.
    EXPECT_DEATH(AndFilter(std::make_shared<BaseFilter>(), nullptr).checkNode(n), "AndFilter");
    EXPECT_DEATH(OrFilter(nullptr, std::make_shared<BaseFilter>()).checkNode(n), "OrFilter");
    EXPECT_DEATH(NotFilter(nullptr).checkNode(n), "NotFilter");
}

TEST(NSDictionaryXPathHelper, ObjectFormPathKeepsTheLastMatchingSet)
{
    const QVariantMap root = document();
    // A null filter means that the name alone decides.
    auto named = [](const char *name, FilterPtr f = nullptr) { return XPathNode(name, std::move(f)); };
    const auto type1 = std::make_shared<EqualValueFilter>("type", "1");

    QVariantList found = NSDictionaryXPathHelper::selectDictionary(root, QList<XPathNode>{named("Channel", type1), named("SubChannel")});
    EXPECT_EQ(describe(found), "A,B");
    // Nothing is called Nope below the channel, so the walk stops with the channel as its result
    // and the SubChannel step is not tried.
    found = NSDictionaryXPathHelper::selectDictionary(root, QList<XPathNode>{named("Channel", type1), named("Nope"), named("SubChannel")});
    EXPECT_EQ(describe(found), "News") << "a failing step ends the walk";
    // When the very first step fails, the last matching set is the root itself, so a caller cannot
    // take a non-empty list as proof of a match.
    found = NSDictionaryXPathHelper::selectDictionary(root, QList<XPathNode>{named("Nope")});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().toMap(), root);
}

TEST(NSDictionaryXPathHelper, ObjectFormSingleStepSearchesEveryDepthInPreOrder)
{
    const QVariantMap tree = node("x", {}, {node("x", {{"n", "1"}}, {node("x", {{"n", "2"}})}), node("y"), node("x", {{"n", "3"}})});
    // An empty needle is contained in nothing, so the filter rejects all the nodes here, including
    // those that have the attribute.
    const QVariantList found = NSDictionaryXPathHelper::selectDictionary(tree, XPathNode("x", std::make_shared<ContainsValueFilter>("n", "")));
    EXPECT_TRUE(found.isEmpty());
    // Unlike in the string form, the root is a candidate too. With it come the nodes 1, 2 and 3,
    // where 2 lies inside 1 and is therefore listed before its uncle 3.
    const QVariantList all = NSDictionaryXPathHelper::selectDictionary(tree, XPathNode("x"));
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].toMap(), tree);
    QStringList order;
    // Starts at 1 because the root, at index 0, has no n attribute.
    for (int i = 1; i < 4; ++i)
        order << all[i].toMap().value("Attribute").toMap().value("n").toString();
    EXPECT_EQ(order, QStringList({"1", "2", "3"}));
}
