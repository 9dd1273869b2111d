/*
 * Pins down the exact results of the string, collection, URL, date and file helpers, above all at
 * their edges: empty input, a missing item, a repeated key, a character the encoding lacks. Most
 * checks are independent calls on short literals. The file test is different: it works in a fresh
 * directory on disk, and its later steps rely on the files and attributes that earlier ones made.
 */
#include "CollectionExtensions.h"
#include "DateExtensions.h"
#include "FileManagerExtensions.h"
#include "StringExtensions.h"
#include "URLExtensions.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QVariantList>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/xattr.h>

namespace {

using namespace StringExtensions;

TEST(StringExtensions, Sentences)
{
    // In these rows a mark followed by a lower-case word does not end the sentence, as in "vs.
    // dogs", "e.g. at" and "Wait... what". "U.S. Army" is cut after "U.S.", where a capital
    // follows. A line break ends a sentence even without a mark, and the blanks around a sentence
    // are dropped.
    const struct
    {
        const char *text;
        QStringList sentences;
    } cases[] = {
        {"Hi. Yo.", {"Hi. Yo."}}, // no whitespace between the start and the first full stop
        {"It rains today. It will stop.", {"It rains today.", "It will stop."}},
        {"  First line\nSecond one!", {"First line", "Second one!"}},
        {"Cats vs. dogs is old. Next one?", {"Cats vs. dogs is old.", "Next one?"}},
        {"We met e.g. at noon. Then we left.", {"We met e.g. at noon.", "Then we left."}},
        {"They saw U.S. Army trucks. Fine.", {"They saw U.S.", "Army trucks.", "Fine."}},
        {"Wait... what?! Yes.", {"Wait... what?!", "Yes."}},
        {"no end mark here", {"no end mark here"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(extractAllSentences(text), c.sentences) << c.text;
    }
    EXPECT_EQ(extractFirstSentence("It rains today. It will stop."), QString("It rains today."));
    // The indices are the places where sentences start, not where they end: A at 2 after two
    // blanks, C at 7, and E at 12 behind the line break at 11.
    EXPECT_EQ(extractSentenceIndices("  A b. C d.\nE"), (QList<qsizetype> {2, 7, 12}));
}

TEST(StringExtensions, WordsAndParentheses)
{
    EXPECT_EQ(extractAllWords("well-known, plain (words)!"), (QStringList {"well-known", "plain", "words"}));
    EXPECT_EQ(extractAllWords(""), QStringList());
    // Location 5 is the "w", inside the word that starts at 4 and is 3 long. Location 3 is the
    // blank, which belongs to no word.
    EXPECT_EQ(rangeOfWordAtLocation("one two", 5), (TextRange {4, 3}));
    EXPECT_FALSE(rangeOfWordAtLocation("one two", 3).found());
    // From the blank at 3 the search skips to the word at 5. From 1, in the middle of "one", it
    // finds nothing although "two" follows, so a caller has to start it between words.
    EXPECT_EQ(rangeOfNextWordFromLocation("one  two", 3), (TextRange {5, 3}));
    EXPECT_FALSE(rangeOfNextWordFromLocation("one two", 1).found());
    EXPECT_FALSE(rangeOfNextWordFromLocation("one ", 3).found());

    // Of the two blanks around "(live)" one remains. With no text before "(HD)" the blank behind
    // it stays, and a parenthesis that never closes takes the rest of the text with it.
    EXPECT_EQ(stripParenthesis("News (live) at nine"), QString("News at nine"));
    EXPECT_EQ(stripParenthesis("(HD) News"), QString(" News"));
    EXPECT_EQ(stripParenthesis("A (b) (c) d"), QString("A  d")); // the blank between ")" and "(" has no text before it
    EXPECT_EQ(stripParenthesis("Open (never closed"), QString("Open"));
}

TEST(StringExtensions, SmallTextRules)
{
    // A sign alone passes, so a true result does not promise that there is a digit to read.
    for (const char *yes : {"+", "-", "0", "-12", "+7"})
        EXPECT_TRUE(isIntegerNumber(yes)) << yes;
    for (const char *no : {"", "1.5", " 1", "1-", "x"})
        EXPECT_FALSE(isIntegerNumber(no)) << no;

    QString blanks = " \n\t ";
    trimWhitespaceAndNewlineCharacters(blanks);
    // A text of nothing but blanks is left as it was; trimming needs at least one other character
    // to work towards.
    EXPECT_EQ(blanks, QString(" \n\t "));
    QString padded = "\u00a0 ab c\n";
    // The no-break space counts as whitespace too, while the blank between the words stays.
    trimWhitespaceAndNewlineCharacters(padded);
    EXPECT_EQ(padded, QString("ab c"));
    QString single = " x ";
    trimWhitespaceAndNewlineCharacters(single);
    EXPECT_EQ(single, QString("x"));

    EXPECT_TRUE(containsString("abc", "b"));
    // An empty search text counts as not contained, the opposite of QString::contains.
    EXPECT_FALSE(containsString("abc", ""));
    EXPECT_TRUE(hasCaseInsensitivePrefix("HTTP://x", "http://"));
    EXPECT_EQ(stringByDeletingPrefix("prefix-rest", "prefix-"), QString("rest"));
    EXPECT_EQ(stringByDeletingSuffix("name.mp4", ".avi"), QString("name.mp4"));
    EXPECT_EQ(stringByReplacingSuffix("name.mp4", ".mp4", ".jpg"), QString("name.jpg"));
    EXPECT_EQ(stringByReplacingPrefix("http://a", "http:", "https:"), QString("https://a"));
    // Reserved characters are escaped as well, so the result fits into a query as one value. The é
    // becomes its two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(urlEscapedString("a b:@/?&=+é"), QString("a%20b%3A%40%2F%3F%26%3D%2B%C3%A9"));
    EXPECT_EQ(unescapeURLString("a%20b%C3%A9"), QString("a bé"));
    // ISO-8859-1 has é but not 电, which turns into "?" without failing the conversion. Only an
    // unknown encoding name gives no value.
    EXPECT_EQ(convertToEncoding("café 电", "ISO-8859-1"), std::optional<QString>("café ?"));
    EXPECT_FALSE(convertToEncoding("x", "no-such-encoding").has_value());

    EXPECT_EQ(CollectionExtensions::firstObject(QVariantList {}), std::nullopt);
    EXPECT_EQ(CollectionExtensions::firstObject(QVariantList {1, 2}), std::optional<QVariant>(1));
    QVariantList list {1};
    CollectionExtensions::removeFirstObject(list);
    CollectionExtensions::removeFirstObject(list); // empty: nothing to remove, no fault
    EXPECT_TRUE(list.isEmpty());
}

TEST(URLExtensions, FormParsing)
{
    using URLExtensions::parseURLEncodedForm;
    using Pairs = QMap<QString, QString>;
    // The later value of a repeated key wins, so "a" ends as 3.
    EXPECT_EQ(parseURLEncodedForm("a=1&b=x+y%21&a=3", true), (Pairs {{"a", "3"}, {"b", "x y!"}}));
    // The flag governs the percent escapes only: without it "%21" stays as written, yet "+" still
    // becomes a blank.
    EXPECT_EQ(parseURLEncodedForm("b=x+y%21", false), (Pairs {{"b", "x y%21"}}));
    EXPECT_EQ(parseURLEncodedForm("a=1&b=&c=3", true), (Pairs {{"a", "1"}})); // stops at the empty value
    // An empty key ends the parsing just as an empty value does, so the valid pair behind it is
    // not read either.
    EXPECT_EQ(parseURLEncodedForm("=1&a=2", true), Pairs());
    EXPECT_EQ(parseURLEncodedForm("a=1&last", true), (Pairs {{"a", "1"}}));
    EXPECT_EQ(URLExtensions::parseQueryParameters(QUrl("http://h/p?x=1")), std::optional<Pairs>(Pairs {{"x", "1"}}));
    // An address without a query gives no value at all, which callers can tell from an empty map.
    EXPECT_FALSE(URLExtensions::parseQueryParameters(QUrl("http://h/p")).has_value());
}

TEST(URLExtensions, MultipartBody)
{
    QNetworkRequest request;
    const QByteArray body = URLExtensions::setHTTPBodyWithMultipartFormArguments(request, {
        {"file", QVariantMap {{"fileName", "café电.mp4"}, {"mimeType", "video/mp4"}, {"fileData", QByteArray("\x00\x01", 2)}}},
        {"note", QString("é")},
        {"raw", QByteArray("bytes")},
    });
    EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
              QByteArray("multipart/form-data; boundary=0xKhTmLbOuNdArY"));
    // The file name is written in Latin-1, so é is the single byte E9 and 电 becomes "?", while the
    // text value is UTF-8 with two bytes for é. The file bytes need an explicit length, because
    // their first byte is zero and would end a C string.
    const QByteArray expected = QByteArray("--0xKhTmLbOuNdArY\r\n"
                                           "Content-Disposition: form-data; name=\"file\"; filename=\"caf\xe9?.mp4\"\r\n"
                                           "Content-Type: video/mp4\r\n\r\n")
        + QByteArray("\x00\x01", 2)
        + "\r\n--0xKhTmLbOuNdArY\r\n"
          "Content-Disposition: form-data; name=\"note\"\r\n"
          "Content-Type: text/plain; charset=utf-8\r\n\r\n\xc3\xa9\r\n"
          "--0xKhTmLbOuNdArY\r\n"
          "Content-Disposition: form-data; name=\"raw\"\r\n"
          "Content-Type: text/plain; charset=utf-8\r\n\r\nbytes\r\n"
          "--0xKhTmLbOuNdArY--\r\n";
    EXPECT_EQ(body, expected);
}

TEST(DateExtensions, CalendarArithmetic)
{
    // Local time is now eight hours ahead of GMT whatever the machine's zone, which is why
    // 13:45:10 is expected as 05:45:10 in GMT below.
    qputenv("TZ", "Asia/Shanghai");
    using namespace DateExtensions;
    const QDateTime date = dateWithYear(2024, 3, 1, 13, 45, 10);
    int year = 0, month = 0, day = 0, second = 0;
    // Fields the caller does not want are passed as null pointers.
    getYear(date, &year, &month, &day, nullptr, nullptr, &second);
    EXPECT_EQ(QList<int>({year, month, day, second}), QList<int>({2024, 3, 1, 10}));
    // 2024 is a leap year: 31 days of January, 29 of February and 1 of March make 61. Counting
    // starts at 1, not 0.
    EXPECT_EQ(daySinceBeginningOfTheYear(date), 61);
    EXPECT_EQ(daySinceBeginningOfTheYear(dateWithYear(2024, 1, 1)), 1);
    EXPECT_EQ(dateRoundedToMidnight(date), dateWithYear(2024, 3, 1));
    // Days count from 1 January 2001 and the odd second is dropped. As 2001 has 365 days, day 366
    // is 2 January 2002.
    EXPECT_EQ(daysSinceReferenceDate(dateWithYear(2001, 1, 2, 0, 0, 1)), 1);
    EXPECT_EQ(dateWithDaysSinceReferenceDate(366), dateWithYear(2002, 1, 2));
    EXPECT_EQ(stringWithCachedFormat(date, "yyyy-MM-dd HH:mm:ss", "en_US", "GMT"), QString("2024-03-01 05:45:10"));
    EXPECT_EQ(dateWithString("2024-03-01 05:45:10", "yyyy-MM-dd HH:mm:ss", "en_US", "GMT"), date);
    EXPECT_FALSE(dateWithString("not a date", "yyyy-MM-dd").isValid());
    EXPECT_EQ(GMTTimeZone().offsetFromUtc(date), 0);
}

TEST(FileManagerExtensions, MimeTypesListingsAndAttributes)
{
    using namespace FileManagerExtensions;
    EXPECT_EQ(mimeTypeFromPathExtension("CSS"), QString("text/css"));
    EXPECT_EQ(pathExtensionFromMimeType("text/css"), QString("css"));
    EXPECT_EQ(mimeTypeFromPathExtension("MP4"), QString("video/mp4"));
    EXPECT_EQ(mimeTypeFromPathExtension(""), QString());
    EXPECT_EQ(mimeTypeFromPathExtension("nosuchextensionatall"), QString());

    const QString folder = TestSupport::freshDirectory("listing");
    QDir().mkpath(folder + "/sub");
    QDir().mkpath(folder + "/.hiddendir");
    TestSupport::writeFile(folder + "/a.mp4", "a");
    TestSupport::writeFile(folder + "/.h.mp4", "h");
    QFile::link(folder + "/a.mp4", folder + "/link.mp4");
    QFile::link(folder + "/sub", folder + "/linkdir");
    // Sorting keeps the checks independent of the order in which the directory is listed. The
    // optional is opened unchecked, so this is only for directories that exist.
    auto sorted = [](std::optional<QStringList> names) { names->sort(); return *names; };
    EXPECT_EQ(sorted(directoriesInDirectoryAtPath(folder, false)), QStringList {"sub"});
    EXPECT_EQ(sorted(directoriesInDirectoryAtPath(folder, true)), (QStringList {".hiddendir", "sub"}));
    EXPECT_EQ(sorted(filesInDirectoryAtPath(folder, false, false)), QStringList {"a.mp4"});
    // Links are listed among the files, even the one that points to a directory, and
    // directoriesInDirectoryAtPath leaves that one out.
    EXPECT_EQ(sorted(filesInDirectoryAtPath(folder, true, true)), (QStringList {".h.mp4", "a.mp4", "link.mp4", "linkdir"}));
    EXPECT_FALSE(filesInDirectoryAtPath(folder + "/missing", true, true).has_value());

    // An item that is already absent counts as removed.
    EXPECT_TRUE(removeItemAtPathIfExists(folder + "/missing"));
    EXPECT_TRUE(removeItemAtPathIfExists(folder + "/sub"));
    EXPECT_FALSE(QFile::exists(folder + "/sub"));

    const QString file = folder + "/a.mp4";
    // The skip ends the test here, so the checks that work on any file system have to come before
    // it.
    if (!setExtendedAttributeString("电视", "user.comment", file)) {
        GTEST_SKIP() << "this file system keeps no user extended attributes (errno " << errno << ")";
    }
    EXPECT_EQ(extendedAttributeStringWithName("user.comment", file), std::optional<QString>("电视"));
    // Reading through the link gives the attribute of the file it points to.
    EXPECT_EQ(extendedAttributeStringWithName("user.comment", folder + "/link.mp4"), std::optional<QString>("电视"));
    char two[2];
    EXPECT_FALSE(getExtendedAttributeBytes(two, 2, "user.comment", file)); // 6 bytes stored, 2 asked
    EXPECT_FALSE(setExtendedAttributeBytes(nullptr, 3, "user.x", file));
    EXPECT_TRUE(setDoNotBackupAttributeAtPath(file));
    // The mark is a single byte of value 1. Linux keeps attributes of ordinary programs under the
    // "user." prefix.
    EXPECT_EQ(extendedAttributeDataWithName("user.com.apple.MobileBackup", file), std::optional<QByteArray>(QByteArray(1, 1)));
    EXPECT_TRUE(removeExtendedAttributeWithName("user.comment", file));
    EXPECT_FALSE(extendedAttributeDataWithName("user.comment", file).has_value());
}

} // namespace
