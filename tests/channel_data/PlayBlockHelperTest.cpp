/*
 * Checks when a channel is blocked by its day, weekday and hour attributes, and which limits the
 * callback receives. Each case builds a one-channel fixture, fixes the helper's clock and compares
 * the returned answer with the reported one. Rules are written in UTC+8 and the limits are
 * converted to the device zone only for display. The log is captured because broken day or hour
 * lists show themselves by a log line in place of a callback.
 */
#include "ChannelListFixtures.h"
#include "Log.h"
#include "PlayBlockHelper.h"

#include <gtest/gtest.h>

namespace {

// A fixed offset without daylight saving, so results do not depend on the machine's zone data.
const QTimeZone kChina = QTimeZone(8 * 3600);

QVariantMap channelWith(QVariantMap attributes)
{
    attributes.insert("name", "台");
    return ChannelListFixtures::onlyChannel(ChannelListFixtures::subChannel(attributes));
}

// One row of the rule table. Rows that do not block leave begin and end empty, which is also what
// the callback must then pass.
struct Case
{
    const char *what;
    QVariantMap attributes;
    QDateTime now;            // the moment of the check
    bool called;              // whether the callback runs at all
    bool blocked;
    const char *begin = "";   // in the device zone (UTC+8 unless the case says otherwise)
    const char *end = "";
};

// 2026-11-15 is a Sunday, 2026-11-14 a Saturday, 2026-11-18 a Wednesday.
QDateTime at(int day, const char *time)
{
    return QDateTime(QDate(2026, 11, day), QTime::fromString(time, "HH:mm:ss"), kChina);
}

} // namespace

TEST(PlayBlockHelper, RuleTable)
{
    // Weekdays count from 1 for Sunday to 7 for Saturday, so "1,7" is the weekend.
    const QVariantMap weekend{{"week", "1,7"}, {"bbtime", "18:00"}, {"betime", "20:00"}};
    // Each item is a day, a dash and a time. Begin and end items belong together by position: the
    // second tb item, 15-09:00, pairs with the second te item, 15-11:00, so on the 15th the block
    // runs from 09:00 to 11:00.
    const QVariantMap monthDay{{"date", "15"}, {"tb", "5-07:00,15-09:00"}, {"te", "5-08:00,15-11:00"}};
    // Sunday 01:00 in UTC+8 is still Saturday 17:00 in UTC, so the night rule for weekday 1
    // matches only if the day is taken in UTC+8. Both limits are included to the second: 20:00:00
    // blocks, 20:00:30 does not. An end list that is too short matters once its missing item is
    // needed: 08:00 to 09:00 fails to match at 12:30, then 12:00 has no partner and the check
    // gives up without a callback. A betime that is missing altogether is different: the callback
    // runs and reports no block.
    const Case cases[] = {
        {"no day or weekday rule", {{"bbtime", "00:00"}, {"betime", "23:59"}}, at(15, "12:00:00"), true, false},
        {"weekend evening, begin included", weekend, at(15, "18:00:00"), true, true, "18:00", "20:00"},
        {"weekend evening, end included", weekend, at(14, "20:00:00"), true, true, "18:00", "20:00"},
        {"half a minute after the end", weekend, at(14, "20:00:30"), true, false},
        {"a weekday", weekend, at(18, "19:00:00"), true, false},
        {"early morning in UTC+8 still counts the right day", weekend, at(15, "01:00:00"), true, false},
        {"night rule after midnight UTC+8", {{"week", "1"}, {"bbtime", "00:30"}, {"betime", "02:00"}}, at(15, "01:00:00"), true, true, "00:30", "02:00"},
        {"day rule for today", monthDay, at(15, "10:00:00"), true, true, "09:00", "11:00"},
        {"another day's item does not count", monthDay, at(15, "07:30:00"), true, false},
        {"day rule on another day", monthDay, at(5, "07:30:00"), true, false},
        {"today without a tb item falls back to hour rules", {{"date", "15"}, {"tb", "5-07:00"}, {"te", "5-08:00"}, {"bbtime", "12:00"}, {"betime", "13:00"}}, at(15, "12:30:00"), true, true, "12:00", "13:00"},
        {"weekday rules tried after day rules", {{"date", "15"}, {"week", "1"}, {"tb", "15-01:00"}, {"te", "15-02:00"}, {"bbtime", "12:00"}, {"betime", "13:00"}}, at(15, "12:30:00"), true, true, "12:00", "13:00"},
        {"leading zero never matches", {{"date", "05"}, {"bbtime", "00:00"}, {"betime", "23:59"}}, at(5, "12:00:00"), true, false},
        {"unreadable time never blocks", {{"week", "1"}, {"bbtime", "noon"}, {"betime", "13:00"}}, at(15, "12:30:00"), true, false},
        {"missing betime list reads nothing", {{"week", "1"}, {"bbtime", "12:00"}}, at(15, "12:30:00"), true, false},
        {"betime shorter than bbtime", {{"week", "1"}, {"bbtime", "08:00,12:00"}, {"betime", "09:00"}}, at(15, "12:30:00"), false, false},
        {"te shorter than the matching tb", {{"date", "15"}, {"tb", "15-01:00,15-09:00"}, {"te", "15-02:00"}}, at(15, "10:00:00"), false, false},
        {"te item without a dash", {{"date", "15"}, {"tb", "15-09:00"}, {"te", "11:00"}}, at(15, "10:00:00"), false, false},
    };
    PlayBlockHelper helper;
    helper.setDeviceTimeZone(kChina);
    QStringList log;
    Log::setSink([&](const QString &line) { log << line; });
    for (const Case &c : cases) {
        // Emptied for each row, so that the exact comparison below sees this row's lines alone.
        log.clear();
        helper.setClock([&c] { return c.now; });
        bool called = false, reported = false;
        QString begin, end;
        const bool answer = helper.isBlockChannel(channelWith(c.attributes), [&](bool b, const QString &from, const QString &to) {
            called = true;
            reported = b;
            begin = from;
            end = to;
        });
        EXPECT_EQ(answer, c.blocked) << c.what;
        EXPECT_EQ(called, c.called) << c.what;
        if (called) {
            EXPECT_EQ(reported, c.blocked) << c.what;
            EXPECT_EQ(begin, QString(c.begin)) << c.what;
            EXPECT_EQ(end, QString(c.end)) << c.what;
        } else {
            // Giving up must leave exactly this one line. The text is compared as it stands,
            // spelling included.
            EXPECT_EQ(log, QStringList{"get a excetipn"}) << c.what;
        }
    }
    Log::setSink({});
}

TEST(PlayBlockHelper, LimitsAreShownInTheDeviceZone)
{
    PlayBlockHelper helper;
    helper.setDeviceTimeZone(QTimeZone::utc());
    // 19:00 in UTC+8 is 11:00 in UTC, inside the rule either way it is viewed. The limits move by
    // the same eight hours, from 18:00 and 20:00 to 10:00 and 12:00.
    helper.setClock([] { return at(15, "19:00:00"); });
    QString begin, end;
    EXPECT_TRUE(helper.isBlockChannel(channelWith({{"week", "1"}, {"bbtime", "18:00"}, {"betime", "20:00"}}),
                                      [&](bool, const QString &from, const QString &to) { begin = from; end = to; }));
    EXPECT_EQ(begin, "10:00");
    EXPECT_EQ(end, "12:00");
}
