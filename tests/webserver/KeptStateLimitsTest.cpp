/*
 * Checks the bounds on what a client can make the server hold, by sending requests over loopback
 * to a share or upload page started for each test. Each limit is met from both sides: a request at
 * or just under the bound is served, and one past it must get its own status and a text naming the
 * limit. The tests then look at the listing or the disk to see that a refused request left nothing
 * behind. Lock tests build raw requests and cut status and token out of the raw answer.
 */
#include "ServerTestSupport.h"
#include "UploadPageServer.h"
#include "WebDAVShare.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ServerTest;

// What a client can make the server keep for it (locks and their owners, the conditions of an If
// header, the fields of a form) is bounded in size and number, and a request past a bound is
// refused saying which, while everything within stays served.
namespace {

// These repeat the server's own bounds, and the expected texts below spell the same numbers out,
// so a changed limit has to be changed in both places.
constexpr int locksPerItem = 32;
constexpr int locksInAll = 1024;
constexpr int ifConditions = 64;

// The scope becomes an element name and the owner goes in unescaped, so both must already be valid
// XML.
QByteArray lockBody(const QByteArray &scope, const QByteArray &owner)
{
    return "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:" + scope + "/></D:lockscope>"
           "<D:locktype><D:write/></D:locktype><D:owner>" + owner + "</D:owner></D:lockinfo>";
}

// The whole answer to a LOCK of `target`.
QByteArray lock(quint16 port, const QByteArray &target, const QByteArray &scope, const QByteArray &owner = "me")
{
    const QByteArray body = lockBody(scope, owner);
    return rawExchange(port, "LOCK " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nTimeout: Second-600\r\n"
                             "Content-Type: application/xml\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// The status is the three digits after the nine characters of "HTTP/1.1 "; an empty or foreign
// answer gives 0, which matches no expected status.
int statusOf(const QByteArray &answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// The token keeps the form the server sent it in, so it can go straight back in a Lock-Token or If
// header. Without the header the result is empty.
QByteArray lockTokenOf(const QByteArray &answer)
{
    const qsizetype at = answer.indexOf("Lock-Token: ");
    return at < 0 ? QByteArray() : answer.mid(at + 12, answer.indexOf("\r\n", at) - at - 12);
}

class LockLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::writeFile(folders.documents + "/a.mp4", "a");
        ASSERT_TRUE(share.start(loopbackOptions()));
    }

    Folders folders;
    // Declared after the folders because it is built from their path; it is also destroyed before
    // them.
    WebDAVShare share {folders.documents};
};

} // namespace

TEST_F(LockLimits, AnOwnerPastItsLimitIsRefusedAndNothingIsKept)
{
    // 3900 bytes stay below the limit of 4096 and 4200 exceed it, so the listing further down must
    // show this one lock alone.
    EXPECT_EQ(statusOf(lock(share.port(), "/a.mp4", "shared", QByteArray(3900, 'o'))), 200);
    const QByteArray refused = lock(share.port(), "/a.mp4", "shared", QByteArray(4200, 'o'));
    EXPECT_EQ(statusOf(refused), 413);
    EXPECT_TRUE(refused.contains("4096 bytes")) << refused.toStdString();
    const QByteArray listing = rawExchange(share.port(), "PROPFIND /a.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nDepth: 0\r\n"
                                                         "Connection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(listing.count("<D:activelock>"), 1) << listing.left(3000).toStdString();
}

TEST_F(LockLimits, AnItemTakesSoManySharedLocksAndTheShareSoManyInAll)
{
    QByteArray token;
    for (int i = 0; i < locksPerItem; ++i) {
        const QByteArray answer = lock(share.port(), "/a.mp4", "shared");
        ASSERT_EQ(statusOf(answer), 200) << "lock " << i;
        token = lockTokenOf(answer);
    }
    const QByteArray itemFull = lock(share.port(), "/a.mp4", "shared");
    EXPECT_EQ(statusOf(itemFull), 507);
    EXPECT_TRUE(itemFull.contains("This item holds 32 locks")) << itemFull.toStdString();
    // One given back leaves room for the next.
    EXPECT_EQ(requestStatus(share.port(), "UNLOCK", "/a.mp4", {"Lock-Token: " + token}), 204);
    EXPECT_EQ(statusOf(lock(share.port(), "/a.mp4", "shared")), 200);

    // Locks of unmapped names, each reserving its name, up to the share's limit.
    QByteArray lastToken;
    // Counting starts at 32 because /a.mp4 is full again after the unlock and relock: 32 + 992 new
    // names make 1024. Each name is new, hence 201 instead of 200.
    for (int i = locksPerItem; i < locksInAll; ++i) {
        const QByteArray answer = lock(share.port(), "/n" + QByteArray::number(i) + ".mp4", "exclusive");
        ASSERT_EQ(statusOf(answer), 201) << "lock " << i;
        lastToken = lockTokenOf(answer);
    }
    const QByteArray shareFull = lock(share.port(), "/last.mp4", "exclusive");
    EXPECT_EQ(statusOf(shareFull), 507);
    EXPECT_TRUE(shareFull.contains("The share holds 1024 locks")) << shareFull.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folders.documents + "/last.mp4"));
    // A locked item deleted takes its lock along: there is room again.
    const QByteArray lastLocked = "/n" + QByteArray::number(locksInAll - 1) + ".mp4";
    // The item is locked, so the delete has to present its token.
    EXPECT_EQ(requestStatus(share.port(), "DELETE", lastLocked, {"If: (" + lastToken + ")"}), 204);
    EXPECT_EQ(statusOf(lock(share.port(), "/last.mp4", "exclusive")), 201);
}

