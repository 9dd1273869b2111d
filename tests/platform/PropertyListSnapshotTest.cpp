/*
 * Checks a snapshot that stores a parsed property list together with a stamp of the list file it
 * came from. The fixture's read() and write() both take the stamp from the list as it is at that
 * moment, so a change to the list after a write makes the next read return nothing. A missing or
 * outdated snapshot is passed over in silence, while a damaged one or a failed write leaves one
 * line in the captured log.
 */
#include "Log.h"
#include "PropertyList.h"
#include "PropertyListSnapshot.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The version is a string on purpose: a later test edits its text in the XML, and a tree with a
// number in it is refused.
const QVariantMap kTree{{"Version", "3"}, {"Channels", QVariantList{QVariantList{QVariantMap{{"name", "a"}}}}}};

class PropertyListSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Log::setSink([this](const QString &line) { logged << line; });
        const QString dir = TestSupport::freshDirectory("plist-snapshot");
        listPath = dir + "/list.xml";
        snapshotPath = dir + "/list.snapshot";
        ASSERT_TRUE(PropertyList::write(listPath, kTree));
    }
    // The sink captures the fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { Log::setSink({}); }

    std::optional<QVariant> read() const
    {
        // Taking the stamp's value requires the list file to exist, which SetUp() ensures.
        return PropertyListSnapshot::read(snapshotPath, FileStamp::of(listPath).value());
    }
    bool write(const QVariant &tree, const QString &path = {}) const
    {
        return PropertyListSnapshot::write(path.isEmpty() ? snapshotPath : path, FileStamp::of(listPath).value(), tree);
    }

    QString listPath;
    QString snapshotPath;
    QStringList logged;
};

void changeFile(const QString &path, const std::function<void(QByteArray &)> &change)
{
    QByteArray bytes = TestSupport::readFile(path);
    change(bytes);
    TestSupport::writeFile(path, bytes);
}

} // namespace

TEST_F(PropertyListSnapshotTest, AWrittenSnapshotIsReadWhileTheListIsUnchanged)
{
    EXPECT_FALSE(read()) << "no snapshot yet";
    ASSERT_TRUE(write(kTree));
    EXPECT_EQ(read(), QVariant(kTree));
    EXPECT_EQ(read(), QVariant(kTree)) << "reading leaves it in place";
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(PropertyListSnapshotTest, ASnapshotOfAnotherListFileIsQuietlyIgnored)
{
    ASSERT_TRUE(write(kTree));
    const struct { const char *what; std::function<void()> change; } cases[] = {
        {"the list edited in place", [&] { changeFile(listPath, [](QByteArray &b) { b.replace("<string>3<", "<string>30<"); }); }},
        {"the list written anew", [&] { ASSERT_TRUE(PropertyList::write(listPath, QVariantMap{{"Version", "4"}})); }},
    };
    for (const auto &c : cases) {
        // The list is restored before the snapshot is written, because the snapshot takes its
        // stamp from the list; in the other order it would be outdated before the change under
        // test.
        ASSERT_TRUE(PropertyList::write(listPath, kTree));
        ASSERT_TRUE(write(kTree));
        c.change();
        EXPECT_FALSE(read()) << c.what;
    }
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(PropertyListSnapshotTest, ADamagedSnapshotIsIgnoredWithALogLine)
{
    // The eight-byte mark is replaced by eight other bytes and the flipped bits keep the length
    // too, so those cases cannot be caught by size alone. The format version starts at byte 8,
    // right after the mark, and the checksum ends the file.
    const struct { const char *what; std::function<void(QByteArray &)> damage; } cases[] = {
        {"empty", [](QByteArray &b) { b.clear(); }},
        {"header cut short", [](QByteArray &b) { b.truncate(40); }},
        {"not a snapshot", [](QByteArray &b) { b.replace(0, 8, "<?xml ve"); }},
        {"another format version", [](QByteArray &b) { b[8] = char(b[8] + 1); }},
        {"cut short", [](QByteArray &b) { b.chop(4); }},
        {"bytes added", [](QByteArray &b) { b.append("xxxx"); }},
        {"a payload byte changed", [](QByteArray &b) { b[b.size() - 20] = char(b[b.size() - 20] ^ 0x10); }},
        {"the checksum changed", [](QByteArray &b) { b[b.size() - 1] = char(b[b.size() - 1] ^ 0x01); }},
    };
    for (const auto &c : cases) {
        // A new snapshot for each case keeps one kind of damage from hiding the next.
        ASSERT_TRUE(write(kTree));
        changeFile(snapshotPath, c.damage);
        // Cleared after the write, so the single line expected below can come only from the read.
        logged.clear();
        EXPECT_FALSE(read()) << c.what;
        ASSERT_EQ(logged.size(), 1) << c.what;
        EXPECT_TRUE(logged[0].contains("damaged snapshot list.snapshot")) << logged[0].toStdString();
    }
}

TEST_F(PropertyListSnapshotTest, WritesThatCannotBeMadeAreLoggedAndLeaveNoSnapshot)
{
    // The number makes the tree unfit for a snapshot; the next write fails because its folder does
    // not exist and is not created.
    EXPECT_FALSE(write(QVariantMap{{"count", 1}}));
    EXPECT_FALSE(write(kTree, QFileInfo(listPath).path() + "/no such folder/list.snapshot"));
    EXPECT_FALSE(QFile::exists(snapshotPath));
    EXPECT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
}
