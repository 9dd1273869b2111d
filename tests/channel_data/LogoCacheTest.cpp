/*
 * Checks how logos are stored on disk under names made from their addresses, and how a view's
 * loader uses that store. A load that finds the file calls back at once and returns true;
 * otherwise it returns false, requests the logo and on success stores and shows it later. The
 * files are shared between loaders, while each loader follows only its newest request. The
 * late-reply tests keep the event loop running before they check that nothing more happened.
 */
#include "FilePathHelper.h"
#include "LogoCache.h"
#include "LogoLoader.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Builds the expected folder without asking LogoCache, so that a change of location there is
// noticed.
QString iconDirectory()
{
    return FilePathHelper::getInstance().getAPPCachePath() + "/Icon";
}

// Spins the event loop a while so that a late reply would have been handled.
void settle()
{
    TestSupport::waitUntil([] { return false; }, 200);
}

} // namespace

TEST(LogoCache, FileNamesReplaceEverySlashAndHashNamesTooLong)
{
    EXPECT_EQ(LogoCache::directory(), iconDirectory());
    EXPECT_EQ(LogoCache::filePathForAddress("http://logo.example/a/b.png"),
              iconDirectory() + "/http:__logo.example_a_b.png");

    // This address has 20 + 300 + 4 = 324 characters, more than the 255 bytes common file systems
    // allow for one name, so a hash of fixed length takes its place.
    const QString longAddress = "http://logo.example/" + QString("x").repeated(300) + ".png";
    const QString hashed = QFileInfo(LogoCache::filePathForAddress(longAddress)).fileName();
    EXPECT_EQ(hashed.size(), 64);
    EXPECT_EQ(LogoCache::filePathForAddress(longAddress), LogoCache::filePathForAddress(longAddress));
    // The query is part of what is hashed, so a logo with a new version in its address gets its
    // own file.
    EXPECT_NE(LogoCache::filePathForAddress(longAddress + "?v=2"), LogoCache::filePathForAddress(longAddress));

    // A directory where the logo file would be is no logo.
    QDir().mkpath(LogoCache::filePathForAddress("http://logo.example/dir.png"));
    EXPECT_FALSE(LogoCache::lookup("http://logo.example/dir.png").has_value());
}

TEST(LogoCache, ALogoIsStoredOnceAndThenReadWithoutARequest)
{
    LoopbackHttpServer server;
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, '\x07');
    const QByteArray longPath = "/" + QByteArray("y").repeated(300) + ".png";
    server.route("GET", "/logo.png", {.body = png});
    server.route("GET", longPath, {.body = png});

    // The second address takes the hashed name, so storing and reading back are tested for both
    // kinds of name.
    for (const QString &address : {server.url("/logo.png"), server.url(QString::fromLatin1(longPath))}) {
        QByteArray shown;
        LogoLoader loader;
        EXPECT_FALSE(loader.load(address, [&](const QByteArray &bytes) { shown = bytes; }));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !shown.isEmpty(); }));
        EXPECT_EQ(shown, png);
        EXPECT_EQ(server.requests().last().header("Accept"), "image/*");
        EXPECT_EQ(TestSupport::readFile(LogoCache::filePathForAddress(address)), png);

        // Another view (a reused cell) reads the file at once.
        QByteArray fromDisk;
        LogoLoader other;
        EXPECT_TRUE(other.load(address, [&](const QByteArray &bytes) { fromDisk = bytes; }));
        // Checked without running the event loop in between: a logo on disk must be delivered
        // before load returns.
        EXPECT_EQ(fromDisk, png);
    }
    settle();
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(LogoCache, AReplyForALogoNoLongerWantedIsNeitherShownNorStored)
{
    LoopbackHttpServer server;
    // Delayed so that the old reply comes in after the new one, when a loader that did not check
    // would overwrite the newer logo.
    server.route("GET", "/old.png", {.body = "old", .delayMs = 150});
    server.route("GET", "/new.png", {.body = "new"});
    server.route("GET", "/gone.png", {.body = "gone", .delayMs = 50});

    QByteArrayList shown;
    int failures = 0;
    LogoLoader cell;
    cell.load(server.url("/old.png"), [&](const QByteArray &b) { shown << b; }, [&](const HttpError &) { ++failures; });
    cell.load(server.url("/new.png"), [&](const QByteArray &b) { shown << b; }, [&](const HttpError &) { ++failures; });
    {
        // The loader is destroyed at the end of this block with its request still open; the late
        // reply must not reach its callback.
        LogoLoader destroyedCell;
        destroyedCell.load(server.url("/gone.png"), [&](const QByteArray &b) { shown << b; });
    }
    // Waits until the server has answered the unwanted requests too. Otherwise their absence below
    // might only mean that they were still on their way.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.answeredCount() == 3; }));
    settle();

    EXPECT_EQ(shown, QByteArrayList{"new"});
    // Being replaced by a newer load is not an error, so the failure callback stays silent.
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(LogoCache::lookup(server.url("/new.png")).has_value());
    EXPECT_FALSE(LogoCache::lookup(server.url("/old.png")).has_value());
    EXPECT_FALSE(LogoCache::lookup(server.url("/gone.png")).has_value());
}

TEST(LogoCache, AFailedDownloadReportsAndStoresNothing)
{
    LoopbackHttpServer server;
    // The error reply has a body on purpose: those bytes must not end up in the cache as a logo.
    server.route("GET", "/missing.png", {.status = 404, .body = "not an image"});
    LogoLoader loader;
    std::optional<HttpError> error;
    bool shown = false;
    loader.load(server.url("/missing.png"), [&](const QByteArray &) { shown = true; },
                [&](const HttpError &e) { error = e; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return error.has_value(); }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(error->statusCode, 404);
    EXPECT_FALSE(LogoCache::lookup(server.url("/missing.png")).has_value());
}
