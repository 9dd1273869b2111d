#pragma once

// A thumbnail worker of the test's own on virtual time, grabbing real pictures with FFmpeg from
// clips made by the ffmpeg CLI, and recording which sources it grabbed and on which thread.
#include "FilePathHelper.h"
#include "MainQueue.h"
#include "MediaFixtures.h"
#include "NetworkReachabilityAgent.h"
#include "ReachabilitySource.h"
#include "TestSupport.h"
#include "ThumbAgent.h"
#include "ThumbnailTableCell.h"
#include "UIActivityIndicatorView.h"
#include "UIImageView.h"
#include "UILabel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

class FixedReachability : public ReachabilitySource
{
public:
    explicit FixedReachability(Status status) : m_status(status) {}
    Status currentStatus() const override { return m_status; }
    void setChangeHandler(std::function<void()>) override {}

private:
    Status m_status;
};

class ThumbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(thumbnailFolder()).removeRecursively();
        clip = MediaFixtures::path("video_only.mp4");
        ASSERT_FALSE(clip.isEmpty());
        agent = std::make_unique<ThumbAgent>([this](const QString &source, const QString &key) {
            {
                QMutexLocker lock(&mutex);
                grabbed << source;
                grabbedOnMainThread |= QThread::currentThread() == qApp->thread();
            }
            return ThumbAgent::grabWithVideoFrameExtractor(source, key);
        });
        ThumbAgent::setInstance(agent.get());
        MainQueue::runPending(); // the timer's first firing, which only arms the refresh
    }
    void TearDown() override
    {
        EXPECT_FALSE(grabbedOnMainThread) << "a picture was grabbed on the main thread";
        agent.reset();
        NetworkReachabilityAgent::installSource(std::make_unique<FixedReachability>(ReachabilitySource::Status::ViaWiFi));
    }

    // A one-second clip of a lavfi source ("testsrc2", "smptehdbars", ...), made with the ffmpeg CLI.
    static bool makeClip(const QString &path, const QString &lavfiSource)
    {
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                lavfiSource + "=size=320x180", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
        return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    }
    static void saveScreenshot(QWidget &window, const QString &name)
    {
        const QString dir = QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(window.grab().toImage().save(dir + "/" + name));
    }

    static QString thumbnailFolder() { return FilePathHelper::getInstance().getAPPCachePath() + "/Thumbnail"; }

    // `count` copies of the clip under names of their own, so each has its own thumbnail.
    QStringList clips(int count, const QString &folderName = "clips") const
    {
        const QString folder = TestSupport::freshDirectory(folderName);
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths << QString("%1/clip-%2.mp4").arg(folder).arg(i, 2, 10, QChar('0'));
            EXPECT_TRUE(QFile::copy(clip, paths.last()));
        }
        return paths;
    }

    // Writes a stand-in thumbnail file for the source, modified `age` seconds before the clock.
    static void writeThumbnail(const QString &source, double age = 0)
    {
        const QString path = ThumbnailTableCell::thumbnailFileOf(source);
        QImage image(16, 9, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(image.save(path, "JPG"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(Clock::now().addMSecs(qint64(-age * 1000)), QFileDevice::FileModificationTime));
    }

    // Asks for a thumbnail the way a row does, with the cell's views and its label as the key.
    void ask(ThumbnailTableCell &cell, const QString &source, const QString &force, bool isLocal = true,
             const std::optional<QVariantList> &entries = std::nullopt)
    {
        cell.nameLabel()->setText(QFileInfo(source).fileName());
        cell.loadwaitingAct()->startAnimating();
        agent->AddTask(source, entries, cell.thumbImage(), cell.loadwaitingAct(), cell.nameLabel()->text(), &cell, force,
                       isLocal);
    }

    // Turns the event loop (the loopback servers, the grabbers' answers) until the worker rests.
    bool settles()
    {
        return TestSupport::waitUntil([this] {
            MainQueue::runPending();
            return !agent->isBusy();
        });
    }

    QStringList grabbedSources()
    {
        QMutexLocker lock(&mutex);
        return grabbed;
    }

    // The row shows a picture made from a clip (the clips are grey test patterns, not the red
    // stand-in or the placeholder).
    static bool showsThumbnailOf(const ThumbnailTableCell &cell, const QString &source)
    {
        const QImage shown = cell.thumbImage()->image().image();
        const QImage file(ThumbnailTableCell::thumbnailFileOf(source));
        return !shown.isNull() && !file.isNull() && shown == file;
    }

    VirtualTimeScope virtualTime;
    QString clip;
    std::unique_ptr<ThumbAgent> agent;
    QMutex mutex;
    QStringList grabbed;
    bool grabbedOnMainThread = false;
};
