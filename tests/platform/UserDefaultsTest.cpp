/*
 * Checks the stored and bundled sources of configuration: user defaults, settings, Info values and
 * localized strings. The defaults tests write through the shared instance, call resetStandard and
 * fetch the instance again, so what they read has come back from disk. The parser tests feed
 * literal text with malformed entries and expect those to be dropped while the good ones survive.
 */
#include "Bundle.h"
#include "Directories.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

TEST(UserDefaults, ValuesPersistAcrossInstancesAndDefaultsAreNotStored)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.registerDefaults({{"serverType", "0"}, {"openCount", 3}});
    EXPECT_EQ(defaults.stringForKey("serverType"), "0");
    EXPECT_EQ(defaults.integerForKey("openCount"), 3);
    // A key neither stored nor registered gives a null string.
    EXPECT_TRUE(defaults.stringForKey("lastversion").isNull());

    defaults.setString("1.0.0", "lastversion");
    defaults.setString("12abc", "openCount");
    defaults.setInteger(2, "serverType");
    defaults.setString("1", "IPforFirst");
    defaults.removeObjectForKey("IPforFirst");

    // The earlier reference is not used past this point; a new one is fetched.
    UserDefaults::resetStandard();
    UserDefaults &reread = UserDefaults::standard();
    EXPECT_EQ(reread.stringForKey("lastversion"), "1.0.0");
    // The integer is taken from the leading digits, so "12abc" reads as 12.
    EXPECT_EQ(reread.integerForKey("openCount"), 12);
    EXPECT_EQ(reread.stringForKey("serverType"), "2");
    EXPECT_TRUE(reread.objectForKey("IPforFirst").isNull());
    EXPECT_FALSE(reread.objectForKey("openCount").isNull());
}

TEST(UserDefaults, AnUnreadableFileIsSetAsideBeforeTheFirstWrite)
{
    const QString path = Directories::preferences() + "/livetv.defaults.plist";
    // Makes the next standard() call load the damaged file written below.
    UserDefaults::resetStandard();
    TestSupport::writeFile(path, "<plist><dict><key>lastversion</key>"); // cut off mid-write
    EXPECT_TRUE(UserDefaults::standard().stringForKey("lastversion").isNull());
    UserDefaults::standard().setString("2.0", "lastversion");
    // The unreadable bytes are kept whole under the .bad name, while the new value goes into a
    // fresh file.
    EXPECT_EQ(TestSupport::readFile(path + ".bad"), QByteArray("<plist><dict><key>lastversion</key>"));
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard().stringForKey("lastversion"), "2.0");
}

TEST(Settings, FileFormAndOverrides)
{
    // A line splits at its first equals sign, so the one in "?x=1" stays in the value. Lines
    // without a sign or without a key are skipped, leaving two entries.
    const auto parsed = Settings::parse("# comment\n\nM1 = http://a/b?x=1\nkey=  spaced value  \nbroken line\n=nokey\n");
    EXPECT_EQ(parsed.value("M1"), "http://a/b?x=1");
    EXPECT_EQ(parsed.value("key"), "spaced value");
    EXPECT_EQ(parsed.size(), 2);

    // The bundle's file is read; a test may override single values.
    EXPECT_EQ(Settings::value("ChannelListKey").size(), 11);
    Settings::set("M1", "http://127.0.0.1:1/x");
    EXPECT_EQ(Settings::value("M1"), "http://127.0.0.1:1/x");
}

TEST(Bundle, InfoValuesAndLocalizedStrings)
{
    EXPECT_FALSE(Bundle::version().isEmpty());
    EXPECT_FALSE(Bundle::infoValue("CFBundleDisplayName").toString().isEmpty());
    EXPECT_FALSE(Bundle::pathForResource("channelslist", "xml").isEmpty());
    EXPECT_TRUE(Bundle::pathForResource("nothing", "xml").isNull());

    Bundle::setLanguage("en");
    EXPECT_EQ(Bundle::localizedString("ALL_CHANNEL"), "All channels");
    // A missing translation falls back to the key itself.
    EXPECT_EQ(Bundle::localizedString("NoSuchKey"), "NoSuchKey");
    Bundle::setLanguage("zh-Hans");
    EXPECT_EQ(Bundle::localizedString("ALL_CHANNEL"), QString::fromUtf16(u"全部频道"));
}

TEST(Bundle, StringsFileForm)
{
    const auto table = parseStringsFile(
        "/* a comment */\n\"A\" = \"one \\\"quoted\\\"\";\n// line comment\n\"B\"=\"\\u4e2d\\n\";\n\"C\" = ");
    EXPECT_EQ(table.value("A"), "one \"quoted\"");
    EXPECT_EQ(table.value("B"), QString::fromUtf16(u"中\n"));
    EXPECT_FALSE(table.contains("C"));
}
