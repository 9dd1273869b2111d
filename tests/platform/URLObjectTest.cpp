/*
 * Runs a table of texts through URLObject::URLWithString, which must yield no value for raw
 * spaces, control characters, non-ASCII letters, broken percent escapes or an unclosed bracket,
 * and otherwise a QUrl that encodes back to the same bytes.
 */
#include "URLObject.h"

#include <gtest/gtest.h>

TEST(URLObject, RefusesWhatTheSystemURLClassRefusesAndKeepsTheRestAsWritten)
{
    struct Case
    {
        const char *text;
        bool makesURL;
    };
    const Case cases[] = {
        {"", false},
        {" ", false},
        {"http://example.com/live stream.m3u8", false},
        {" http://example.com/", false},
        {"http://example.com/a\tb", false},
        {"http://example.com/\n", false},
        {"http://例子.cn/live.m3u8", false},
        {"http://example.com/频道", false},
        {"http://example.com/100%", false},
        {"http://example.com/%4", false},
        {"http://example.com/%zz/live", false},
        {"http://[::1/live", false},
        {"http://example.com/%E9%A2%91%E9%81%93.m3u8", true},
        {"rtmp://127.0.0.1:1935/live/stream?token=a&b=c", true},
        {"mms://127.0.0.1/live", true},
        {"http://127.0.0.1:8917/x.php?id=1#top", true},
        {"relative/path", true},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::optional<QUrl> url = URLObject::URLWithString(text);
        EXPECT_EQ(url.has_value(), c.makesURL) << c.text;
        // Comparing the encoded bytes catches silent normalising: the escapes, port, query and
        // fragment must come back exactly as written.
        if (url)
            EXPECT_EQ(url->toEncoded(), QByteArray(c.text)) << c.text;
    }
}
