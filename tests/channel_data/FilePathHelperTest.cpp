/*
 * Exercises the file helper on real directories made fresh by name, then the cache clean-up task
 * and the manager that runs it. File ages are faked by rewriting modification times, while the
 * task's own clock is a number handed to timeCheck or the virtual time that MainQueue advances. A
 * clean-up takes two steps in a fixed order: timeCheck accepts a moment and records it in
 * lastTime, then doCacheFileGC measures ages against that record.
 */
#include "CacheFileGCManager.h"
#include "FilePathHelper.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/time.h>

namespace {

// Sets access and modification time alike, for files and folders. A failed ASSERT ends only this
// helper: the calling test is marked failed but runs on.
void setModified(const QString &path, qint64 secondsSince1970)
{
    const timeval times[2] = {{time_t(secondsSince1970), 0}, {time_t(secondsSince1970), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

} // namespace

TEST(FilePathHelper, ExistenceTestsTellFilesFromFolders)
{
    FilePathHelper &files = FilePathHelper::getInstance();
    const QString dir = TestSupport::freshDirectory("exist");
    const QString file = TestSupport::writeFile(dir + "/a.mp4", "x");
    EXPECT_TRUE(files.isFileExist(file));
    EXPECT_FALSE(files.isFileExist(dir));
    EXPECT_TRUE(files.isDirectoryExist(dir));
    EXPECT_FALSE(files.isDirectoryExist(file));
    EXPECT_FALSE(files.isFileExist(dir + "/missing"));
    EXPECT_FALSE(files.isDirectoryExist(dir + "/missing"));
    // Deleting a folder that does not exist counts as success.
    EXPECT_TRUE(files.deleteDirectory(dir + "/missing"));
    EXPECT_NE(files.getAPPDocumentPath(), files.getAPPCachePath());
}

TEST(FilePathHelper, ListsByExactExtension)
{
    FilePathHelper &files = FilePathHelper::getInstance();
    const QString dir = TestSupport::freshDirectory("list");
    for (const char *name : {"a.jpg", "b.JPG", "c.jpg.bak", "d", "e.jpg"})
        TestSupport::writeFile(dir + "/" + name, "x");
    // A folder with a matching name: the listing does not tell folders from files, so it turns up
    // in the jpg result beside a.jpg and e.jpg.
    QDir().mkpath(dir + "/sub.jpg");
    EXPECT_EQ(files.getFilesInDirectory(dir, "jpg").value(), QStringList({"a.jpg", "e.jpg", "sub.jpg"}));
    // A null extension turns filtering off: five files and one folder give 6.
    EXPECT_EQ(files.getFilesInDirectory(dir, QString()).value().size(), 6);
    EXPECT_EQ(files.getFilesInDirectory(dir, "").value(), QStringList({"d"}));
    EXPECT_FALSE(files.getFilesInDirectory(dir + "/missing", QString()).has_value());
    EXPECT_EQ(files.getSubDirectoryInDirectory(dir), QStringList({"sub.jpg"}));
}

TEST(FilePathHelper, CreatesDeletesAndMeasures)
{
    FilePathHelper &files = FilePathHelper::getInstance();
    const QString dir = TestSupport::freshDirectory("sizes") + "/x/y";
    ASSERT_TRUE(files.createDirectory(dir));
    TestSupport::writeFile(dir + "/one", QByteArray(1000, 'a'));
    // Lands in x, one level above y, so that measuring x must add up two levels: 1000 + 500 = 1500
    // bytes.
    TestSupport::writeFile(dir + "/../two", QByteArray(500, 'b'));
    const double size = files.getDirectorySizeForPath(TestSupport::freshDirectory("sizes-empty"));
    EXPECT_EQ(size, 0);
    EXPECT_GE(files.getDirectorySizeForPath(QDir::cleanPath(dir + "/..")), 1500);
    EXPECT_EQ(files.getFileAttributeIn(dir + "/one").value("NSFileSize").toLongLong(), 1000);
    EXPECT_EQ(files.getFileAttributeIn(dir + "/one").value("NSFileType").toString(), "NSFileTypeRegular");
    EXPECT_TRUE(files.getFileAttributeIn(dir + "/none").isEmpty());
    EXPECT_GT(files.getFileSystemTotalSize(), 0);
    EXPECT_GE(files.getApplicationSize(), 1500);
    // deleteFile also takes a folder: removing x removes y and its contents with it.
    EXPECT_TRUE(files.deleteFile(QDir::cleanPath(dir + "/..")));
    EXPECT_FALSE(files.isDirectoryExist(dir));
}

TEST(CacheFileGCTask, RunsAtMostOncePerIntervalStrictly)
{
    CacheFileGCTask task("/nowhere", 100, 3600);
    EXPECT_FALSE(task.timeCheck(3600)); // not later than 0 + 3600
    const double now = 1'800'000'000;
    EXPECT_TRUE(task.timeCheck(now));
    // Exactly one interval later is still refused, and a refusal leaves lastTime alone; otherwise
    // each early check would push the next run further away.
    EXPECT_FALSE(task.timeCheck(now + 3600));
    EXPECT_EQ(task.lastTime, now);
    EXPECT_TRUE(task.timeCheck(now + 3601));
    EXPECT_EQ(task.lastTime, now + 3601);
}

TEST(CacheFileGCTask, DeletesEntriesOlderThanTheLimitAtTheLastRun)
{
    const QString dir = TestSupport::freshDirectory("gc");
    const qint64 now = 2'000'000'000;
    // The age limit is strict too: with a limit of 600, an age of 600 stays and 601 goes.
    setModified(TestSupport::writeFile(dir + "/exactly", "x"), now - 600);
    setModified(TestSupport::writeFile(dir + "/older", "x"), now - 601);
    setModified(TestSupport::writeFile(dir + "/fresh", "x"), now - 10);
    QDir().mkpath(dir + "/oldsub");
    TestSupport::writeFile(dir + "/oldsub/inner", "x");
    // Done after the inner file is written, because adding an entry to a folder updates the
    // folder's own modification time.
    setModified(dir + "/oldsub", now - 5000);

    CacheFileGCTask task(dir, 600, 3600);
    // Must come before the clean-up: it sets lastTime to now, the moment from which the ages are
    // counted.
    ASSERT_TRUE(task.timeCheck(double(now)));
    task.doCacheFileGC();
    QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, QStringList({"exactly", "fresh"}));
}

TEST(CacheFileGCManager, RegisteredTaskRunsAtTheNextFiring)
{
    VirtualTimeScope scope;
    const QString dir = TestSupport::freshDirectory("gc-manager");
    setModified(TestSupport::writeFile(dir + "/stale", "x"), 1000);
    CacheFileGCManager manager;
    auto task = std::make_shared<CacheFileGCTask>(dir, 60, 3600);
    manager.pushCacheFileGCTask(task);
    MainQueue::advance(0);
    MainQueue::advance(30);
    EXPECT_FALSE(QFile::exists(dir + "/stale"));
    const double firstRun = task->lastTime;
    // A firing exactly 3600 after the first run is not late enough, so lastTime stands; the
    // further 60 below bring one that is.
    MainQueue::advance(3600);
    EXPECT_EQ(task->lastTime, firstRun);
    MainQueue::advance(60);
    EXPECT_GT(task->lastTime, firstRun);
}
