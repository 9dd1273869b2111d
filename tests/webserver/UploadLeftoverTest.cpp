#include "ServerTestSupport.h"
#include "UploadFile.h"
#include "WebDAVShare.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ServerTest;

namespace {

QStringList leftoversUnder(const QString &folder)
{
    QStringList found;
    for (const QString &item : everythingUnder(folder)) {
        if (QFileInfo(item).fileName().startsWith(".livetv-upload-"))
            found.append(item);
    }
    return found;
}

// Starts a PUT of `size` bytes into `documents` (which holds no other temporary file) and sends
// half of them; the socket stays open. Returns once the half is in the upload's temporary file.
void startUpload(QTcpSocket &socket, quint16 port, const QString &documents, const QByteArray &target, qint64 size)
{
    socket.connectToHost("127.0.0.1", port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n");
    socket.write(QByteArray(size / 2, 'u'));
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const QStringList found = leftoversUnder(documents);
        return found.size() == 1 && QFileInfo(documents + '/' + found.first()).size() == size / 2;
    }));
}

void makeOld(const QString &path)
{
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8().constData(), hourAgo, AT_SYMLINK_NOFOLLOW), 0) << qPrintable(path);
}

} // namespace

TEST(UploadLeftovers, AnUploadCutByKillingTheProgramIsGoneAtItsNextStart)
{
    Folders folders;
    QDir().mkpath(folders.documents + "/shows");
    {
        ServingProcess first(folders.documents);
        ASSERT_NE(first.port(), 0);
        QTcpSocket socket;
        startUpload(socket, first.port(), folders.documents, "/shows/cut.mp4", 4 * 1024 * 1024);
        first.kill();
    }
    const QStringList left = leftoversUnder(folders.documents);
    ASSERT_EQ(left.size(), 1);
    // Its last byte was written before the next run starts.
    const QString leftover = folders.documents + '/' + left.first();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo(leftover).lastModified().msecsTo(QDateTime::currentDateTime()) > 50; }));

    ServingProcess next(folders.documents);
    ASSERT_NE(next.port(), 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return leftoversUnder(folders.documents).isEmpty(); }))
        << leftoversUnder(folders.documents).join(", ").toStdString();
    EXPECT_EQ(requestStatus(next.port(), "PUT", "/shows/whole.mp4", {}, "whole"), 201);
    EXPECT_EQ(everythingUnder(folders.documents), QStringList({"shows", "shows/whole.mp4"}));
}

// A server started while another in the same process takes an upload (a switch between the upload
// page and the share) removes what earlier runs left, and never the upload in progress.
TEST(UploadLeftovers, AStartRemovesOnlyWhatEarlierRunsLeftNeverAnUploadInProgress)
{
    Folders folders;
    QDir().mkpath(folders.documents + "/shows");
    WebDAVShare first(folders.documents);
    ASSERT_TRUE(first.start(loopbackOptions()));
    QTcpSocket socket;
    constexpr qint64 size = 1024 * 1024;
    startUpload(socket, first.port(), folders.documents, "/shows/new.mp4", size);
    const QStringList inProgress = leftoversUnder(folders.documents);

    // What earlier runs left: a file at the top, one in a folder, and a folder being copied.
    TestSupport::writeFile(folders.documents + "/.livetv-upload-AAAAAAAA", "old");
    TestSupport::writeFile(folders.documents + "/shows/.livetv-upload-BBBBBBBB", "old");
    TestSupport::writeFile(folders.documents + "/shows/.livetv-upload-CCCCCCCC/a.mp4", "old");
    for (const char *item : {"/.livetv-upload-AAAAAAAA", "/shows/.livetv-upload-BBBBBBBB", "/shows/.livetv-upload-CCCCCCCC"})
        makeOld(folders.documents + item);

    WebDAVShare second(folders.documents);
    ASSERT_TRUE(second.start(loopbackOptions()));
    EXPECT_EQ(leftoversUnder(folders.documents), inProgress);

    socket.write(QByteArray(size - size / 2, 'u'));
    ASSERT_TRUE(socket.waitForReadyRead(10000));
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 201"));
    EXPECT_EQ(everythingUnder(folders.documents), QStringList({"shows", "shows/new.mp4"}));
    EXPECT_EQ(QFileInfo(folders.documents + "/shows/new.mp4").size(), size);
}

