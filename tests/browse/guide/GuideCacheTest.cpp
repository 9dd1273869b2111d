/*
 * Checks the guide cache, which keeps one property list file per channel name in the app's cache
 * folder, with a date and a playlist. PlayListDataHelp or GuideCache writes the file, and
 * GuideCache::todaysProgrammes gives the playlist back only while the stored date is the current
 * day of the virtual clock. Some tests move that clock between writing and reading. Others write
 * the file themselves to present contents that a normal save would not produce, and they use the
 * date 20270115, which is the day the base fixture's clock starts on.
 */
#include "FilePathHelper.h"
#include "GuideCache.h"
#include "GuideFixture.h"
#include "PlayListDataHelp.h"
#include "PropertyList.h"

#include <QDir>
#include <QFile>

namespace {

const QVariantList kProgrammes = {QVariantMap{{"time", "8:00"}, {"title", "朝闻天下"}},
                                  QVariantMap{{"time", "19:00"}, {"title", "新闻联播"}}};

QString cacheFolder()
{
    return FilePathHelper::getInstance().getAPPCachePath();
}

class GuideCacheTest : public GuideTestBase
{
protected:
    void SetUp() override
    {
        GuideTestBase::SetUp();
        QDir().mkpath(cacheFolder());
    }
    static void setToday(int year, int month, int day)
    {
        // Noon in UTC+8 is far from midnight, so the calendar day is the one asked for.
        MainQueue::enableVirtualTime(QDateTime(QDate(year, month, day), QTime(12, 0), QTimeZone(8 * 3600)));
    }
};

} // namespace

TEST_F(GuideCacheTest, TodaysGuideIsReadBackAndOtherDaysAreNot)
{
    // The last two cases need month and day padded to two digits. Unpadded, 12 January and 2
    // November 2026 would both read 2026112; padded they are 20260112 and 20261102.
    struct Case { const char *what; QDate written, read; bool found; };
    const QList<Case> cases = {
        {"the same day", QDate(2026, 12, 5), QDate(2026, 12, 5), true},
        {"the next day", QDate(2026, 12, 5), QDate(2026, 12, 6), false},
        {"12 January is not 2 November", QDate(2026, 1, 12), QDate(2026, 11, 2), false},
        {"1 November is not 11 January", QDate(2026, 11, 1), QDate(2026, 1, 11), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setToday(c.written.year(), c.written.month(), c.written.day());
        PlayListDataHelp::savePlayListData(kProgrammes, "CCTV-1 综合");
        setToday(c.read.year(), c.read.month(), c.read.day());
        const std::optional<QVariantList> read = GuideCache::todaysProgrammes("CCTV-1 综合");
        EXPECT_EQ(read.has_value(), c.found);
        if (c.found)
            EXPECT_EQ(*read, kProgrammes);
    }
    // The cases share one file and each save replaces it, so the date is that of the last write, 1
    // November 2026.
    EXPECT_EQ(PropertyList::readMap(cacheFolder() + "/CCTV-1 综合.xml")->value("date").toString(), "20261101");
}

// Saving an empty list leaves no file, whereas a file that already holds an empty playlist does
// count as a cache, as the playlist test below shows.
TEST_F(GuideCacheTest, AnEmptyListWritesNothing)
{
    PlayListDataHelp::savePlayListData({}, "Empty");
    EXPECT_FALSE(QFile::exists(cacheFolder() + "/Empty.xml"));
}

TEST_F(GuideCacheTest, NamesThatWouldLeaveTheFolderOrHitTheProgramsFilesHaveNoCache)
{
    // Each of the program's own files holds a guide-shaped dictionary of today, which must not
    // be taken for a guide, nor be replaced by one.
    const QVariantMap todays{{"date", "20270115"}, {"playlist", kProgrammes}};
    const QList<QString> names = {"", "a/b", "../escape", QString("a") + QChar(0) + "b", ".", "..",
                                  "channelslist", "DiruEngineConfig", "FavoriteChannel",
                                  "RecentChannel", "CustomChannel"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(GuideCache::pathFor(name).has_value());
        const QString own = cacheFolder() + "/" + name + ".xml";
        // True for the names that the test can write as a plain file in the folder, "." and ".."
        // among them, since the suffix turns those into ordinary file names.
        const bool ownFile = !name.isEmpty() && !name.contains('/') && !name.contains(QChar(0));
        if (ownFile)
            ASSERT_TRUE(PropertyList::write(own, todays));
        EXPECT_FALSE(GuideCache::todaysProgrammes(name).has_value());
        // The programme differs from the one in the file, so an overwrite would show in the
        // comparison that follows.
        EXPECT_FALSE(GuideCache::save(QVariantList{QVariantMap{{"time", "1:00"}, {"title", "x"}}}, name));
        if (ownFile)
            EXPECT_EQ(PropertyList::readMap(own), todays) << "the program's own file was replaced";
    }
    EXPECT_FALSE(QFile::exists(cacheFolder() + "/../escape.xml"));
}

TEST_F(GuideCacheTest, APlaylistThatIsNotAListOfTextDictionariesCountsAsNoCache)
{
    struct Case { const char *what; QVariant playlist; bool found; };
    const QList<Case> cases = {
        {"a list of text dictionaries", kProgrammes, true},
        {"an empty list", QVariantList{}, true},
        {"a text", QString("8:00 news"), false},
        {"a list with a text", QVariantList{kProgrammes[0], QString("x")}, false},
        {"a dictionary with a number", QVariantList{QVariantMap{{"time", 800}, {"title", "x"}}}, false},
        {"a dictionary holding a list", QVariantList{QVariantMap{{"time", "8:00"}, {"title", QVariantList{}}}}, false},
        {"no playlist", QVariant(), false},
    };
    const QString path = *GuideCache::pathFor("Odd");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The date is today's in each case, so only the playlist decides. An invalid variant
        // stands for a file without that key.
        QVariantMap cache{{"date", "20270115"}};
        if (c.playlist.isValid())
            cache.insert("playlist", c.playlist);
        ASSERT_TRUE(PropertyList::write(path, cache));
        EXPECT_EQ(GuideCache::todaysProgrammes("Odd").has_value(), c.found);
    }
}
