/*
 * Stores channel lists through ConfigAgent::SaveConfigData and checks what reaches the cache file,
 * the singleton's fields, the user defaults and the favourite, recent and custom stores. Later
 * tests change the cache or its snapshot by hand and call UpdateConfigData or UpdateDatesoure to
 * see which source is read and how the groups are filtered. A list whose version is already held
 * is refused, so tests that store in a loop count the version up. The tests expect to begin with
 * no stored list; SetUp itself only installs the log sink.
 */
#include "Bundle.h"
#include "ChannelListCache.h"
#include "ChannelListFixtures.h"
#include "ChannelStore.h"
#include "ChannelTextDecryptor.h"
#include "ConfigAgent.h"
#include "ConfigAgent_Engine.h"
#include "GetCacheIP.h"
#include "Log.h"
#include "LoopbackHttpServer.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "PropertyListSnapshot.h"
#include "RateString.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <functional>

using namespace ChannelListFixtures;

namespace {

// Counts the "UpdateChannle" posts and keeps their objects.
struct UpdateWatcher
{
    // The observer is registered under this object's address, so a watcher must stay where it was
    // made. It sees posts from its construction on, which is why some tests create it after their
    // first store.
    UpdateWatcher()
    {
        NotificationCenter::defaultCenter().addObserver(this, "UpdateChannle", [this](const Notification &n) {
            objects << n.object.value<ConfigAgent *>();
        });
    }
    // Without this the center would keep a callback that writes into a destroyed object.
    ~UpdateWatcher() { NotificationCenter::defaultCenter().removeObserver(this); }
    QList<ConfigAgent *> objects;
};

class ChannelListStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink captures the fixture, which lives for one test, so TearDown has to take it away
        // again.
        Log::setSink([this](const QString &line) { logged << line; });
    }
    void TearDown() override { Log::setSink({}); }

    ConfigAgent &config = ConfigAgent::getInstance();
    QStringList logged;
};

// A value that is not a list counts as an empty group and gives no names.
QStringList namesOf(const QVariant &group)
{
    QStringList names;
    for (const QVariant &channel : group.toList())
        names << channel.toMap().value("Attribute").toMap().value("name").toString();
    return names;
}

// Works on a stored cache, unlike the fixture function of the same name, which takes a name and a
// document; the argument types choose between them. A missing channel gives an empty map without a
// failure, so it shows up in the caller's comparison.
QVariantMap channelNamed(const QVariantMap &cache, const QString &name)
{
    for (const QVariant &group : cache.value("Channels").toList())
        for (const QVariant &channel : group.toList())
            if (channel.toMap().value("Attribute").toMap().value("name") == name)
                return channel.toMap();
    return {};
}

// Children other than streamURL are skipped, and the order of the rest is kept.
QStringList streamsOf(const QVariantMap &channel)
{
    QStringList contents;
    for (const QVariant &child : channel.value("Children").toList())
        if (child.toMap().value("Name") == "streamURL")
            contents << child.toMap().value("Content").toString();
    return contents;
}

// Can be called again on filled stores: the tests count on an entry that is already there not
// being added twice. After a clear has left {0, 1, 1}, another call must give {1, 1, 1}.
void fillStores()
{
    FavChDataHelper::getInstance().AddChannelData({{"name", "fav"}, {"url", "http://127.0.0.1/f"}});
    RecentChDataHelper::getInstance().AddChannelData({{"name", "recent"}, {"url", "http://127.0.0.1/r"}});
    CustomChDataHelper::getInstance().AddChannelData({{"name", "custom"}, {"url", "http://127.0.0.1/c"}});
}

// The order is favourite, recent, custom, which the expected sizes in the tests follow.
QList<int> storeSizes()
{
    return {int(FavChDataHelper::getInstance().dataSource.size()),
            int(RecentChDataHelper::getInstance().dataSource.size()),
            int(CustomChDataHelper::getInstance().dataSource.size())};
}

} // namespace

