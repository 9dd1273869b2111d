/*
 * Checks the built-in settings of ConfigAgent, its review mode rule and the one-time removal of
 * the cached channel list after a version change. The removal is recorded in UserDefaults under a
 * key containing the app version, and the first getInstance call triggers it. The cases share that
 * single instance and the stored defaults, so they rely on each running in its own process: one
 * expects untouched fields, another needs its getInstance call to be the first.
 */
#include "Bundle.h"
#include "ConfigAgent.h"
#include "FilePathHelper.h"
#include "TestSupport.h"
#include "TextRules.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

namespace {

QString cachedListPath()
{
    return FilePathHelper::getInstance().getAPPCachePath() + "/channelslist.xml";
}

QString upgradeKey()
{
    // Version 1.2, for example, gives "v_1.2_upgrade", so every version has a mark of its own.
    return "v_" + Bundle::version() + "_upgrade";
}

} // namespace

// Qt treats a null QString and "" as equal, so comparing with "" could not tell them apart; the
// last loop has to ask isNull.
TEST(ConfigAgent, StartsWithTheBuiltInDefaults)
{
    const ConfigAgent &c = ConfigAgent::getInstance();
    EXPECT_TRUE(c.isReviewingMode());
    EXPECT_EQ(c.Appstate, "0");
    EXPECT_TRUE(c.dataSource.isEmpty());
    EXPECT_TRUE(c.headerDataSource.isEmpty());
    EXPECT_TRUE(c.indexTitleArray.isEmpty());
    EXPECT_TRUE(c.DicFromFile.isEmpty());
    EXPECT_TRUE(c.avoptionsDic.isEmpty());

    const struct { const char *field; bool value, expected; } flags[] = {
        {"isClearCustomCh", c.isClearCustomCh, false}, {"isClearFavCh", c.isClearFavCh, false},
        {"isClearRecentCh", c.isClearRecentCh, false}, {"isEncrypt", c.isEncrypt, false},
        {"supportWebUrl2VideoUrl", c.supportWebUrl2VideoUrl, false},
        {"isOpenLoadConfig", c.isOpenLoadConfig, true}, {"isShowTitleinPlayer", c.isShowTitleinPlayer, true},
        {"isShowResoureinPlayer", c.isShowResoureinPlayer, true}, {"supportNotWifi", c.supportNotWifi, false},
        {"supportWifiTransfter", c.supportWifiTransfter, false},
    };
    for (const auto &f : flags)
        EXPECT_EQ(f.value, f.expected) << f.field;

    // The comparison is exact. 0.1f and 0.3f widened to double differ from 0.1 and 0.3, so the
    // expected values need the f suffix; 0.5 is the same in both types. The double(...) casts are
    // there because braces refuse to narrow an integer variable to double.
    const struct { const char *field; double value, expected; } numbers[] = {
        {"fullAdFrequency", double(c.fullAdFrequency), 15}, {"fullAdFrequency_ip", double(c.fullAdFrequency_ip), 10},
        {"segIndex", double(c.segIndex), 0}, {"bufferTime4Reload", c.bufferTime4Reload, 0.0},
        {"loadOpenAdRate_ip", c.loadOpenAdRate_ip, 1.0}, {"loadOpenAdRate_ipad", c.loadOpenAdRate_ipad, 0.5},
        {"loadPlayerAdRate_ipad", c.loadPlayerAdRate_ipad, 0.1f}, {"loadPlayerAdRate_ip", c.loadPlayerAdRate_ip, 0.3f},
        {"loadHomeBannerAdRate_ip", c.loadHomeBannerAdRate_ip, 0.5}, {"loadFullDelay", c.loadFullDelay, 1.0},
        {"bannerOnhomepageTime", c.bannerOnhomepageTime, 60.0}, {"reloadTime", c.reloadTime, 3.0},
        {"nofreshTime", c.nofreshTime, 15.0},
    };
    for (const auto &n : numbers)
        EXPECT_EQ(n.value, n.expected) << n.field;

    const struct { const char *field; QString value; const char *expected; } texts[] = {
        {"useConfigRate", c.useConfigRate, "70,10,10,10"}, {"useAdPlatform", c.useAdPlatform, "100,0"},
        {"Appstate", c.Appstate, "0"},
        {"supportFormat", c.supportFormat,
         "3gp,asf,avi,divx,dv,dat,flv,gxf,m2p,m2ts,m2v,m4v,mkv,moov,mov,mp4,mp3,mpeg,mpeg1,mpeg2,mpeg4,"
         "mpg,mpv,mt2s,mts,mxf,ogm,ogv,ps,qt,rm,rmvb,ts,vob,webm,wm,wmv,h264,rm,"},
    };
    for (const auto &t : texts)
        EXPECT_EQ(t.value, t.expected) << t.field;

    // Texts without a default are no text at all, not empty ones.
    for (const QString *none : {&c.channelVersion, &c.convertURLEngineConfigV, &c.avoptions, &c.relatedChannelInfoURL,
                                &c.IPAddressInfoURL, &c.IPAddressInfoURL_header, &c.ConfigURL, &c.ConfigURL_header,
                                &c.configEngineURL, &c.configEngineURL_header, &c.PlayerlistURL, &c.playerlistURL_header})
        EXPECT_TRUE(none->isNull());
}

