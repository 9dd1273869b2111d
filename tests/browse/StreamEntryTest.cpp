// How the play flow reads a stream entry: its address, its FFmpeg options and the player's
// parameters for the address.
#include "BrowseFixtures.h"
#include "TestSupport.h"
#include "Device.h"
#include "StreamEntry.h"
#include "VqBufferWindow.h"

#include <gtest/gtest.h>

using namespace BrowseFixtures;

// Pieces are split at "||" and each of them at "==". In the first case "b==2==3" keeps 2 and drops
// the third part, "c" has no value and is skipped, and "==4" is stored under an empty key. A
// repeated key takes its last value, and blanks are kept.
TEST(StreamEntry, OptionsTextGivesOptionsOnlyWhenItHoldsOne)
{
    const struct
    {
        QString text;
        // A text without a single usable pair gives no map at all, not an empty one.
        std::optional<QVariantMap> options;
    } cases[] = {
        {"a==1||b==2==3||c||==4", QVariantMap{{"a", "1"}, {"b", "2"}, {"", "4"}}},
        {"x==1||x==2", QVariantMap{{"x", "2"}}},
        {" k == v ", QVariantMap{{" k ", " v "}}},
        {"", std::nullopt},
        {"c||d", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StreamEntry::avOptions(c.text), c.options) << c.text.toStdString();
}

// The buffer setting needs an address that ends in lower-case ".wmv", so ".WMV" or a query after
// the ending leaves it out. The deinterlacing setting does not look at the address: it is there
// for the phone and not for the tablet.
TEST(StreamEntry, PlayerParametersFollowTheAddressAndTheDevice)
{
    const struct
    {
        QString address;
        Device::Idiom idiom;
        QVariantMap parameters;
    } cases[] = {
        {"http://h/a.wmv", Device::Idiom::Phone,
         {{VqMovieParameterMinBufferedDuration, 5.0}, {VqMovieParameterDisableDeinterlacing, true}}},
        {"http://h/a.WMV", Device::Idiom::Phone, {{VqMovieParameterDisableDeinterlacing, true}}},
        {"http://h/a.wmv?x=1", Device::Idiom::Phone, {{VqMovieParameterDisableDeinterlacing, true}}},
        {"http://h/a.wmv", Device::Idiom::Tablet, {{VqMovieParameterMinBufferedDuration, 5.0}}},
        {"http://h/live.m3u8", Device::Idiom::Tablet, {}},
    };
    for (const auto &c : cases) {
        Device::setIdiom(c.idiom);
        EXPECT_EQ(StreamEntry::playerParameters(c.address), c.parameters) << c.address.toStdString();
    }
    // The idiom outlives the test, and the last case may have left it at the tablet.
    Device::setIdiom(Device::Idiom::Phone);
}

TEST(StreamEntry, AddressIsDecryptedOnlyWithoutSchemeAndReadsAmpersands)
{
    // The "&amp;" is in the text before it is encrypted, so the third case shows that it is
    // replaced after decrypting too, not just in plain addresses.
    const QString secret = TestSupport::encryptedChannelText("http://h/live.m3u8?a=1&amp;b=2");
    const struct
    {
        QString content;
        bool isEncrypt;
        std::optional<QString> address;
    } cases[] = {
        {"http://h/x?a=1&amp;b=2", true, "http://h/x?a=1&b=2"},
        {"http://h/x?a=1&amp;b=2", false, "http://h/x?a=1&b=2"},
        {secret, true, "http://h/live.m3u8?a=1&b=2"},
        {secret, false, secret},
        // A text that does not decrypt gives no address at all.
        {"bm90IGEgY2lwaGVy", true, std::nullopt},
    };
    for (const auto &c : cases) {
        const QVariantMap listed = StreamEntry::entriesOf(channel("A", {entry(c.content)})).value(0).toMap();
        EXPECT_EQ(StreamEntry::address(listed, c.isEncrypt), c.address) << c.content.toStdString();
    }
}

TEST(StreamEntry, UserChannelIsOneEntryWithoutAttributes)
{
    const QVariantList entries = StreamEntry::entriesOf(userChannel("Mine", "http://h/mine.m3u8"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(StreamEntry::integerAttribute(entries[0].toMap(), "ptag"), 0);
    EXPECT_TRUE(StreamEntry::attribute(entries[0].toMap(), "s").isNull());
    EXPECT_EQ(StreamEntry::address(entries[0].toMap(), true), "http://h/mine.m3u8");

    const QVariantMap record = channel("A", {entry("http://h/1", {{"ptag", "1"}}), entry("http://h/2")});
    const QVariantList children = StreamEntry::entriesOf(record);
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(StreamEntry::integerAttribute(children[0].toMap(), "ptag"), 1);
    // A listed channel without entries gives an empty list. It does not become its own single
    // entry, as a user channel does.
    EXPECT_TRUE(StreamEntry::entriesOf(channel("Empty")).isEmpty());
}