TEST_F(ChannelListStore, StoringWritesTheCacheAndTakesOverTheList)
{
    UpdateWatcher watcher;
    // One option the document does not have and one it sets differently, to show below that
    // storing merges: probesize stays 32, while timeout goes from 1 to 10000000.
    config.avoptionsDic.insert("probesize", "32");
    config.avoptionsDic.insert("timeout", "1");
    // A count other than zero, so that its reset by the new list can be seen.
    UserDefaults::standard().setString("4", "openCount");

    ASSERT_TRUE(config.SaveConfigData(parse(testDocument())));

    // Read back from the disk, not from the agent's dictionary, so the file itself is what gets
    // checked.
    const std::optional<QVariantMap> cache = PropertyList::readMap(cachePath());
    ASSERT_TRUE(cache);
    // Values are stored as text. Fractions have six decimals, so 8.5 becomes "8.500000", while
    // whole numbers and flags are plain digits.
    const QVariantMap expectedTexts{
        {"Version", "2024.06.01"}, {"Appstate", "1"}, {"supportFormat", "3gp,avi,flv,m4v,mkv,mov,mp4,mpg,rmvb,ts,webm,wmv"},
        {"convertURLEngineConfigV", "0"}, {"relatedChannelInfoURL", "http://127.0.0.1:8917/help/add-channel.html"},
        {"avoptions", "timeout==10000000||reconnect==1||user_agent==livetv"},
        {"useConfigRate", "70,10,10,10"}, {"useAdPlatform", "100,0"},
        // "%f" and "%d"
        {"bufferTime4Reload", "8.500000"}, {"reloadTime", "3.000000"}, {"nofreshTime", "15.000000"},
        {"bannerOnhomepageTime", "45.000000"}, {"loadPlayerAdRate_ipad", "0.100000"},
        {"loadHomeBannerAdRate_ip", "0.500000"}, {"loadPlayerAdRate_ip", "0.250000"},
        {"loadOpenAdRate_ip", "0.800000"}, {"loadOpenAdRate_ipad", "0.500000"}, {"loadFullDelay", "1.500000"},
        {"segIndex", "0"}, {"fullAdFrequency", "12"}, {"fullAdFrequency_ip", "8"},
        // flags; "isClearCustomCh" is absent from the document
        {"isEncrypt", "0"}, {"isOpenLoadConfig", "1"}, {"isShowTitleinPlayer", "1"}, {"isShowResoureinPlayer", "1"},
        {"supportNotWifi", "0"}, {"supportWifiTransfter", "1"}, {"supportWebUrl2VideoUrl", "1"},
        {"isClearFavCh", "0"}, {"isClearRecentCh", "0"}, {"isClearCustomCh", "0"},
    };
    for (auto it = expectedTexts.cbegin(); it != expectedTexts.cend(); ++it)
        EXPECT_EQ(cache->value(it.key()), it.value()) << it.key().toStdString();
    // Here the keys only have to be present; the test with the fully encrypted document compares
    // the values.
    for (const char *key : {"IPAddressInfoURL", "IPAddressInfoURL_header", "ConfigURL", "ConfigURL_header",
                            "configEngineURL", "configEngineURL_header", "playerlistURL", "playerlistURL_header"})
        EXPECT_TRUE(cache->contains(key)) << key;
    EXPECT_EQ(cache->value("playerlistURL"),
              "c:http://127.0.0.1:8917/guide/c/%@/%@.json,y:http://127.0.0.1:8917/guide/y/%@.json");

    // Header and Channels run in parallel: entry 1 of one describes group 1 of the other. The last
    // group is therefore kept although it has no channels, or the positions would no longer match.
    const QVariantList headers = cache->value("Header").toList();
    ASSERT_EQ(headers.size(), 4);
    EXPECT_EQ(headers[1], QVariant(QVariantMap{{"type", "1"}, {"name", QString::fromUtf8("卫视频道")}}));
    const QVariantList groups = cache->value("Channels").toList();
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(namesOf(groups[1]), QString::fromUtf8("东方卫视,南方卫视,北方卫视").split(','));
    EXPECT_TRUE(groups[3].toList().isEmpty());
    // Region codes are stored as words; channels are kept whole, streams in document order.
    const QVariantMap nanfang = channelNamed(*cache, QString::fromUtf8("南方卫视"));
    EXPECT_EQ(nanfang.value("Attribute").toMap().value("geo"), QString::fromUtf8("广东,guangdong,广州,guangzhou"));
    // A stored value can mix words with digits: 99 stays as it is beside the words for Beijing.
    EXPECT_EQ(channelNamed(*cache, QString::fromUtf8("城市生活")).value("Attribute").toMap().value("geo"),
              QString::fromUtf8("北京,beijing,99"));
    EXPECT_EQ(streamsOf(nanfang), QStringList({"http://127.0.0.1:8917/live/nanfang/index.m3u8",
                                               "http://127.0.0.1:8917/vod/nanfang.mp4"}));

    // The fields follow the cache; with no location known yet, every geo channel is hidden.
    EXPECT_EQ(config.channelVersion, "2024.06.01");
    EXPECT_FALSE(config.isReviewingMode());
    // The fields are floats, and a value such as 0.8 has no exact binary form, so these
    // comparisons allow for rounding.
    EXPECT_FLOAT_EQ(config.bufferTime4Reload, 8.5f);
    EXPECT_FLOAT_EQ(config.loadOpenAdRate_ip, 0.8f);
    EXPECT_EQ(config.fullAdFrequency, 12);
    EXPECT_TRUE(config.supportWebUrl2VideoUrl);
    EXPECT_EQ(config.headerDataSource, headers);
    EXPECT_EQ(config.indexTitleArray, QString::fromUtf8("央视频道,卫视频道,城市频道,电台").split(','));
    ASSERT_EQ(config.dataSource.size(), 4);
    // The cache holds three channels in this group, but the field shows one. The filter works on
    // the list in memory and leaves the stored one whole.
    EXPECT_EQ(namesOf(config.dataSource[1]), QStringList{QString::fromUtf8("北方卫视")});
    EXPECT_EQ(namesOf(config.dataSource[2]), QStringList{QString::fromUtf8("城市影视")});
    // The held dictionary is the unfiltered cache, so the groups can be filtered again later
    // without a new download.
    EXPECT_EQ(config.DicFromFile, *cache);
    EXPECT_EQ(config.avoptionsDic, QVariantMap({{"probesize", "32"}, {"timeout", "10000000"}, {"reconnect", "1"},
                                                {"user_agent", "livetv"}}));

    UserDefaults &defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey("openCount"), "0");
    EXPECT_EQ(defaults.stringForKey("tipsword"), QString::fromUtf8("新版本已发布，欢迎更新。"));
    EXPECT_EQ(defaults.stringForKey("tipslink"), "http://127.0.0.1:8917/news/release.html");
    EXPECT_EQ(defaults.stringForKey("tipsfrequency"), "3");
    EXPECT_EQ(defaults.stringForKey("alwaysTip"), "0");

    // One store makes one post, however many fields it changes.
    ASSERT_EQ(watcher.objects.size(), 1);
    EXPECT_EQ(watcher.objects[0], &config);
}

