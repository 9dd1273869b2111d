#include "Log.h"

#include <gtest/gtest.h>

TEST(Log, ExcerptKeepsShortTextsAndCutsLongOnesWholeCharactersOnly)
{
    const QString emoji = QString::fromUtf8("😀"); // two UTF-16 units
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
