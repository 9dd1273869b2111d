// The system movie player on Qt Multimedia, playing media made with the ffmpeg CLI.
#include "LoopbackMediaServer.h"
#include "MediaFixtures.h"
#include "MediaTestSupport.h"
#include "MPMoviePlayerViewController.h"
#include "TestSupport.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "VideoFrameWidget.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

using MoviePlayer = RealEnginesTest;

// Plays generated media through the real engine and checks what the player posts: "prepared", then
// "finish" with reason 0 at the end of the movie, 1 on an error or 2 for the Done button. The
// listener is made before the player in each test, so no early notification is missed. Playback
// advances with the event loop, hence the waits with long limits. This helper answers an invalid
// address when the media could not be made, which the tests check before playing.
QUrl fixture(const QString &name)
{
    const QString path = MediaFixtures::path(name);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace

// Checks the order at the end of a movie: the modal screen is taken away first, and only then are
// observers told.
TEST_F(MoviePlayer, ModalScreenPlaysToTheEndAndIsGoneBeforeReasonZeroIsTold)
{
    const QUrl movie = fixture("video_only.mp4");
    ASSERT_TRUE(movie.isValid()) << "ffmpeg could not make the fixture";
    PhoneWindow phone;
    MovieNotifications heard;
    auto screen = std::make_shared<MPMoviePlayerViewController>(movie);
    // Belongs to the screen, so it is used only while the screen is held here.
    MPMoviePlayerController *player = screen->moviePlayer();
    // An observer that presents the next player must find the finished one gone.
    bool presentedAtFinish = true;
    // The flag starts as true, so the last check also fails if this observer is never called.
    heard.onFinish = [&] { presentedAtFinish = phone.root->presentedViewController() != nullptr; };

    player->setMovieSourceType(MPMovieSourceType::File);
    player->prepareToPlay();
    player->setShouldAutoplay(true);
    player->play();
    phone.root->presentViewController(screen, false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.finished(); }, 30000)) << heard.events.join(", ").toStdString();

    EXPECT_EQ(heard.events, QStringList({"prepared", "finish 0"}));
    // One sender for each event, both of them this player.
    EXPECT_EQ(heard.senders, QList<MPMoviePlayerController *>({player, player}));
    EXPECT_FALSE(heard.finishInfo.contains("error"));
    EXPECT_TRUE(player->isPreparedToPlay());
    EXPECT_FALSE(presentedAtFinish);
}

// Each run adds two events, "prepared" and "finish 0", so the waits count to 2 and then to 4.
TEST_F(MoviePlayer, AFinishedPlayerPlaysTheSameAddressAgain)
{
    const QUrl movie = fixture("video_only.mp4");
    ASSERT_TRUE(movie.isValid()) << "ffmpeg could not make the fixture";
    MovieNotifications heard;
    MPMoviePlayerController player(movie);
    player.play();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.events.size() == 2; }, 30000)) << heard.events.join(", ").toStdString();

    // A refresh of a one-entry channel hands the player the address it just played.
    player.stop();
    // Setting an unchanged address must still make the player ready for another run, not be passed
    // over as no change.
    player.setContentURL(movie);
    player.setShouldAutoplay(true);
    player.play();
    // finished() would be no use here: finishInfo is still filled from the first run, so the wait
    // would end at once.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.events.size() == 4; }, 30000)) << heard.events.join(", ").toStdString();
    EXPECT_EQ(heard.events, QStringList({"prepared", "finish 0", "prepared", "finish 0"}));
}

// play() is never called: preparing with autoplay on is enough to start the stream.
TEST_F(MoviePlayer, InlinePlayerPlaysAStreamFromALoopbackServerToItsEnd)
{
    const QString playlist = MediaFixtures::path("hls/index.m3u8");
    ASSERT_FALSE(playlist.isEmpty()) << "ffmpeg could not make the fixture";
    LoopbackMediaServer server(MediaFixtures::directory(), LoopbackMediaServer::Files);
    MovieNotifications heard;
    MPMoviePlayerController player(QUrl(server.url("hls/index.m3u8")));
    player.setMovieSourceType(MPMovieSourceType::Streaming);
    player.prepareToPlay();
    player.setShouldAutoplay(true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.finished(); }, 60000)) << heard.events.join(", ").toStdString();

    EXPECT_EQ(heard.events, QStringList({"prepared", "finish 0"}));
    // Shows that the media really came through the server.
    EXPECT_TRUE(server.acceptedConnections() > 0);
}

