/*
 * Pins down the edge cases of the text helpers: reading numbers, splitting, searching, trimming,
 * path pieces, decoding, templates and escapes. The helpers are called directly with literal
 * input, and no test depends on another. Where a rule has many cases, a table lists input and
 * expected results and a loop runs through it.
 */
#include "TextRules.h"

#include <gtest/gtest.h>

TEST(TextRules, LeadingNumbers)
{
    struct Case { const char16_t *text; int intValue; double floatValue; };
    // Leading white space and a sign are accepted and reading stops at the first character that
    // does not fit. An exponent counts for floatValue alone, so "1e3" is 1 and 1000, and one
    // without digits is dropped, so "2e" is 2. Without leading digits the result is 0, and an int
    // that is too large stops at INT_MAX.
    const Case cases[] = {
        {u"42", 42, 42.0},
        {u"  -7", -7, -7.0},
        {u"+3", 3, 3.0},
        {u"4x", 4, 4.0},
        {u"x4", 0, 0.0},
        {u"", 0, 0.0},
        {u"0.5", 0, 0.5},
        {u".25", 0, 0.25},
        {u"1e3", 1, 1000.0},
        {u"2e", 2, 2.0},
        {u"\u00a0 12abc", 12, 12.0},
        {u"99999999999", INT_MAX, 99999999999.0},
        {u"-", 0, 0.0},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(Text::intValue(text), c.intValue) << text.toStdString();
        EXPECT_DOUBLE_EQ(Text::floatValue(text), c.floatValue) << text.toStdString();
    }
}

TEST(TextRules, SplitKeepsEmptyPieces)
{
    EXPECT_EQ(Text::split("a==", "=="), QStringList({"a", ""}));
    // There is one piece more than there are separators, so an empty text gives one empty piece
    // and not an empty list.
    EXPECT_EQ(Text::split("", ","), QStringList({""}));
    EXPECT_EQ(Text::split("a,,b", ","), QStringList({"a", "", "b"}));
    EXPECT_EQ(Text::split("h==v||k==w", "||"), QStringList({"h==v", "k==w"}));
}

TEST(TextRules, EmptyNeedleIsNeverFound)
{
    // Differs from QString, which finds an empty needle in any text.
    EXPECT_FALSE(Text::contains("abc", ""));
    EXPECT_EQ(Text::indexOf("abc", ""), -1);
    EXPECT_FALSE(Text::contains("", ""));
    EXPECT_TRUE(Text::contains("北京,上海", "上海"));
    // The search is case sensitive.
    EXPECT_FALSE(Text::contains("abc", "B"));
    EXPECT_FALSE(Text::hasPrefix("abc", ""));
}

TEST(TextRules, TrimUsesUnicodeWhiteSpace)
{
    // No-break space, line separator and next line are trimmed like blanks; the ideographic space
    // follows in the next check.
    EXPECT_EQ(Text::trim(QString::fromUtf16(u"\u2028\u00a0 text \u0085\n\t")), "text");
    EXPECT_EQ(Text::trim(QString::fromUtf16(u"\u3000中文\u2029")), "中文");
    EXPECT_EQ(Text::trim("   "), "");
}

TEST(TextRules, PathPieces)
{
    struct Case { const char *path; const char *extension; const char *last; const char *withoutExtension; };
    // An extension needs a dot within the last component and something before it: "b.dir/noext"
    // and ".hidden" have none. A slash at the end is ignored when taking the last component but
    // kept when deleting an extension.
    const Case cases[] = {
        {"/a/b/movie.mp4", "mp4", "movie.mp4", "/a/b/movie"},
        {"/a/b/archive.tar.gz", "gz", "archive.tar.gz", "/a/b/archive.tar"},
        {"/a/b/noext", "", "noext", "/a/b/noext"},
        {"/a/b.dir/noext", "", "noext", "/a/b.dir/noext"},
        {"/a/.hidden", "", ".hidden", "/a/.hidden"},
        {"/a/b/", "", "b", "/a/b/"},
        {"name.MP4", "MP4", "name.MP4", "name"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Text::pathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(Text::lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(Text::deletingPathExtension(c.path), c.withoutExtension) << c.path;
    }
    EXPECT_EQ(Text::deletingLastPathComponent("/a/b/c"), "/a/b");
    // The slash already there is not doubled.
    EXPECT_EQ(Text::appendingPathComponent("/a/", "b"), "/a/b");
}

TEST(TextRules, StrictUtf8AndGB18030Fallback)
{
    const QByteArray utf8 = QString::fromUtf16(u"中央电视台").toUtf8();
    EXPECT_EQ(Text::decodeUtf8Strict(utf8).value(), QString::fromUtf16(u"中央电视台"));
    // "中文" in GB18030 is not valid UTF-8.
    const QByteArray gb("\xd6\xd0\xce\xc4");
    EXPECT_FALSE(Text::decodeUtf8Strict(gb).has_value());
    EXPECT_EQ(Text::decodeUtf8OrGB18030(gb).value(), QString::fromUtf16(u"中文"));
    // A truncated multi-byte sequence is no text in either encoding.
    EXPECT_FALSE(Text::decodeUtf8OrGB18030(QByteArray("\x81")).has_value());
}

TEST(TextRules, TemplatesAreFilledLiterally)
{
    EXPECT_EQ(Text::fillTemplate("http://h/%@/x?id=%@", {"a", "b"}), "http://h/a/x?id=b");
    // Values that look like formats stay as they are.
    EXPECT_EQ(Text::fillTemplate("%@-%@", {"%s%n%d", "%@"}), "%s%n%d-%@");
    // Missing values fill with nothing; a template without markers is unchanged.
    EXPECT_EQ(Text::fillTemplate("a%@b%@c", {"1"}), "a1bc");
    EXPECT_EQ(Text::fillTemplate("%d %s 100%", {"x"}), "%d %s 100%");
}

TEST(TextRules, NumbersInTheCLocale)
{
    // Six decimals and a point, as printf's %f gives in the C locale.
    EXPECT_EQ(Text::formatFloat(0.1), "0.100000");
    EXPECT_EQ(Text::formatFloat(-2.5), "-2.500000");
    EXPECT_EQ(Text::formatInt(12), "12");
}

TEST(TextRules, OpenStepEscapes)
{
    EXPECT_EQ(Text::decodeOpenStepEscapes("\\u5317\\u4eac"), QString::fromUtf16(u"北京"));
    EXPECT_EQ(Text::decodeOpenStepEscapes("a\\nb\\t\\\"\\\\"), "a\nb\t\"\\");
    // Two escapes form a surrogate pair and must be joined into one character.
    EXPECT_EQ(Text::decodeOpenStepEscapes("\\ud83d\\ude00"), QString::fromUtf16(u"\U0001F600"));
    // Octal digits: 101 is 64 + 1 = 65, the letter A.
    EXPECT_EQ(Text::decodeOpenStepEscapes("\\101"), "A");
    // Too few hex digits, or a backslash with nothing after it, leave the text as it stands.
    EXPECT_EQ(Text::decodeOpenStepEscapes("\\u12"), "\\u12");
    EXPECT_EQ(Text::decodeOpenStepEscapes("end\\"), "end\\");
}