TEST(IfHeaderLimits, AHeaderWithMoreConditionsThanTheServerLooksAtIsRefusedSayingSo)
{
    Folders folders;
    TestSupport::writeFile(folders.documents + "/a.mp4", "a");
    WebDAVShare share(folders.documents);
    ASSERT_TRUE(share.start(loopbackOptions()));
    const auto ifHeader = [](int conditions) {
        QByteArray header = "If:";
        for (int i = 0; i < conditions; ++i)
            header += " (<urn:uuid:" + QByteArray::number(i) + ">)";
        return header;
    };
    // 64 conditions are still evaluated, and 412 says that none of these made-up tokens matched;
    // one more gives 431 instead.
    EXPECT_EQ(requestStatus(share.port(), "PUT", "/a.mp4", {ifHeader(ifConditions)}, "b"), 412);
    const QByteArray answer = rawExchange(share.port(), "PUT /a.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                                        + ifHeader(ifConditions + 1) + "\r\nContent-Length: 1\r\n\r\nb");
    EXPECT_EQ(statusOf(answer), 431);
    EXPECT_TRUE(answer.contains("more than 64 conditions")) << answer.toStdString();
}

TEST(FormLimits, AFormWithMoreFieldsThanThePageSendsIsRefusedAndNothingDone)
{
    Folders folders;
    UploadPageServer page(folders.documents);
    ASSERT_TRUE(page.start(loopbackOptions()));
    const QString url = baseUrl(page);
    const auto form = [](const QString &path, int extraFields) {
        QStringList arguments {"--data-urlencode", "path=" + path};
        for (int i = 0; i < extraFields; ++i)
            arguments += {"--data-urlencode", QStringLiteral("extra%1=x").arg(i)};
        return arguments;
    };
    // The path counts as a field too: 1 + 15 reaches the limit of 16, and 1 + 16 passes it.
    EXPECT_EQ(curlStatus(form("/kept", 15) + QStringList {url + "/create"}), 200);
    const ToolResult refused = curl(form("/refused", 16) + QStringList {"-w", "\n%{http_code}", url + "/create"});
    EXPECT_TRUE(refused.out.endsWith("413")) << refused.out.toStdString();
    EXPECT_TRUE(refused.out.contains("at most 16 fields")) << refused.out.toStdString();
    EXPECT_TRUE(QFileInfo(folders.documents + "/kept").isDir());
    EXPECT_FALSE(QFileInfo::exists(folders.documents + "/refused"));
}
