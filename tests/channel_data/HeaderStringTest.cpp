#include "HeaderString.h"

#include <gtest/gtest.h>

TEST(HeaderString, PairsBecomeADictionary)
{
    struct Case
    {
        const char *text;
        QVariantMap expected;
    };
    const Case cases[] = {
        {"User-Agent==Box/1||Referer==http://a.example/", {{"User-Agent", "Box/1"}, {"Referer", "http://a.example/"}}},
        {"a==1==2", {{"a", "1"}}},              // a value ends at a further "=="
        {"nopair||b==2||", {{"b", "2"}}},      // pieces without "==" are skipped
        {"a==1||a==2", {{"a", "2"}}},           // the later pair wins
        {"a==", {{"a", ""}}},
        {"==v", {{"", "v"}}},                   // kept here; the client skips empty names
        {"", {}},
        // a hand-formatted list: white space around pieces, names and values is no part of them
        {"User-Agent==Box/1||\n  Referer == http://a.example/ ||\r\n\tX-Token==t\n", {{"User-Agent", "Box/1"}, {"Referer", "http://a.example/"}, {"X-Token", "t"}}},
        {"a==one two", {{"a", "one two"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HeaderString::dictionary(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(HeaderString, HeaderTextGivesOneDictionaryPerAddress)
{
    const QVariantList list = HeaderString::dictionaries("a==1##b==2||c==3##");
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toMap(), (QVariantMap{{"a", "1"}}));
    EXPECT_EQ(list[1].toMap(), (QVariantMap{{"b", "2"}, {"c", "3"}}));
    EXPECT_EQ(list[2].toMap(), QVariantMap());
}