// Two programs on one documents folder (two runs of the program): the second start sweeps the
// folder while the first takes an upload whose sender paused before the second began. The paused
// upload is another process's work in progress, not a leftover: it goes on and arrives whole.
TEST(UploadLeftovers, ASecondProgramOnTheSameFolderLeavesAnotherProgramsPausedUploadWhole)
{
    Folders folders;
    QDir().mkpath(folders.documents + "/shows");
    ServingProcess first(folders.documents);
    ASSERT_NE(first.port(), 0);
    QTcpSocket socket;
    constexpr qint64 size = 1024 * 1024;
    startUpload(socket, first.port(), folders.documents, "/shows/paused.mp4", size);
    const QString inProgress = folders.documents + '/' + leftoversUnder(folders.documents).first();
    // The sender pauses: the file's last change is older than the second program.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo(inProgress).lastModified().msecsTo(QDateTime::currentDateTime()) > 100; }));

    // A folder this process is copying, its last change as old.
    const QString copying = TestSupport::writeFile(folders.documents + "/.livetv-upload-CCCCCCCC/a.mp4", "copied");
    makeOld(QFileInfo(copying).path());
    const Descriptor copyingFolder(::open(QFileInfo(copying).path().toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UploadFile::hold(copyingFolder.get());

    ServingProcess second(folders.documents);
    ASSERT_NE(second.port(), 0); // started: its sweep is over
    EXPECT_TRUE(QFileInfo::exists(inProgress));
    EXPECT_TRUE(QFileInfo::exists(copying));

    socket.write(QByteArray(size - size / 2, 'u'));
    ASSERT_TRUE(socket.waitForReadyRead(10000));
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 201"));
    EXPECT_EQ(QFileInfo(folders.documents + "/shows/paused.mp4").size(), size);
    EXPECT_EQ(everythingUnder(folders.documents),
              QStringList({".livetv-upload-CCCCCCCC", ".livetv-upload-CCCCCCCC/a.mp4", "shows", "shows/paused.mp4"}));
}

// The same for a form of the upload page paused in its second file: the files waiting for the end
// of the form, however old, are another process's work in progress; the form then stores both.
TEST(UploadLeftovers, ASecondProgramOnTheSameFolderLeavesAnotherProgramsPausedFormWhole)
{
    Folders folders;
    ServingProcess first(folders.documents, 0, ServingProcess::Served::UploadPage);
    ASSERT_NE(first.port(), 0);
    const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"one.mp4\"\r\n\r\none\r\n"
                            "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"two.mp4\"\r\n\r\ntwo\r\n--XyZ--\r\n";
    const qsizetype pause = body.indexOf("two\r\n") + 2;
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", first.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                 "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(pause));
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    // The first file waits, the second is on its way.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return leftoversUnder(folders.documents).size() == 3; }))
        << leftoversUnder(folders.documents).join(", ").toStdString();
    const QStringList waiting = leftoversUnder(folders.documents);
    for (const QString &item : waiting)
        makeOld(folders.documents + '/' + item);

    ServingProcess second(folders.documents);
    ASSERT_NE(second.port(), 0); // started: its sweep is over
    EXPECT_EQ(leftoversUnder(folders.documents), waiting);

    socket.write(body.mid(pause));
    QByteArray answer;
    while (!answer.contains('}') && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    EXPECT_TRUE(answer.contains(R"({"files":["one.mp4","two.mp4"]})")) << answer.toStdString();
    EXPECT_EQ(everythingUnder(folders.documents), QStringList({"one.mp4", "two.mp4"}));
    EXPECT_EQ(TestSupport::readFile(folders.documents + "/two.mp4"), QByteArray("two"));
}
