#include "FolderTrail.h"
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <fcntl.h>

using namespace ServerTest;

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

} // namespace

// A walk down six folders holds the start and the two deepest; on the way back each folder let go
// is opened again, and only as the very folder entered: one that another program moved out from
// under the walk stops it instead of leading it into the folder it was moved to.
TEST(FolderTrail, HoldsAFewDescriptorsAndClimbsBackOnlyIntoTheFoldersItEntered)
{
    Folders folders;
    ASSERT_TRUE(QDir().mkpath(folders.documents + "/a1/a2/a3/a4/a5/a6"));
    const int before = openDescriptors();
    FolderTrail trail(Descriptor(::open(folders.documents.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), O_RDONLY, 2);
    ASSERT_TRUE(trail.isValid());
    for (const char *name : {"a1", "a2", "a3", "a4", "a5", "a6"})
        ASSERT_TRUE(trail.enter(QByteArray(name))) << name;
    EXPECT_EQ(trail.depth(), 6);
    EXPECT_EQ(openDescriptors() - before, 3);

    ASSERT_TRUE(trail.leave()); // into a5, still open
    EXPECT_FALSE(trail.reopened());
    ASSERT_TRUE(trail.leave()); // into a4, opened again through a5
    EXPECT_TRUE(trail.reopened());
    EXPECT_EQ(trail.nextName(), "a5"); // read from its start again

    // a3 was let go as well; its member a4 now moves elsewhere (the walk stands in it).
    ASSERT_TRUE(QDir().rename(folders.documents + "/a1/a2/a3/a4", folders.outside + "/a4"));
    errno = 0;
    EXPECT_FALSE(trail.leave());
    EXPECT_EQ(errno, ENOENT);
    EXPECT_LE(openDescriptors() - before, 3);
}