// The shipped cache is what storing the test document's encrypted form leaves behind.
TEST_F(ChannelListStore, TheShippedCacheIsTheStoredTestDocument)
{
    // Only this channel's addresses are encrypted; the rest of the list stays plain.
    ASSERT_TRUE(config.SaveConfigData(parse(encrypted(testDocument(), {QString::fromUtf8("新闻频道")}))));
    const auto stored = PropertyList::readMap(cachePath());
    const auto shipped = PropertyList::readMap(Bundle::pathForResource("channelslist", "xml"));
    ASSERT_TRUE(stored && shipped);
    // The whole dictionaries are compared, so the shipped file has to be made anew when the test
    // document, the key or the stored format changes. It also means that encrypting the same text
    // has to give the same ciphertext each time.
    EXPECT_EQ(*stored, *shipped);

    const QVariantMap xinwen = channelNamed(*shipped, QString::fromUtf8("新闻频道"));
    const QString logo = xinwen.value("Attribute").toMap().value("iconURL").toString();
    // A plain address would contain "://", so this shows that the logo was stored as ciphertext.
    EXPECT_FALSE(logo.contains("://"));
    EXPECT_EQ(ChannelTextDecryptor::readable(logo, ChannelTextDecryptor::kLogoMarker, config.isEncrypt),
              "http://127.0.0.1:8917/logos/xinwen.png");
    // A stream that cannot be read becomes "?", which fails the comparison with a readable message
    // instead of accessing an empty optional.
    QStringList plain;
    for (const QString &stream : streamsOf(xinwen))
        plain << ChannelTextDecryptor::readable(stream, ChannelTextDecryptor::kAddressMarker, true).value_or("?");
    EXPECT_EQ(plain, QStringList({"http://127.0.0.1:8917/live/xinwen/index.m3u8?key=a1&q=hd",
                                  "http://127.0.0.1:8917/page/xinwen.html"}));
}

