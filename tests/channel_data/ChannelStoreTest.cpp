/*
 * Runs the favourites, recents and custom channel stores through their shared instances and real
 * files in the caches folder. Entries live in dataSource and in a property list on disk, so
 * several cases check both after a change. The fixture clears both first, since files and
 * instances can outlive a case. A missing file and an unreadable one are tested apart: the first
 * leaves the list in memory alone, the second empties it.
 */
#include "ChannelListFixtures.h"
#include "CustomChDataHelper.h"
#include "FavChDataHelper.h"
#include "FilePathHelper.h"
#include "PropertyList.h"
#include "RecentChDataHelper.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A channel of the channel list, with one stream.
QVariantMap channel(const QString &name, const QString &stream = "http://127.0.0.1/a.m3u8")
{
    using namespace ChannelListFixtures;
    // Equal arguments have to give equal maps, because the cases find and delete entries by
    // building them a second time.
    return onlyChannel(subChannel({{"name", name}, {"iconURL", "http://127.0.0.1/" + name + ".png"}},
                                  {streamURL(stream, {{"ptag", "0"}})}));
}

QStringList names(const QVariantList &entries)
{
    // An entry without Attribute or name adds an empty string instead of being skipped, so the
    // result is as long as the list.
    QStringList result;
    for (const QVariant &e : entries)
        result << e.toMap().value("Attribute").toMap().value("name").toString();
    return result;
}

// Every test starts from no store files, whichever order the cases run in.
class ChannelStores : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The ".bad" copy goes too, or one left by an earlier case could satisfy a check that this
        // case's store should fulfil.
        for (ChannelStore *store : stores()) {
            QFile::remove(store->cacheChannelListPath);
            QFile::remove(store->cacheChannelListPath + ".bad");
            store->dataSource.clear();
        }
    }
    static QList<ChannelStore *> stores()
    {
        return {&FavChDataHelper::getInstance(), &RecentChDataHelper::getInstance(),
                &CustomChDataHelper::getInstance()};
    }
};

} // namespace

TEST_F(ChannelStores, EachStoreHasItsOwnFileInTheCachesFolder)
{
    const QString caches = FilePathHelper::getInstance().getAPPCachePath();
    EXPECT_EQ(FavChDataHelper::getInstance().cacheChannelListPath, caches + "/FavoriteChannel.xml");
    EXPECT_EQ(RecentChDataHelper::getInstance().cacheChannelListPath, caches + "/RecentChannel.xml");
    EXPECT_EQ(CustomChDataHelper::getInstance().cacheChannelListPath, caches + "/CustomChannel.xml");
}

TEST_F(ChannelStores, AddPutsTheEntryFirstOnceAndDeleteRemovesIt)
{
    FavChDataHelper &fav = FavChDataHelper::getInstance();
    fav.AddChannelData(channel("CCTV-1"));
    fav.AddChannelData(channel("CCTV-2"));
    fav.AddChannelData(channel("CCTV-1")); // favouriting again keeps one entry, now first
    EXPECT_EQ(names(fav.dataSource), (QStringList{"CCTV-1", "CCTV-2"}));
    EXPECT_EQ(names(*PropertyList::readList(fav.cacheChannelListPath)), (QStringList{"CCTV-1", "CCTV-2"}));
    EXPECT_TRUE(fav.isExist(channel("CCTV-2")));

    // The same name with other streams is another entry: equality is deep.
    EXPECT_FALSE(fav.isExist(channel("CCTV-2", "http://127.0.0.1/b.m3u8")));
    fav.DeleteChannel(channel("CCTV-2", "http://127.0.0.1/b.m3u8"));
    EXPECT_EQ(names(fav.dataSource), (QStringList{"CCTV-1", "CCTV-2"}));

    fav.DeleteChannel(channel("CCTV-2"));
    EXPECT_EQ(names(fav.dataSource), QStringList{"CCTV-1"});
    EXPECT_FALSE(fav.isExist(channel("CCTV-2")));

    fav.deleteAllObject();
    EXPECT_TRUE(fav.dataSource.isEmpty());
    // Clearing leaves a readable file with an empty array; a result without a value would not
    // compare equal to an empty list.
    EXPECT_EQ(PropertyList::readList(fav.cacheChannelListPath), QVariantList());
    EXPECT_FALSE(fav.isExist(channel("CCTV-1")));

    CustomChDataHelper &custom = CustomChDataHelper::getInstance();
    // Custom entries are flat, with name and url at the top level and no Attribute, so names()
    // would not show them.
    custom.AddChannelData({{"name", "Mine"}, {"url", "http://127.0.0.1/m.m3u8"}});
    EXPECT_TRUE(custom.isExist({{"name", "Mine"}, {"url", "http://127.0.0.1/m.m3u8"}}));
    EXPECT_FALSE(fav.isExist({{"name", "Mine"}, {"url", "http://127.0.0.1/m.m3u8"}}));
}

