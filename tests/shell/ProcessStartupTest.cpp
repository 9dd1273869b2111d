/*
 * Tests the start-up step that compares the version stored as "lastversion" with the bundle's and,
 * when they differ, replaces two cached XML files. The tests set up the stored version and the
 * cache files, run the step and compare the files with the bundle's bytes. That state outlives a
 * single call, so the later cache tests set what they rely on, while the first needs defaults with
 * no version stored.
 */
#include "Bundle.h"
#include "Device.h"
#include "FilePathHelper.h"
#include "ProcessStartup.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString cachePath(const char *name)
{
    return FilePathHelper::getInstance().getAPPCachePath() + "/" + name;
}

QByteArray resourceBytes(const char *name)
{
    return TestSupport::readFile(Bundle::pathForResource(name, "xml"));
}

// A copy of the bundle without one resource, selected through LIVETV_RESOURCES.
class ResourcesWithout
{
public:
    explicit ResourcesWithout(const QString &missing)
        : m_old(qgetenv("LIVETV_RESOURCES"))
    {
        const QString dir = TestSupport::freshDirectory("bundle");
        // Copies from the bundle in use until now, so the variable may be changed only after the
        // loop. Subfolders are not copied.
        for (const QString &name : QDir(Bundle::resourcePath()).entryList(QDir::Files))
            if (name != missing)
                QFile::copy(Bundle::resourcePath() + "/" + name, dir + "/" + name);
        qputenv("LIVETV_RESOURCES", dir.toUtf8());
    }
    ~ResourcesWithout() { qputenv("LIVETV_RESOURCES", m_old); }

private:
    QByteArray m_old;
};

} // namespace

TEST(ProcessStartup, FirstStartSeedsBothCachesAndRecordsTheVersion)
{
    // With a version already stored, the step could leave the caches alone and the checks below
    // would say nothing about a first start.
    ASSERT_TRUE(UserDefaults::standard().stringForKey("lastversion").isNull());
    ProcessStartup::syncCachesWithBundleVersion();
    EXPECT_EQ(TestSupport::readFile(cachePath("channelslist.xml")), resourceBytes("channelslist"));
    EXPECT_EQ(TestSupport::readFile(cachePath("DiruEngineConfig.xml")), resourceBytes("DiruEngineConfig"));
    EXPECT_EQ(UserDefaults::standard().stringForKey("lastversion"), Bundle::version());
}

TEST(ProcessStartup, SameVersionTouchesNothingEvenWithACacheMissing)
{
    UserDefaults::standard().setString(Bundle::version(), "lastversion");
    QFile::remove(cachePath("channelslist.xml"));
    // Differs from the bundled file, so an overwrite would show.
    TestSupport::writeFile(cachePath("DiruEngineConfig.xml"), "downloaded");
    ProcessStartup::syncCachesWithBundleVersion();
    EXPECT_FALSE(QFile::exists(cachePath("channelslist.xml")));
    EXPECT_EQ(TestSupport::readFile(cachePath("DiruEngineConfig.xml")), "downloaded");
}

TEST(ProcessStartup, NewVersionReplacesCachesAndSkipsAMissingResource)
{
    // Any text other than the bundle's version would do; the step has to see a difference.
    UserDefaults::standard().setString("0.9", "lastversion");
    TestSupport::writeFile(cachePath("channelslist.xml"), "old list");
    TestSupport::writeFile(cachePath("DiruEngineConfig.xml"), "old engine");
    {
        // Lives only for this block, so the variable is put back before resourceBytes() reads the
        // bundle for the comparison.
        ResourcesWithout bundle("DiruEngineConfig.xml");
        ProcessStartup::syncCachesWithBundleVersion();
    }
    // The old copy goes even though nothing can replace it. The version is recorded all the same,
    // so by the rule of the previous test the next start will not fill the gap.
    EXPECT_FALSE(QFile::exists(cachePath("DiruEngineConfig.xml")));
    EXPECT_EQ(TestSupport::readFile(cachePath("channelslist.xml")), resourceBytes("channelslist"));
    EXPECT_EQ(UserDefaults::standard().stringForKey("lastversion"), Bundle::version());
}

TEST(ProcessStartup, IdiomChoosesTheDelegate)
{
    // The idiom is set for the whole process and is not restored: Phone stays in force after this
    // test.
    Device::setIdiom(Device::Idiom::Tablet);
    EXPECT_EQ(ProcessStartup::delegateClassNameForIdiom(), "AppDelegate_main");
    Device::setIdiom(Device::Idiom::Phone);
    EXPECT_EQ(ProcessStartup::delegateClassNameForIdiom(), "AppDelegate_iphone");
    Device::Idiom parsed;
    // Only the result counts; parsed has no initial value and is not read afterwards.
    EXPECT_FALSE(Device::parseIdiom("watch", parsed));
}