TEST_F(ChannelListStore, AFullyEncryptedDocumentStoresItsCiphertextAndDecryptsToThePlainList)
{
    // No channel names are given, so the script encrypts the whole document and not just some
    // channels.
    ASSERT_TRUE(config.SaveConfigData(parse(encrypted(testDocument()))));
    EXPECT_TRUE(config.isEncrypt);
    const auto plain = parse(testDocument());
    ASSERT_TRUE(plain);
    // The expected texts are taken from the parsed XML tree, not from a second store, so the
    // fields filled by the encrypted list stay as they are.
    const QVariantMap plainCache = [&] {
        // The plain document's values, read the same way.
        QVariantMap values;
        for (const char *key : {"ConfigURL", "ConfigURL_header", "IPAddressInfoURL", "IPAddressInfoURL_header",
                                "configEngineURL", "configEngineURL_header", "playerlistURL", "playerlistURL_header"}) {
            // In the parsed tree an element's children are a list of maps, with the tag under Name
            // and the text under Content.
            for (const QVariant &child : plain->value("Children").toList())
                if (child.toMap().value("Name") == key)
                    values.insert(key, child.toMap().value("Content"));
        }
        return values;
    }();
    // Each row pairs a field with the marker for its kind of text, address or header, and with its
    // key in the document. The key playerlistURL belongs to the field PlayerlistURL, with a
    // capital letter.
    const struct { QString stored; const QString &marker; const char *key; } texts[] = {
        {config.ConfigURL, ChannelTextDecryptor::kAddressMarker, "ConfigURL"},
        {config.ConfigURL_header, ChannelTextDecryptor::kHeaderMarker, "ConfigURL_header"},
        {config.IPAddressInfoURL, ChannelTextDecryptor::kAddressMarker, "IPAddressInfoURL"},
        {config.IPAddressInfoURL_header, ChannelTextDecryptor::kHeaderMarker, "IPAddressInfoURL_header"},
        {config.configEngineURL, ChannelTextDecryptor::kAddressMarker, "configEngineURL"},
        {config.configEngineURL_header, ChannelTextDecryptor::kHeaderMarker, "configEngineURL_header"},
        {config.PlayerlistURL, ChannelTextDecryptor::kAddressMarker, "playerlistURL"},
        {config.playerlistURL_header, ChannelTextDecryptor::kHeaderMarker, "playerlistURL_header"},
    };
    for (const auto &t : texts) {
        // The marker must be missing from the stored text, and decrypting with the same marker
        // must bring back the plain value. The second check alone might not tell ciphertext from
        // text that was stored plain.
        EXPECT_FALSE(t.stored.contains(t.marker)) << t.key << " is stored encrypted";
        EXPECT_EQ(ChannelTextDecryptor::readable(t.stored, t.marker, true), plainCache.value(t.key).toString()) << t.key;
    }

    // Every logo and stream decrypts to the plain document's text ("&amp;" read as "&").
    int streams = 0;
    const auto cache = PropertyList::readMap(cachePath());
    for (const QVariant &group : cache->value("Channels").toList()) {
        for (const QVariant &channel : group.toList()) {
            const QString name = channel.toMap().value("Attribute").toMap().value("name").toString();
            QStringList decrypted;
            for (const QString &s : streamsOf(channel.toMap()))
                decrypted << ChannelTextDecryptor::readable(s, ChannelTextDecryptor::kAddressMarker, true).value_or("?");
            // This is the raw file text, not parsed XML, so an ampersand in a decrypted address
            // has to be written as an entity again before the search.
            QString plainXml = QString::fromUtf8(testDocument());
            for (const QString &address : decrypted) {
                ++streams;
                // The bracket in front and the closing tag behind make the whole element text
                // match, not just a part of a longer address.
                EXPECT_TRUE(plainXml.contains(">" + QString(address).replace("&", "&amp;") + "</streamURL>"))
                    << name.toStdString() << " " << address.toStdString();
            }
            const QString logo = channel.toMap().value("Attribute").toMap().value("iconURL").toString();
            EXPECT_TRUE(ChannelTextDecryptor::readable(logo, ChannelTextDecryptor::kLogoMarker, true)
                            .value_or("?").startsWith("http://127.0.0.1:8917/logos/"));
        }
    }
    // Guards against the loops passing because they found nothing. The number belongs to the test
    // document and changes with its streams.
    EXPECT_EQ(streams, 17);
}