TEST_F(MoviePlayer, AServerThatNeverAnswersHoldsUpNeitherTheScreensNorTheGoing)
{
    LoopbackMediaServer server(MediaFixtures::directory(), LoopbackMediaServer::Silent);
    MovieNotifications heard;
    // Held by pointer so that the test can destroy it in the middle of its wait.
    auto player = std::make_unique<MPMoviePlayerController>(QUrl(server.url("live.ts")));
    player->prepareToPlay();
    player->play();
    // Once the connection is accepted, the player is known to be waiting on a server that stays
    // silent.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.acceptedConnections() > 0; }));

    // The main thread still turns while the player waits for its source...
    bool turned = false;
    // Queued, so it runs only if the event loop turns; a direct call would prove nothing.
    QMetaObject::invokeMethod(qApp, [&] { turned = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return turned; }));
    // ...and a player that goes meanwhile says nothing more.
    player.reset();
    // The listener outlives the player, so anything posted while the player was being destroyed
    // would be in the list.
    EXPECT_TRUE(heard.events.isEmpty());
}

TEST_F(MoviePlayer, UnplayableFileIsAnErrorWithItsText)
{
    // 4800 bytes of plain text under a movie's name: the file opens, but there is nothing in it to
    // play.
    const QString path = TestSupport::writeFile(TestSupport::freshDirectory("movies") + "/broken.mp4",
                                                QByteArray("this is no movie at all ").repeated(200));
    MovieNotifications heard;
    MPMoviePlayerController player(QUrl::fromLocalFile(path));
    player.prepareToPlay();
    player.play();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.finished(); }, 30000));

    // The failure comes without a "prepared" before it, and only once.
    EXPECT_EQ(heard.events, QStringList({"finish 1"}));
    EXPECT_FALSE(heard.finishInfo.value("error").toString().isEmpty());
    EXPECT_FALSE(player.isPreparedToPlay());
}

// A channel tapped again hands the player the address that just failed: it fails again, each
// time, rather than leaving its screen black and silent.
TEST_F(MoviePlayer, AnAddressThatFailedFailsAgainOnEveryPlay)
{
    const QString path = TestSupport::writeFile(TestSupport::freshDirectory("movies") + "/broken.mp4",
                                                QByteArray("this is no movie at all ").repeated(200));
    const QUrl broken = QUrl::fromLocalFile(path);
    MovieNotifications heard;
    MPMoviePlayerController player(broken);
    player.prepareToPlay();
    player.play();
    // Turn n waits for exactly n failures, then stops, sets the same address and plays again,
    // which leads to failure n + 1.
    for (int tap = 1; tap <= 3; ++tap) {
        ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.events.size() == tap; }, 30000))
            << "tap " << tap << ": " << heard.events.join(", ").toStdString();
        player.stop();
        player.setContentURL(broken);
        player.setShouldAutoplay(true);
        player.play();
    }
    // The third turn has started a fourth play, but the event loop has not turned since, so the
    // list still holds three.
    EXPECT_EQ(heard.events, QStringList({"finish 1", "finish 1", "finish 1"}));
}

// Done must end the movie with reason 2 rather than 0, so the movie has to be still unfinished at
// the tap.
TEST_F(MoviePlayer, DoneOnTheModalScreenStopsItTakesItAwayAndTellsReasonTwo)
{
    const QUrl movie = fixture("testsrc_3s.mp4");
    ASSERT_TRUE(movie.isValid()) << "ffmpeg could not make the fixture";
    PhoneWindow phone;
    MovieNotifications heard;
    auto screen = std::make_shared<MPMoviePlayerViewController>(movie);
    MPMoviePlayerController *player = screen->moviePlayer();
    player->play();
    phone.root->presentViewController(screen, false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.events.contains("prepared"); }, 30000));
    auto *picture = dynamic_cast<VideoFrameWidget *>(player->engine()->videoWidget());
    ASSERT_NE(picture, nullptr);
    // "prepared" does not promise a picture yet, so the first frame is awaited as well; without it
    // the shot could be black.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !picture->currentImage().isNull(); }, 30000));
    player->pause(); // however slow the machine, the movie cannot end before the tap
    // The Done bar lies over the picture, and both are in the shot.
    const QImage shot = phone.window->grab().toImage();
    EXPECT_TRUE(MediaTestSupport::saveScreenshot(shot, "movie-player-phone.png"));
    // A centre pixel that is not black shows that the movie's picture was drawn into the window.
    EXPECT_NE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black));

    UIDriver::tap(screen->doneButton());

    // Nothing is waited for after the tap: by the time it returns, the finish has been told and
    // the screen is gone.
    EXPECT_EQ(heard.events, QStringList({"prepared", "finish 2"}));
    EXPECT_EQ(phone.root->presentedViewController(), nullptr);
    EXPECT_FALSE(player->isPlaying());
}
