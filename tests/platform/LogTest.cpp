/*
 * Checks how long texts are shortened for the log and which lines are written when verbose output
 * is off or on.
 */
#include "Log.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(Log, ExcerptKeepsShortTextsAndCutsLongOnesWholeCharactersOnly)
{
    const QString emoji = QString::fromUtf8("😀"); // two UTF-16 units
    // Limits and the reported length count UTF-16 units. With "ab" and the emoji, a limit of 3
    // falls inside the pair, so only "ab" stays.
    const struct
    {
        QString text;
        qsizetype limit;
        QString expected;
    } cases[] = {
        {"short", 5, "short"},
        {"longer text", 6, QString::fromUtf8("longer… (11 characters)")},
        {"ab" + emoji, 3, QString::fromUtf8("ab… (4 characters)")},
        {"a" + emoji + "b", 3, "a" + emoji + QString::fromUtf8("… (4 characters)")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::excerpt(c.text, c.limit), c.expected) << c.text.toStdString();
}

// Debug lines trace what the program did; a user sees them only after asking (--verbose).
TEST(Log, DebugLinesAreWrittenOnlyWhenVerbose)
{
    // The setting is global, so it is put back for later tests.
    const bool wasVerbose = Log::isVerbose();
    CapturedLog log;
    Log::setVerbose(false);
    Log::debug("kept back");
    Log::line("always");
    Log::setVerbose(true);
    Log::debug("traced");
    Log::setVerbose(wasVerbose);
    EXPECT_EQ(log.lines(), QStringList({"always", "traced"}));
}
