#include "PropertyList.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <gtest/gtest.h>

TEST(PropertyList, NestedTreeRoundTrips)
{
    const QString path = TestSupport::freshDirectory("plist") + "/tree.xml";
    const QVariantMap channel{
        {"Name", "SubChannel"},
        {"Attribute", QVariantMap{{"name", QString::fromUtf16(u"中央一台")}, {"geo", ""}}},
        {"Children", QVariantList{QVariantMap{{"Name", "streamURL"}, {"Content", "http://a/b?x=1&y=2"}}}},
    };
    const QVariantMap root{
        {"Version", "12"},
        {"count", 5},
        {"negative", -3},
        {"rate", 0.25},
        {"flag", true},
        {"blob", QByteArray("\x00\x01\xff", 3)},
        {"when", QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)},
        {"channels", QVariantList{channel, QVariantList{}, QVariantMap{}}},
    };
    ASSERT_TRUE(PropertyList::write(path, root));
    const auto back = PropertyList::readMap(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, root);
    EXPECT_EQ(back->value("negative").toLongLong(), -3);
    EXPECT_FALSE(PropertyList::readList(path).has_value());
}

TEST(PropertyList, MissingOrBrokenFilesReadAsAbsent)
{
    const QString dir = TestSupport::freshDirectory("plist-bad");
    EXPECT_FALSE(PropertyList::read(dir + "/missing.xml").has_value());
    EXPECT_FALSE(PropertyList::read(TestSupport::writeFile(dir + "/empty.xml", "")).has_value());
    EXPECT_FALSE(PropertyList::read(TestSupport::writeFile(dir + "/junk.xml", "\x01\x02not xml")).has_value());
    EXPECT_FALSE(PropertyList::read(TestSupport::writeFile(dir + "/cut.xml", "<?xml version=\"1.0\"?><plist><dict><key>a</key>")).has_value());
    EXPECT_FALSE(PropertyList::read(dir).has_value());
}

TEST(PropertyList, FailedWriteKeepsTheOldFile)
{
    const QString dir = TestSupport::freshDirectory("plist-atomic");
    const QString path = dir + "/store.xml";
    ASSERT_TRUE(PropertyList::write(path, QVariantList{"old"}));

    // A value with no property-list form fails before anything is written.
    EXPECT_FALSE(PropertyList::write(path, QVariantList{QVariant::fromValue(QPoint(1, 2))}));
    EXPECT_EQ(PropertyList::readList(path).value(), QVariantList{"old"});

    // A folder that cannot take the temporary file fails too, and the old file stays whole.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(dir).isWritable()) {
        EXPECT_FALSE(PropertyList::write(path, QVariantList{"new"}));
        EXPECT_EQ(PropertyList::readList(path).value(), QVariantList{"old"});
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
