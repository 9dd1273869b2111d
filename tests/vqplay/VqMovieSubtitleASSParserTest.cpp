/*
 * Checks how the text of ASS subtitles is taken apart, on literal strings with no player or
 * decoder. The steps build on one another: the header's Format line gives the field names, their
 * number tells the event parsers where to stop splitting, and the last field, the text, is then
 * stripped of its override blocks. Input that doesn't fit gives an empty or shorter list, so
 * callers must check the size before indexing.
 */
#include "VqMovieSubtitleASSParser.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

using Parser = VqMovieSubtitleASSParser;

TEST(VqMovieSubtitleASSParser, EventsFormatNamesAreTrimmed)
{
    // The Format line under [Script Info] is a decoy: only the one after [Events] counts.
    const QString header = "[Script Info]\nFormat: Not, This\n[Events]\nFormat: Layer,\tStart , End, Text\r\n";
    EXPECT_EQ(Parser::parseEvents(header), (QStringList{"Layer", "Start", "End", "Text"}));
}

TEST(VqMovieSubtitleASSParser, EventsNeedSectionFormatAndLineEnd)
{
    // Each line lacks one thing: the section, the Format line, the closing line break.
    EXPECT_TRUE(Parser::parseEvents("Format: Layer, Text\n").isEmpty());
    EXPECT_TRUE(Parser::parseEvents("[Events]\nDialogue: x\n").isEmpty());
    EXPECT_TRUE(Parser::parseEvents("[Events]\nFormat: Layer, Text").isEmpty());
}

TEST(VqMovieSubtitleASSParser, DialogueKeepsCommasOfTheLastField)
{
    const QString line = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\b1}Hi, {\\i1}you{\\i0}\\Nthere";
    // Ten fields mean nine splitting commas, so the comma after "Hi" stays in the text.
    const QStringList fields = Parser::parseDialogue(line, 10);
    ASSERT_EQ(fields.size(), 10);
    EXPECT_EQ(fields.first(), " 0"); // the first field keeps its leading blank
    EXPECT_EQ(fields.last(), "{\\b1}Hi, {\\i1}you{\\i0}\nthere");
    // Blanks and line breaks right after a removed block go with it.
    EXPECT_EQ(Parser::removeCommandsFromEventText(fields.last()), "Hi, youthere");
}

TEST(VqMovieSubtitleASSParser, DialogueWithFewerFieldsEndsAtLineEnd)
{
    EXPECT_EQ(Parser::parseDialogue("Dialogue: a,b", 5), (QStringList{" a", "b"}));
    EXPECT_TRUE(Parser::parseDialogue("Comment: a,b", 5).isEmpty());
}

// Text subtitle decoders hand out "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text"
// without a prefix or times; a header of ten names still finds the text.
TEST(VqMovieSubtitleASSParser, DecoderEventFormFindsTheText)
{
    // Ten names, yet nine fields: splitting for ten would cut the text at "One".
    const QStringList fields = Parser::parseEvent("3,0,Default,,0,0,0,,One, two", 10);
    ASSERT_EQ(fields.size(), 9);
    EXPECT_EQ(fields.last(), "One, two");
    EXPECT_EQ(Parser::parseEvent("Dialogue: 0,a,b,S,,0,0,0,,Text, here", 10).last(), "Text, here");
}

TEST(VqMovieSubtitleASSParser, RemovingCommands)
{
    // Only a brace followed by a backslash opens a block; an unclosed one swallows the rest.
    const struct { const char *text; const char *expected; } cases[] = {
        {"plain", "plain"},
        {"  {\\pos(1,2)}  start", "start"},
        {"a{\\b1} b", "ab"},
        {"keep {\\i1}", "keep "},
        {"open {\\b1 never closed", "open "},
        {"{not a command}", "{not a command}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Parser::removeCommandsFromEventText(c.text), QString(c.expected)) << c.text;
}