TEST(ConfigAgent, DefaultFormatListHasFortyItemsTheLastEmpty)
{
    // The default text ends with a comma, which yields the empty fortieth item after 39 names, and
    // "rm" is listed twice. Tidying the text would change these counts.
    const QStringList items = Text::split(ConfigAgent::defaultSupportFormat(), ",");
    EXPECT_EQ(items.size(), 40);
    EXPECT_EQ(items.last(), "");
    EXPECT_EQ(items.count("rm"), 2);
}

TEST(ConfigAgent, ReviewModeEndsOnlyWithAppstateOne)
{
    ConfigAgent &c = ConfigAgent::getInstance();
    // Only the exact text "1" ends review mode. Spaces are not trimmed, and null, empty or other
    // values keep it on.
    const struct { QString appstate; bool reviewing; } cases[] = {
        {"1", false}, {"0", true}, {"2", true}, {QString(), true}, {"", true}, {" 1", true}, {"1 ", true},
    };
    for (const auto &k : cases) {
        c.Appstate = k.appstate;
        EXPECT_EQ(c.isReviewingMode(), k.reviewing) << k.appstate.toStdString();
    }
    // Puts the default back, since the instance is shared.
    c.Appstate = "0";
}

// Like every case, runs in a process of its own, so this getInstance is the first one.
TEST(ConfigAgent, FirstUseInANewVersionDiscardsTheCachedListOnce)
{
    ASSERT_FALSE(Bundle::version().isEmpty());
    TestSupport::writeFile(cachedListPath(), "<plist/>");
    // The mark must be missing at this point; if it were already "1", the list would be kept and
    // the check below would fail.
    ASSERT_TRUE(UserDefaults::standard().stringForKey(upgradeKey()).isNull());

    ConfigAgent::getInstance();
    EXPECT_FALSE(FilePathHelper::getInstance().isFileExist(cachedListPath()));
    EXPECT_EQ(UserDefaults::standard().stringForKey(upgradeKey()), "1");

    // A later start of the same version keeps the list it has stored since.
    TestSupport::writeFile(cachedListPath(), "<plist/>");
    // A second getInstance would return the existing instance without constructing it again, so
    // the step is called directly to stand for a later start. The mark is now "1", and the new
    // file must stay.
    ConfigAgent::discardCachedChannelListOnceForThisVersion();
    EXPECT_TRUE(FilePathHelper::getInstance().isFileExist(cachedListPath()));
}

TEST(ConfigAgent, ADifferentVersionMarkDoesNotCount)
{
    UserDefaults::standard().setString("1", "v_0.0.1-old_upgrade");
    // This version's key exists but holds "0". Only the value "1" counts as done, so the list is
    // still discarded and the mark is overwritten.
    UserDefaults::standard().setString("0", upgradeKey());
    TestSupport::writeFile(cachedListPath(), "<plist/>");
    ConfigAgent::discardCachedChannelListOnceForThisVersion();
    EXPECT_FALSE(FilePathHelper::getInstance().isFileExist(cachedListPath()));
    EXPECT_EQ(UserDefaults::standard().stringForKey(upgradeKey()), "1");
}