TEST_F(ChannelListStore, ClearFlagsEmptyAStoreOnlyWhenTheStoredDocumentSaysSo)
{
    // Each flag must empty its own store and leave the other two with their one entry.
    const struct { const char *flag; QList<int> sizesAfter; } cases[] = {
        {"isClearFavCh", {0, 1, 1}}, {"isClearRecentCh", {1, 0, 1}}, {"isClearCustomCh", {1, 1, 0}},
    };
    // Each case stores two lists, so the versions run from 1 to 6; a repeated one would be
    // refused.
    int version = 0;
    for (const auto &c : cases) {
        fillStores();
        ASSERT_EQ(storeSizes(), QList<int>({1, 1, 1}));
        const QByteArray flag = QByteArray("<") + c.flag + ">1</" + c.flag + ">";
        ASSERT_TRUE(config.SaveConfigData(parse(smallDocument(QString::number(++version), flag))));
        EXPECT_EQ(storeSizes(), c.sizesAfter) << c.flag;
        EXPECT_EQ(PropertyList::readMap(cachePath())->value(c.flag), "1");

        // The next list without the flag stores it as "0" and leaves the stores alone.
        fillStores();
        // The clear flags differ here from a flag such as supportWifiTransfter, which keeps its
        // last value when a list leaves it out. If these did the same, every later list would
        // empty the store again.
        ASSERT_TRUE(config.SaveConfigData(parse(smallDocument(QString::number(++version)))));
        EXPECT_EQ(storeSizes(), QList<int>({1, 1, 1})) << c.flag;
        EXPECT_EQ(PropertyList::readMap(cachePath())->value(c.flag), "0");
    }
}

TEST_F(ChannelListStore, TheSameVersionAgainChangesNothing)
{
    ASSERT_TRUE(config.SaveConfigData(parse(smallDocument("7"))));
    UpdateWatcher watcher;
    // With the file gone, a second write would show as the file coming back.
    ASSERT_TRUE(QFile::remove(cachePath()));
    UserDefaults::standard().setString("5", "openCount");

    // The content differs from the first list, so the refusal rests on the version alone.
    EXPECT_FALSE(config.SaveConfigData(parse(smallDocument("7", "<reloadTime>9</reloadTime>"))));
    EXPECT_FALSE(QFile::exists(cachePath()));
    EXPECT_TRUE(watcher.objects.isEmpty());
    EXPECT_EQ(UserDefaults::standard().stringForKey("openCount"), "5");
    // The first list had no reloadTime, so 3 is the value from before either store, and the 9 of
    // the refused list was not taken.
    EXPECT_FLOAT_EQ(config.reloadTime, 3.0f);
}

TEST_F(ChannelListStore, AFailingDocumentChangesNothingInMemoryOrOnDisk)
{
    ASSERT_TRUE(config.SaveConfigData(parse(smallDocument("1"))));
    fillStores();
    // Kept as bytes, so that even rewriting the file with the same values in another form would be
    // noticed.
    const QByteArray cacheBefore = TestSupport::readFile(cachePath());
    const QVariantList groupsBefore = config.dataSource;
    UserDefaults::standard().setString("6", "openCount");
    UpdateWatcher watcher;

    const QByteArray body = "<Channel type=\"0\" name=\"g\"><SubChannel name=\"c\"/></Channel>";
    // Each piece would leave a trace if it were applied before the list is found to be bad: a
    // reload time of 9, an emptied favourite store, an Appstate of 1, a tip word, the option "new"
    // and a segment index of 3. The checks in the loop look for each of them.
    const QByteArray everything = "<reloadTime>9</reloadTime><isClearFavCh>1</isClearFavCh><Appstate>1</Appstate>"
                                  "<Tips><info><word>w</word></info></Tips><avoptions>new==1</avoptions>"
                                  "<Ads><AdsRate Name=\"SegIndex\">3</AdsRate></Ads>";
    // The bad Channel elements stand before the template's valid group, so one good group does not
    // save the list. The other rows leave out a required element altogether.
    const struct { const char *why; QByteArray xml; } cases[] = {
        {"no supportFormat", "<tv><Version>2</Version><convertURLEngineConfigV>1</convertURLEngineConfigV>" + everything
                                 + body + "</tv>"},
        {"no convertURLEngineConfigV", "<tv><Version>2</Version><supportFormat>mp4</supportFormat>" + everything + body
                                           + "</tv>"},
        {"a Channel without type", smallDocument("2", everything + "<Channel name=\"x\"/>")},
        {"a Channel without name", smallDocument("2", everything + "<Channel type=\"3\"/>")},
        {"no Channel", "<tv><Version>2</Version><supportFormat>mp4</supportFormat></tv>"},
        {"no Version", "<tv>" + body + "</tv>"},
    };
    // Version 2 can be used again in several rows because a refused list does not become the held
    // one. The held version is 1, so none of these is refused for being a repeat.
    for (const auto &c : cases) {
        EXPECT_FALSE(config.SaveConfigData(parse(c.xml))) << c.why;
        EXPECT_EQ(TestSupport::readFile(cachePath()), cacheBefore) << c.why;
        EXPECT_EQ(config.channelVersion, "1") << c.why;
        EXPECT_FLOAT_EQ(config.reloadTime, 3.0f) << c.why;
        EXPECT_EQ(config.segIndex, 0) << c.why;
        EXPECT_EQ(config.Appstate, "0") << c.why;
        EXPECT_FALSE(config.avoptionsDic.contains("new")) << c.why;
        EXPECT_EQ(config.dataSource, groupsBefore) << c.why;
        EXPECT_EQ(storeSizes(), QList<int>({1, 1, 1})) << c.why;
        EXPECT_EQ(UserDefaults::standard().stringForKey("openCount"), "6") << c.why;
        EXPECT_TRUE(UserDefaults::standard().stringForKey("tipsword").isNull()) << c.why;
    }
    // An empty optional stands for XML that could not be read, and it is refused like the others.
    EXPECT_FALSE(config.SaveConfigData(std::nullopt));
    EXPECT_TRUE(watcher.objects.isEmpty());
    // The log text is matched in exactly this spelling.
    EXPECT_TRUE(logged.contains("get a excetipn"));
}

