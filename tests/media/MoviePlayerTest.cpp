// The system movie player on Qt Multimedia, playing media made with the ffmpeg CLI.
#include "MediaFixtures.h"
#include "MediaTestSupport.h"
#include "MPMoviePlayerViewController.h"
#include "TestSupport.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "VideoFrameWidget.h"

#include <gtest/gtest.h>

namespace {

using MoviePlayer = RealEnginesTest;

QUrl fixture(const QString &name)
{
    const QString path = MediaFixtures::path(name);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace

TEST_F(MoviePlayer, ModalScreenPlaysToTheEndAndIsGoneBeforeReasonZeroIsTold)
{
    const QUrl movie = fixture("video_only.mp4");
    ASSERT_TRUE(movie.isValid()) << "ffmpeg could not make the fixture";
    PhoneWindow phone;
    MovieNotifications heard;
    auto screen = std::make_shared<MPMoviePlayerViewController>(movie);
    MPMoviePlayerController *player = screen->moviePlayer();
    // An observer that presents the next player must find the finished one gone.
    bool presentedAtFinish = true;
    heard.onFinish = [&] { presentedAtFinish = phone.root->presentedViewController() != nullptr; };

    player->setMovieSourceType(MPMovieSourceType::File);
    player->prepareToPlay();
    player->setShouldAutoplay(true);
    player->play();
    phone.root->presentViewController(screen, false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.finished(); }, 30000)) << heard.events.join(", ").toStdString();

    EXPECT_EQ(heard.events, QStringList({"prepared", "finish 0"}));
    EXPECT_EQ(heard.senders, QList<MPMoviePlayerController *>({player, player}));
    EXPECT_FALSE(heard.finishInfo.contains("error"));
    EXPECT_TRUE(player->isPreparedToPlay());
    EXPECT_FALSE(presentedAtFinish);
}

TEST_F(MoviePlayer, UnplayableFileIsAnErrorWithItsText)
{
    const QString path = TestSupport::writeFile(TestSupport::freshDirectory("movies") + "/broken.mp4",
                                                QByteArray("this is no movie at all ").repeated(200));
    MovieNotifications heard;
    MPMoviePlayerController player(QUrl::fromLocalFile(path));
    player.prepareToPlay();
    player.play();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.finished(); }, 30000));

    EXPECT_EQ(heard.events, QStringList({"finish 1"}));
    EXPECT_FALSE(heard.finishInfo.value("error").toString().isEmpty());
    EXPECT_FALSE(player.isPreparedToPlay());
}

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
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !picture->currentImage().isNull(); }, 30000));
    player->pause(); // however slow the machine, the movie cannot end before the tap
    // The Done bar lies over the picture, and both are in the shot.
    const QImage shot = phone.window->grab().toImage();
    EXPECT_TRUE(MediaTestSupport::saveScreenshot(shot, "movie-player-phone.png"));
    EXPECT_NE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black));

    UIDriver::tap(screen->doneButton());

    EXPECT_EQ(heard.events, QStringList({"prepared", "finish 2"}));
    EXPECT_EQ(phone.root->presentedViewController(), nullptr);
    EXPECT_FALSE(player->isPlaying());
}