TEST_F(ChannelStores, WithoutAFileDeleteAndUpdateLeaveTheListAlone)
{
    RecentChDataHelper &recent = RecentChDataHelper::getInstance();
    // The entry is set in memory only. It must survive all three calls below, and none of them may
    // create the file.
    recent.dataSource = {channel("kept")};
    recent.DeleteChannel(channel("kept"));
    recent.deleteAllObject();
    recent.Update();
    EXPECT_EQ(names(recent.dataSource), QStringList{"kept"});
    EXPECT_FALSE(QFile::exists(recent.cacheChannelListPath));
}

TEST_F(ChannelStores, RecentsKeepTheLatestThirtyAndReplayingDropsNothing)
{
    RecentChDataHelper &recent = RecentChDataHelper::getInstance();
    for (int i = 0; i < 30; ++i)
        recent.AddChannelData(channel(QString("ch%1").arg(i)));
    ASSERT_EQ(recent.dataSource.size(), 30);

    // Replaying one of them moves it to the front and keeps all thirty.
    recent.AddChannelData(channel("ch10"));
    // The old ch10 has to leave before the list is cut to its limit; cutting 31 entries first
    // would push out ch0.
    EXPECT_EQ(recent.dataSource.size(), 30);
    EXPECT_EQ(names(recent.dataSource).first(), "ch10");
    EXPECT_TRUE(recent.isExist(channel("ch0")));

    // A new one drops the oldest only.
    recent.AddChannelData(channel("new"));
    // The order is now new, ch10, ch29 down to ch11, then ch9 down to ch1: 1 + 1 + 19 + 9 = 30.
    const QStringList now = names(recent.dataSource);
    EXPECT_EQ(now.size(), 30);
    EXPECT_EQ(now.first(), "new");
    EXPECT_EQ(now.last(), "ch1");
    EXPECT_FALSE(now.contains("ch0"));
    EXPECT_EQ(now.count("ch10"), 1);
    EXPECT_EQ(PropertyList::readList(recent.cacheChannelListPath)->size(), 30);
}

TEST_F(ChannelStores, AnUnreadableFileCountsAsEmptyAndIsKeptAside)
{
    FavChDataHelper &fav = FavChDataHelper::getInstance();
    const QByteArray garbage = "<plist><array><dict><key>half";
    TestSupport::writeFile(fav.cacheChannelListPath, garbage);
    // An entry in memory lets the check tell a list emptied by Update from one that was empty
    // anyway.
    fav.dataSource = {channel("stale")};
    fav.Update();
    EXPECT_TRUE(fav.dataSource.isEmpty());

    fav.AddChannelData(channel("CCTV-5"));
    EXPECT_EQ(names(fav.dataSource), QStringList{"CCTV-5"});
    EXPECT_EQ(names(*PropertyList::readList(fav.cacheChannelListPath)), QStringList{"CCTV-5"});
    EXPECT_EQ(TestSupport::readFile(fav.cacheChannelListPath + ".bad"), garbage);

    // A file whose root is not an array is unreadable too.
    PropertyList::write(fav.cacheChannelListPath, QVariantMap{{"a", 1}});
    // Here the delete itself meets the bad file. It leaves an empty array in its place, and the
    // dictionary replaces the earlier garbage in ".bad", which is why readMap finds a value there.
    fav.DeleteChannel(channel("CCTV-5"));
    EXPECT_TRUE(fav.dataSource.isEmpty());
    EXPECT_EQ(PropertyList::readList(fav.cacheChannelListPath), QVariantList());
    EXPECT_TRUE(PropertyList::readMap(fav.cacheChannelListPath + ".bad").has_value());
}

TEST_F(ChannelStores, EntriesReadBackFromTheFileStillCompareEqual)
{
    // Numbers and flags come back from the file as other types; they still match by value.
    QVariantMap withNumbers = channel("CCTV-9");
    withNumbers.insert("order", 3);
    withNumbers.insert("hd", true);
    withNumbers.insert("rate", 0.5);
    FavChDataHelper::getInstance().AddChannelData(withNumbers);
    // The second add must recognise the first entry; a comparison strict about types could keep
    // both and give size 2.
    FavChDataHelper::getInstance().AddChannelData(withNumbers);
    EXPECT_EQ(FavChDataHelper::getInstance().dataSource.size(), 1);
    EXPECT_TRUE(FavChDataHelper::getInstance().isExist(withNumbers));
}
