#include "RateString.h"

#include <gtest/gtest.h>

TEST(RateString, DrawTable)
{
    struct Case
    {
        const char *rate;
        int draw;
        unsigned index;
    };
    const Case cases[] = {
        {"70,10,10,10", 0, 0},  {"70,10,10,10", 69, 0}, {"70,10,10,10", 70, 1},
        {"70,10,10,10", 89, 2}, {"70,10,10,10", 99, 3},
        {"100,0", 0, 0},        {"100,0", 99, 0},
        {"50,30", 79, 1},       {"50,30", 80, 2},       {"50,30", 99, 2}, // beyond the sum
        {"", 0, 1},             {"0,0", 50, 2},
        {"60,60", 59, 0},       {"60,60", 60, 1},       {"60,60", 99, 1},
        // a negative weight moves later spans down; the first span still wins its numbers
        {"50,-20,50", 30, 0},   {"50,-20,50", 49, 0},   {"50,-20,50", 50, 2},
        {"50,-20,50", 79, 2},   {"50,-20,50", 80, 3},
        // a piece that is not a number weighs 0; a leading number counts
        {"abc,100", 0, 1},      {"x,y", 10, 2},         {"30%,70", 29, 0}, {"30%,70", 30, 1},
        {" 40, 60", 45, 1},
        // huge weights do not wrap the running start
        {"2147483647,2147483647,10", 99, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(indexForDraw(QString::fromUtf8(c.rate), c.draw), c.index) << c.rate << " draw " << c.draw;
}

TEST(RateString, DrawsComeFromTheInjectedSourceOrStayInRange)
{
    RateStringDraw::setDrawSource([] { return 75; });
    EXPECT_EQ(IndexRandomWithRateString("70,10,10,10"), 1u);
    RateStringDraw::setDrawSource({});

    bool seen[4] = {};
    for (int i = 0; i < 2000; ++i) {
        const int draw = RateStringDraw::next();
        ASSERT_GE(draw, 0);
        ASSERT_LE(draw, 99);
        seen[IndexRandomWithRateString("25,25,25,25")] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
}