TEST_F(ChannelListStore, ValuesALaterListLeavesOut)
{
    // The full document fills the fields first; the small one after it has almost none of these
    // elements.
    ASSERT_TRUE(config.SaveConfigData(parse(testDocument())));
    ASSERT_TRUE(config.SaveConfigData(parse(smallDocument("2"))));
    const auto cache = PropertyList::readMap(cachePath());
    // Texts are gone from the cache but stay in memory for the run.
    EXPECT_FALSE(cache->contains("Appstate"));
    EXPECT_EQ(config.Appstate, "1");
    // Numbers and flags keep their value, written again; the buffer time falls back to 0.
    EXPECT_EQ(cache->value("bannerOnhomepageTime"), "45.000000");
    EXPECT_EQ(cache->value("fullAdFrequency"), "12");
    EXPECT_EQ(cache->value("supportWifiTransfter"), "1");
    // The first list had set 8.5, so this is a reset and not a value that was kept.
    EXPECT_EQ(cache->value("bufferTime4Reload"), "0.000000");
    // These two keys stay in the cache with an empty text, unlike Appstate, whose key is missing.
    EXPECT_EQ(cache->value("relatedChannelInfoURL"), "");
    EXPECT_EQ(cache->value("avoptions"), "");
    // Options only ever grow during a run.
    EXPECT_EQ(config.avoptionsDic.value("reconnect"), "1");
}

TEST_F(ChannelListStore, OptionsTextPieces)
{
    // Pieces are split at "||" and then at "==". In the first row "b" has no "==" and is dropped.
    // In the second, x takes 1 and the further 2 is ignored, "==4" gives an empty name the value
    // 4, and "y==" gives y an empty value.
    const struct { QByteArray avoptions; QVariantMap options; } cases[] = {
        {"a==1||b", {{"a", "1"}}},
        {"x==1==2||==4||y==", {{"x", "1"}, {"", "4"}, {"y", ""}}},
    };
    int version = 0;
    for (const auto &c : cases) {
        // Options from earlier lists stay in the dictionary, so without this the second row would
        // also find a from the first.
        config.avoptionsDic.clear();
        ASSERT_TRUE(config.SaveConfigData(
            parse(smallDocument(QString::number(++version), "<avoptions>" + c.avoptions + "</avoptions>"))));
        EXPECT_EQ(config.avoptionsDic, c.options) << c.avoptions.constData();
    }
}

TEST_F(ChannelListStore, IndexTitlesStopAtAThousandGroups)
{
    QByteArray groups;
    for (int i = 0; i < 1200; ++i)
        groups += "<Channel type=\"" + QByteArray::number(i) + "\" name=\"g" + QByteArray::number(i) + "\"/>";
    ASSERT_TRUE(config.SaveConfigData(parse(smallDocument("1", groups))));
    // The 1200 added groups come first and the template's own group last, which makes 1201.
    EXPECT_EQ(config.headerDataSource.size(), 1201);
    EXPECT_EQ(config.dataSource.size(), 1201);
    // The limit applies to the titles alone; the headers and groups above are complete. Titles g0
    // to g999 make up the thousand.
    ASSERT_EQ(config.indexTitleArray.size(), 1000);
    EXPECT_EQ(config.indexTitleArray.last(), "g999");
}

