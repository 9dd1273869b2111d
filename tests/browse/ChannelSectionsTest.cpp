// The grouped channel list of the phone screens: groups, the user's own channels, filtering,
// the section index and deleting the user's channels.
#include "BrowseFixtures.h"
#include "Bundle.h"
#include "QtPrinting.h"
#include "ChannelSections.h"
#include "ChannelStore.h"
#include "UIKitTypes.h"

#include <gtest/gtest.h>

using namespace BrowseFixtures;

namespace {

class ChannelSectionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setGroups({{"央视", {channel("CCTV-1 综合"), channel("CCTV-13 新闻")}},
                   {"卫视", {channel("东方卫视"), channel("Hunan TV")}}});
    }
    void TearDown() override { CustomChDataHelper::getInstance().deleteAllObject(); }

    static void addUserChannels(const QStringList &names)
    {
        for (const QString &name : names)
            CustomChDataHelper::getInstance().AddChannelData(userChannel(name, "http://h/" + name));
    }
    static QStringList titles(int count)
    {
        QStringList result;
        for (int i = 1; i <= count; ++i)
            result << QString("T%1").arg(i);
        return result;
    }
    // The names of each section's channels.
    QList<QStringList> shown() const
    {
        QList<QStringList> result;
        for (int section = 0; section < sections.numberOfSections(); ++section) {
            QStringList names;
            for (int row = 0; row < sections.numberOfRows(section); ++row) {
                const QVariantMap c = sections.channelAt({section, row});
                names << (c.contains("Attribute") ? c["Attribute"].toMap()["name"] : c["name"]).toString();
            }
            result << names;
        }
        return result;
    }

    ChannelSections sections;
};

} // namespace

// The "add a channel" tip shows only while nothing is listed, never over a match in a later
// group.
TEST_F(ChannelSectionsTest, FilterKeepsEverySectionAndMatchesNamesInAnyCase)
{
    addUserChannels({"my news", "Sports"});
    const struct
    {
        QString text;
        QList<QStringList> shown;
        bool tip;
    } cases[] = {
        {"", {{"Sports", "my news"}, {"CCTV-1 综合", "CCTV-13 新闻"}, {"东方卫视", "Hunan TV"}}, false},
        {"新闻", {{}, {"CCTV-13 新闻"}, {}}, false},
        {"NEWS", {{"my news"}, {}, {}}, false},
        {"hunan", {{}, {}, {"Hunan TV"}}, false},
        {" tv", {{}, {}, {"Hunan TV"}}, false},
        {" news ", {{}, {}, {}}, true},
        {"nothing", {{}, {}, {}}, true},
    };
    for (const auto &c : cases) {
        sections.filter(c.text);
        EXPECT_EQ(shown(), c.shown) << c.text.toStdString();
        EXPECT_EQ(sections.showsNoChannelTip(), c.tip) << c.text.toStdString();
    }
    EXPECT_EQ(sections.headerTitle(0), Bundle::localizedString("Custom"));
    EXPECT_EQ(sections.headerTitle(2), "卫视");
}

// Without a channel list (a first start offline) nothing is listed but the user's own
// channels, which show at once, under their own index title.
TEST_F(ChannelSectionsTest, NoChannelListShowsTheUserChannelsAlone)
{
    setGroups({});
    sections.filter("");
    EXPECT_FALSE(sections.groups().has_value());
    EXPECT_EQ(sections.numberOfSections(), 0);
    EXPECT_TRUE(sections.showsNoChannelTip());
    EXPECT_TRUE(sections.channelAt({0, 0}).isEmpty());

    addUserChannels({"mine"});
    sections.filter("");
    EXPECT_EQ(shown(), QList<QStringList>{{"mine"}});
    EXPECT_FALSE(sections.showsNoChannelTip());
    EXPECT_EQ(sections.indexTitles(), QStringList{Bundle::localizedString("Custom")});
    EXPECT_EQ(sections.sectionForIndexTitle(Bundle::localizedString("Custom"), 0), 0);
    EXPECT_EQ(sections.headerTitle(0), Bundle::localizedString("Custom"));
}

TEST_F(ChannelSectionsTest, IndexTitlesAndTheirSections)
{
    QList<QPair<QString, QVariantList>> groups;
    for (const QString &title : titles(30))
        groups.append({title, {channel("c" + title)}});
    setGroups(groups);

    sections.filter("");
    EXPECT_EQ(sections.indexTitles(), titles(23) << "T30");
    EXPECT_EQ(sections.sectionForIndexTitle("T30", 23), 29);
    EXPECT_EQ(sections.sectionForIndexTitle("T5", 4), 4);

    addUserChannels({"mine"});
    sections.filter("");
    EXPECT_EQ(sections.indexTitles(), QStringList{Bundle::localizedString("Custom")} << titles(23));
    EXPECT_EQ(sections.sectionForIndexTitle(Bundle::localizedString("Custom"), 0), 0);
    EXPECT_EQ(sections.sectionForIndexTitle("T1", 1), 1);
    EXPECT_EQ(sections.sectionForIndexTitle("T23", 23), 23);
}

// A title whose group has gone (a list with more titles than groups, or a title that no
// longer names a group) still jumps to a section that exists.
TEST_F(ChannelSectionsTest, IndexTitleNeverNamesAMissingSection)
{
    ConfigAgent &config = ConfigAgent::getInstance();
    config.indexTitleArray = titles(30);
    sections.filter("");
    ASSERT_EQ(sections.numberOfSections(), 2);
    for (int index = 0; index < sections.indexTitles().size(); ++index) {
        const int section = sections.sectionForIndexTitle(sections.indexTitles()[index], index);
        EXPECT_TRUE(section >= 0 && section < 2) << index << " -> " << section;
    }
    EXPECT_LT(sections.sectionForIndexTitle("unknown", 40), 2);
}

TEST_F(ChannelSectionsTest, DeletingInAFilteredListDeletesTheChannelShown)
{
    addUserChannels({"alpha", "beta news", "gamma"});
    sections.filter("news");
    ASSERT_EQ(shown()[0], QStringList{"beta news"});
    EXPECT_TRUE(sections.isUserChannelRow({0, 0}));
    EXPECT_FALSE(sections.isUserChannelRow({1, 0}));

    sections.deleteUserChannel({0, 0});
    EXPECT_EQ(shown()[0], (QStringList{"gamma", "alpha"}));
    CustomChDataHelper &store = CustomChDataHelper::getInstance();
    store.Update();
    EXPECT_FALSE(store.isExist(userChannel("beta news", "http://h/beta news")));
    EXPECT_EQ(store.dataSource.size(), 2);

    // The last one gone: the "Custom" section goes with it.
    sections.deleteUserChannel({0, 0});
    sections.deleteUserChannel({0, 0});
    EXPECT_FALSE(sections.hasUserChannels());
    EXPECT_EQ(sections.numberOfSections(), 2);
}