TEST_F(ChannelListStore, ReloadingAndFilteringAgain)
{
    config.UpdateConfigData(); // no cache: nothing happens
    EXPECT_TRUE(config.channelVersion.isNull());

    ASSERT_TRUE(config.SaveConfigData(parse(testDocument())));
    // Changing the field shows that the next call really sets it again from the stored list.
    config.channelVersion = "changed in memory";
    config.UpdateConfigData();
    EXPECT_EQ(config.channelVersion, "2024.06.01");

    // Once the location is known, the groups are filtered with it.
    GetCacheIP::sharedClient().UpdateIPinfo({QString::fromUtf8("北京市 联通")});
    config.UpdateDatesoure();
    EXPECT_EQ(namesOf(config.dataSource[1]), QString::fromUtf8("东方卫视,南方卫视,北方卫视").split(','));
    EXPECT_EQ(namesOf(config.dataSource[2]), QStringList{QString::fromUtf8("城市影视")});

    // A cache that cannot be read changes nothing.
    const QVariantList groups = config.dataSource;
    // The files fail at different depths: no property list at all, groups that are a text, a
    // channel that is a number, and a header that is a number. The inner list is wrapped in a
    // QVariant so that it stays one group inside the list of groups.
    const struct { QByteArray file; bool badGroups; } cases[] = {
        {"not a property list", true},
        {PropertyList::toXml(QVariantMap{{"Version", "9"}, {"Channels", "oops"}}).value(), true},
        {PropertyList::toXml(QVariantMap{{"Version", "9"}, {"Channels", QVariantList{QVariant(QVariantList{1})}}}).value(), true},
        {PropertyList::toXml(QVariantMap{{"Version", "9"}, {"Header", QVariantList{1}}}).value(), false},
    };
    for (const auto &c : cases) {
        TestSupport::writeFile(cachePath(), c.file);
        logged.clear();
        config.UpdateConfigData();
        // Files with bad groups are tried with both calls, and each logs one failure, which makes
        // 2. The bad header is tried with UpdateConfigData alone, which makes 1.
        if (c.badGroups)
            config.UpdateDatesoure();
        // Three of the files carry version 9, so it must not be taken over before the rest has
        // proved readable.
        EXPECT_EQ(config.channelVersion, "2024.06.01");
        EXPECT_EQ(config.dataSource, groups);
        EXPECT_EQ(logged.filter("parse config failed :exception:").size(), c.badGroups ? 2 : 1);
    }
}

// Snapshots are written on the global queue.
void waitForTheSnapshot()
{
    // Blocks until the global pool has no work left. Tests call it before they touch the snapshot,
    // as a write still under way could replace what they put there.
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(ChannelListStore, ReloadingReadsTheSnapshotOnlyWhileItMatchesTheCache)
{
    ASSERT_TRUE(config.SaveConfigData(parse(smallDocument("1"))));
    waitForTheSnapshot();
    const QString snapshot = ChannelListCache::snapshotPath();
    ASSERT_TRUE(QFile::exists(snapshot));
    const QVariantMap stored = PropertyList::readMap(cachePath()).value();
    // Copies of the stored list that differ in the version alone, so channelVersion tells
    // afterwards which source was read.
    auto withVersion = [&](const char *version) {
        QVariantMap cache = stored;
        cache.insert("Version", version);
        return cache;
    };
    // Each row changes one file and names the version that must be loaded. The first snapshot
    // carries the stamp of the current cache, so it is taken even though its content differs from
    // the XML. Writing the cache by hand changes its stamp, and the snapshot no longer belongs to
    // it.
    const struct { const char *what; std::function<void()> change; QString version; bool damaged; } cases[] = {
        {"a snapshot of the cache as it is is read instead of the XML",
         [&] { ASSERT_TRUE(PropertyListSnapshot::write(snapshot, *FileStamp::of(cachePath()), withVersion("snapshot"))); }, "snapshot", false},
        {"the cache edited by hand wins over the older snapshot",
         [&] { TestSupport::writeFile(cachePath(), PropertyList::toXml(withVersion("by hand")).value()); }, "by hand", false},
        {"a damaged snapshot is left aside with a log line",
         [&] {
             QByteArray bytes = TestSupport::readFile(snapshot);
             // Flipping one bit of the last byte keeps the length, so the damage can only be found
             // from the content.
             bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
             TestSupport::writeFile(snapshot, bytes);
         },
         "1", true},
        {"no snapshot", [&] { ASSERT_TRUE(QFile::remove(snapshot)); }, "1", false},
    };
    for (const auto &c : cases) {
        // Gives each row an intact cache and a snapshot of it, whatever the row before has left.
        ASSERT_TRUE(ChannelListCache::write(stored));
        waitForTheSnapshot();
        c.change();
        logged.clear();
        config.UpdateConfigData();
        EXPECT_EQ(config.channelVersion, c.version) << c.what;
        EXPECT_EQ(logged.filter("damaged snapshot").size(), c.damaged ? 1 : 0) << c.what;
        EXPECT_TRUE(logged.filter("parse config failed").isEmpty()) << c.what;
        // Whenever the XML was read, the next start reads a new snapshot of it.
        waitForTheSnapshot();
        // In the first row the XML was not read, so its snapshot still holds the changed version
        // and would not equal the file.
        if (c.version != "snapshot")
            EXPECT_EQ(PropertyListSnapshot::read(snapshot, *FileStamp::of(cachePath())),
                      QVariant(PropertyList::readMap(cachePath()).value()))
                << c.what;
    }
}

TEST_F(ChannelListStore, ReloadingAnUnchangedCacheTakesTheHeldDictionaryAgain)
{
    ASSERT_TRUE(config.SaveConfigData(parse(smallDocument("1"))));
    // Marks the held dictionary, which reading the file would not give.
    config.DicFromFile.insert("Version", "held");
    config.UpdateConfigData();
    EXPECT_EQ(config.channelVersion, "held");
    // Filtering again must also use the held dictionary and not load the file behind it.
    config.UpdateDatesoure();
    EXPECT_EQ(config.DicFromFile.value("Version"), "held");

    // Once the file has changed it is read again.
    TestSupport::writeFile(cachePath(), PropertyList::toXml(QVariantMap{{"Version", "2"}}).value());
    config.UpdateConfigData();
    EXPECT_EQ(config.channelVersion, "2");
    // The whole dictionary is compared: the new file replaces the held one, and no keys of the old
    // list remain.
    EXPECT_EQ(config.DicFromFile, QVariantMap({{"Version", "2"}}));
}

TEST_F(ChannelListStore, AListThatNeedsAnotherEngineConfigurationStartsItsDownload)
{
    LoopbackHttpServer server;
    // All eight addresses point to the loopback server, so no choice among them can reach outside
    // the test.
    for (int n = 1; n <= 8; ++n)
        Settings::set(QString("E%1").arg(n), server.url(QString("/E%1").arg(n)));
    // The choice is normally drawn; a fixed draw of 0 makes it repeatable, and the test expects it
    // to lead to E1, the one address with a route.
    RateStringDraw::setDrawSource([] { return 0; });
    const QByteArray newer = "<DiruEngineConfig version=\"4\"><VideoUrlConverts/></DiruEngineConfig>";
    server.route("GET", "/E1", {.body = newer});
    // The engine configuration already on disk has version 3, which the rows below are measured
    // against.
    TestSupport::writeFile(ConfigAgent_Engine::cacheFilePath(), "<DiruEngineConfig version=\"3\"/>");

    // The last row alone meets both conditions: the list resolves web addresses and wants version
    // 4 while 3 is held.
    const struct { QByteArray uses; QByteArray wanted; int downloads; } cases[] = {
        {"1", "3", 0}, // the held version
        {"0", "4", 0}, // the list does not resolve web addresses
        {"1", "4", 1},
    };
    int version = 0;
    for (const auto &c : cases) {
        QByteArray xml = smallDocument(QString::number(++version),
                                       "<supportWebUrl2VideoUrl>" + c.uses + "</supportWebUrl2VideoUrl>");
        // Replaces the version 1 that smallDocument always writes, so it depends on that exact
        // text.
        xml.replace("<convertURLEngineConfigV>1<", "<convertURLEngineConfigV>" + c.wanted + "<");
        ASSERT_TRUE(config.SaveConfigData(parse(xml)));
        // The request count is a running total over all rows, which works because the rows without
        // a download come first. For those this wait ends at once.
        TestSupport::waitUntil([&] { return server.requests().size() >= c.downloads; });
        // Leaves the event loop 150 ms for a request that should not come; without it the rows
        // expecting none would pass before one could arrive.
        TestSupport::waitUntil([] { return false; }, 150);
        EXPECT_EQ(server.requests().size(), c.downloads) << c.uses.constData() << " " << c.wanted.constData();
    }
    // A counted request may still be waiting for its answer, so the result is checked only when
    // the download has ended.
    ASSERT_TRUE(TestSupport::waitUntil([] { return ConfigAgent_Engine::getInstance().isDownloading() == false; }));
    EXPECT_EQ(ConfigAgent_Engine::getInstance().data().value("Attribute").toMap().value("version"), "4");
    // The file holds the downloaded bytes unchanged, not a rewritten form of them.
    EXPECT_EQ(TestSupport::readFile(ConfigAgent_Engine::cacheFilePath()), newer);
    // The draw source is shared by the whole process, so the fixed one is removed again.
    RateStringDraw::setDrawSource({});
}
