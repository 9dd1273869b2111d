/*
 * Drives a running UploadPageServer over the loopback address and checks three things: the HTTP
 * answers, what lies in the documents folder afterwards, and the calls the delegate received. The
 * fixture starts a new server for each test. Ordinary requests go through curl, and those tests
 * are skipped where curl is missing. Requests that must break off, pause or be malformed are built
 * as bytes, by hand or with the multipart helpers, and sent over a plain connection. Delegate
 * counts are read only after settle(), because a call may arrive later than the HTTP answer it
 * belongs to.
 */
#include "ServerTestSupport.h"
#include "UploadPageServer.h"

#include "Bundle.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

class UploadPageServerTest : public ::testing::Test
{
protected:
    // The texts hold markup characters on purpose, so that the escaping test has something to
    // find. A failed start ends SetUp with a fatal failure, and googletest then skips the test
    // body. The address is read last because the port is known only once the server runs.
    void SetUp() override
    {
        server = std::make_unique<UploadPageServer>(folders.documents);
        server->setAllowedFileExtensions({"mp4", "mkv"});
        server->setTitle("Wi-Fi <Transfer>");
        server->setPrologue("Types: mp4, <script>alert('x')</script>");
        server->setFooter("host & \"version\"");
        server->setDelegate(&delegate);
        ASSERT_TRUE(server->start(loopbackOptions()));
        url = baseUrl(*server);
    }

    QString docs(const QString &relative) const { return folders.documents + relative; }
    // Writes the file to send into the scratch folder, apart from the documents folder, so that it
    // never shows up in the checks of what the server stored.
    QString scratchFile(const QString &name, const QByteArray &bytes) const
    {
        return TestSupport::writeFile(folders.scratch + "/" + name, bytes);
    }
    // With -G curl puts the encoded path into the query of a GET instead of a POST body. An answer
    // that is not a JSON array gives an empty array here, so callers compare the size or the names
    // rather than expect an error.
    QJsonArray listing(const QString &path)
    {
        return QJsonDocument::fromJson(curl({"-G", "--data-urlencode", "path=" + path, url + "/list"}).out).array();
    }
    // The condition is never true, so this waits the full 200 ms. It gives late delegate calls
    // time to arrive before they are counted, also where the expected count is zero.
    void settle() { TestSupport::waitUntil([] { return false; }, 200); }

    Folders folders;
    RecordingDelegate delegate;
    // Declared after the delegate and the folders, so it is destroyed before them: the running
    // server holds a pointer to the delegate and works in the folder.
    std::unique_ptr<UploadPageServer> server;
    QString url;
};

TEST_F(UploadPageServerTest, PageShowsItsTextsEscaped)
{
    SKIP_WITHOUT_TOOL("curl");
    const QByteArray page = curl({url + "/"}).out;
    EXPECT_TRUE(page.contains("<title>Wi-Fi &lt;Transfer&gt;</title>")) << page.toStdString();
    // Inside element text an apostrophe may stand as it is or as an entity, so both forms pass;
    // the angle brackets must be escaped in either case.
    EXPECT_TRUE(page.contains("Types: mp4, &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;")
                || page.contains("Types: mp4, &lt;script&gt;alert('x')&lt;/script&gt;")) << page.toStdString();
    EXPECT_TRUE(page.contains("host &amp; &quot;version&quot;"));
    // Searches the whole page, so an unescaped second copy of the prologue would fail even though
    // the escaped one was found above.
    EXPECT_FALSE(page.contains("<script>alert"));
    EXPECT_TRUE(curl({url + "/upload.js"}).out.contains("uploadFile"));
    EXPECT_EQ(curlStatus({url + "/nothing"}), 404);
}

// Every text the page and its script show comes in the application's language: each key they
// use is served, and the Chinese page has its own text for every one of them.
TEST_F(UploadPageServerTest, PageTextsFollowTheLanguage)
{
    SKIP_WITHOUT_TOOL("curl");
    // The language is shared by the whole process. It is saved here and put back after the loop,
    // or later tests would run in Chinese. The only fatal check of this test comes before the
    // first change, so no early return can skip the restoring.
    const QString language = Bundle::language();
    QSet<QString> keys;
    // The keys are gathered from the script and the page as they are stored, so a key added there
    // later is checked without a change to this test.
    const QString sources = QString::fromUtf8(TestSupport::readFile(Bundle::resourcePath() + "/upload/upload.js")
                                              + TestSupport::readFile(Bundle::resourcePath() + "/upload/index.html"));
    static const QRegularExpression keyUse("\\b(UPLOAD_PAGE_[A-Z_]+)\\b");
    for (auto match = keyUse.globalMatch(sources); match.hasNext();)
        keys.insert(match.next().captured(1));
    // Without this check an expression that matches nothing would leave the set empty, and the
    // loops over the keys would pass without testing a thing.
    ASSERT_GT(keys.size(), 20);

    QMap<QString, QJsonObject> textsByLanguage;
    for (const QString &served : {"en", "zh-Hans"}) {
        // The server is already running, so the page has to take up the language at the request
        // and not at the start.
        Bundle::setLanguage(served);
        const QString page = QString::fromUtf8(curl({url + "/"}).out);
        EXPECT_TRUE(page.contains("<html lang=\"" + served + "\">")) << served.toStdString();
        // A placeholder that was not filled in would still show its opening braces.
        EXPECT_FALSE(page.contains("{{")) << page.toStdString();
        EXPECT_TRUE(page.contains("accept=\".mp4,.mkv\""));
        // The attribute holds JSON whose own quotes are written as entities, so the first plain
        // quote is the end of the attribute.
        static const QRegularExpression textsAttribute("data-texts=\"([^\"]*)\"");
        QString json = textsAttribute.match(page).captured(1);
        // The ampersand is decoded last: "&amp;lt;" has to become the text "&lt;", and decoding it
        // first would turn it into "<".
        json.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
        const QJsonObject texts = QJsonDocument::fromJson(json.toUtf8()).object();
        for (const QString &key : keys) {
            EXPECT_FALSE(texts.value(key).toString().isEmpty()) << served.toStdString() << " " << key.toStdString();
            // A text equal to its key means that the lookup found no translation and the key
            // itself came through.
            EXPECT_NE(texts.value(key).toString(), key) << served.toStdString() << " has no text for " << key.toStdString();
        }
        textsByLanguage[served] = texts;
    }
    Bundle::setLanguage(language);
    for (const QString &key : keys)
        EXPECT_NE(textsByLanguage["zh-Hans"].value(key), textsByLanguage["en"].value(key)) << key.toStdString();
    // One exact text, since the comparison above would also accept two languages that differ but
    // are both wrong.
    EXPECT_EQ(textsByLanguage["zh-Hans"].value("UPLOAD_PAGE_MODIFIED").toString(), QString("修改时间"));
}

TEST_F(UploadPageServerTest, CurlFormUploadsListDownloadMoveDeleteAndMakeFolders)
{
    SKIP_WITHOUT_TOOL("curl");
    const QString clip = scratchFile("clip.mp4", QByteArray(500000, 'c'));
    EXPECT_EQ(curlStatus({"-F", "file=@" + clip, url + "/upload"}), 200);
    EXPECT_EQ(curlStatus({"-F", "file=@" + clip, url + "/upload"}), 200); // a second copy gets a free name
    // The form field's name does not matter: "file", "files[]" and "f" are all used in this test.
    // This upload also checks a file name with a space and characters outside ASCII.
    EXPECT_EQ(curlStatus({"-F", "path=/", "-F", "files[]=@" + clip + ";filename=电视 1.mkv", url + "/upload"}), 200);
    EXPECT_EQ(TestSupport::readFile(docs("/clip.mp4")), QByteArray(500000, 'c'));
    EXPECT_TRUE(QFile::exists(docs("/clip (2).mp4")));
    EXPECT_TRUE(QFile::exists(docs("/电视 1.mkv")));

    EXPECT_EQ(curlStatus({"--data-urlencode", "path=/shows", url + "/create"}), 200);
    // The root already has a clip.mp4, but a free name is only needed within the same folder, so
    // this one keeps its plain name.
    EXPECT_EQ(curlStatus({"-F", "path=/shows", "-F", "f=@" + clip, url + "/upload"}), 200);
    EXPECT_TRUE(QFile::exists(docs("/shows/clip.mp4")));
    EXPECT_EQ(curlStatus({"--data-urlencode", "oldPath=/clip (2).mp4", "--data-urlencode", "newPath=/shows/renamed.mp4", url + "/move"}), 200);
    EXPECT_TRUE(QFile::exists(docs("/shows/renamed.mp4")));
    // A move must not give a file an extension that an upload would be refused for; the source
    // exists and is fine, so the new name alone causes the 403.
    EXPECT_EQ(curlStatus({"--data-urlencode", "oldPath=/clip.mp4", "--data-urlencode", "newPath=/clip.txt", url + "/move"}), 403);
    EXPECT_EQ(curlStatus({"--data-urlencode", "path=/shows/clip.mp4", url + "/delete"}), 200);

    // Of the two files that were in the folder, clip.mp4 was just deleted and only the moved one
    // is left.
    const QJsonArray shows = listing("/shows");
    ASSERT_EQ(shows.size(), 1);
    EXPECT_EQ(shows[0].toObject()["path"].toString(), QString("/shows/renamed.mp4"));
    EXPECT_EQ(shows[0].toObject()["size"].toDouble(), 500000.0);

    // "-D -" writes the headers to the same output as the body, so one buffer holds both: the
    // headers are looked for inside it and the content at its end.
    const ToolResult download = curl({"-D", "-", "-G", "--data-urlencode", "path=/电视 1.mkv", url + "/download"});
    EXPECT_TRUE(download.out.contains("Content-Disposition: attachment; filename*=UTF-8''%E7%94%B5%E8%A7%86%201.mkv"))
        << download.out.left(600).toStdString();
    EXPECT_TRUE(download.out.endsWith(QByteArray(1000, 'c')));

    settle();
    // Three uploads into the root and one into /shows make four. The refused move to clip.txt is
    // not reported, so the move count stays at one.
    EXPECT_EQ(delegate.count("upload"), 4);
    EXPECT_EQ(delegate.count("mkdir"), 1);
    EXPECT_EQ(delegate.count("move"), 1);
    EXPECT_EQ(delegate.count("delete"), 1);
    EXPECT_EQ(delegate.count("download"), 1);
    EXPECT_TRUE(delegate.allOnMainThread);
}

TEST_F(UploadPageServerTest, RefusedUploadsLeaveNothing)
{
    SKIP_WITHOUT_TOOL("curl");
    const QString clip = scratchFile("clip.mp4", QByteArray(200000, 'c'));
    const QString text = scratchFile("notes.txt", "text");
    EXPECT_EQ(curlStatus({"-F", "file=@" + text, url + "/upload"}), 403);
    // Answered while curl is still sending: it must read the refusal, not a reset connection.
    const QString bigText = scratchFile("big.txt", QByteArray(20 * 1024 * 1024, 't'));
    EXPECT_EQ(curlStatus({"-F", "file=@" + bigText, url + "/upload"}), 403);
    // A form with a refused file stores none of its files, not even the good one before it.
    EXPECT_EQ(curlStatus({"-F", "a=@" + clip, "-F", "b=@" + text, url + "/upload"}), 403);
    // The extension is allowed, so it is the name that is refused: this prefix belongs to the
    // temporary files of uploads. The status is 400, unlike the 403 for a wrong extension.
    EXPECT_EQ(curlStatus({"-F", "file=@" + clip + ";filename=.livetv-upload-x.mp4", url + "/upload"}), 400);
    // curl sends --data as a URL-encoded form, which is not the multipart form an upload needs.
    EXPECT_EQ(curlStatus({"--data", "x=1", url + "/upload"}), 400);
    // The listing includes names that start with a dot, so this also shows that no temporary file
    // stayed behind.
    EXPECT_EQ(everythingUnder(folders.documents), QStringList());
    settle();
    EXPECT_EQ(delegate.count("upload"), 0);
}

TEST_F(UploadPageServerTest, ListingPutsFoldersBeforeFiles)
{
    SKIP_WITHOUT_TOOL("curl");
    for (const QString &file : {"/a.mp4", "/c.mp4", "/Z.mkv"})
        TestSupport::writeFile(docs(file), "x");
    for (const QString &folder : {"/b", "/d", "/Y"})
        QDir().mkpath(docs(folder));
    QStringList names;
    for (const QJsonValue &item : listing("/"))
        names.append(item.toObject()["name"].toString());
    // Within each group capitals come before small letters: "Y" before "b" and "Z.mkv" before
    // "a.mp4". An order that ignores case would give b, d, Y and a.mp4, c.mp4, Z.mkv.
    EXPECT_EQ(names, (QStringList {"Y", "b", "d", "Z.mkv", "a.mp4", "c.mp4"}));
}

TEST_F(UploadPageServerTest, TraversalAndInjectionProbesCreateNothingOutside)
{
    SKIP_WITHOUT_TOOL("curl");
    const QString clip = scratchFile("clip.mp4", "payload");
    // A real file inside the folder, so that the refused moves below fail because of their target
    // and not for want of a source.
    TestSupport::writeFile(docs("/in.mp4"), "inside");
    // A link inside the documents folder that leads out of it: a path through /away has no ".." in
    // it, so a check of the text alone would let it pass.
    QFile::link(folders.outside, docs("/away"));
    const QStringList fileNames = {"../../x.mp4", "../outside/x.mp4", "..\\\\..\\\\x.mp4", "/etc/x.mp4", "..", "a/../../x.mp4"};
    for (const QString &name : fileNames) {
        const int status = curlStatus({"-F", "file=@" + clip + ";filename=" + name, url + "/upload"});
        EXPECT_TRUE(status == 400 || status == 403) << name.toStdString() << " " << status;
    }
    const QStringList folderFields = {"/..", "../outside", "/away", "/%2e%2e", "/a\\..\\.."};
    for (const QString &folder : folderFields) {
        // 404 is accepted too, because some of these fields can be read as the plain name of a
        // folder that does not exist. What counts is that nothing is stored outside, which the end
        // of the test checks.
        const int status = curlStatus({"-F", "path=" + folder, "-F", "file=@" + clip, url + "/upload"});
        EXPECT_TRUE(status == 400 || status == 403 || status == 404) << folder.toStdString() << " " << status;
    }
    // Form fields are decoded once by the form reader: "%2e%2e" must arrive as "..".
    EXPECT_EQ(curlStatus({"--data", "path=%2e%2e%2foutside%2fnew", url + "/create"}), 403);
    // The decoded name has a zero byte in the middle. Code that treated it as a C string would
    // stop there and make a folder called "new".
    EXPECT_EQ(curlStatus({"--data", "path=new%00dir", url + "/create"}), 403);
    EXPECT_EQ(curlStatus({"--data-urlencode", "oldPath=/in.mp4", "--data-urlencode", "newPath=/../outside/in.mp4", url + "/move"}), 403);
    EXPECT_EQ(curlStatus({"--data-urlencode", "oldPath=/in.mp4", "--data-urlencode", "newPath=/away/in.mp4", url + "/move"}), 403);
    // The documents folder itself must not be deleted or moved, whether it is named by a slash or
    // by an empty path.
    EXPECT_EQ(curlStatus({"--data-urlencode", "path=/", url + "/delete"}), 403);
    EXPECT_EQ(curlStatus({"--data-urlencode", "path=", url + "/delete"}), 403);
    EXPECT_EQ(curlStatus({"--data-urlencode", "oldPath=/", "--data-urlencode", "newPath=/moved", url + "/move"}), 403);
    EXPECT_EQ(curlStatus({"--path-as-is", url + "/download?path=../local/clip.mp4"}), 403);
    EXPECT_EQ(curlStatus({"--path-as-is", url + "/download?path=%2e%2e/local/clip.mp4"}), 403);
    EXPECT_EQ(curlStatus({"--path-as-is", url + "/download?path=/away/x"}), 403);
    EXPECT_EQ(curlStatus({"--path-as-is", url + "/list?path=/.."}), 403);
    // Without --path-as-is curl would shorten the path to /local/clip.mp4 before sending it, and
    // the ".." would never reach the server.
    EXPECT_EQ(curlStatus({"--path-as-is", url + "/../local/clip.mp4"}), 404);
    // The link and the file are both still there, so none of the refused moves and deletes took
    // effect, and no new folder or file was made.
    EXPECT_EQ(everythingUnder(folders.documents), (QStringList {"away", "in.mp4"}));
    folders.expectNothingOutside();
}

TEST_F(UploadPageServerTest, DroppedFormUploadLeavesNothing)
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", server->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: 5000000\r\n\r\n"
                 "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"half.mp4\"\r\n"
                 "Content-Type: video/mp4\r\n\r\n");
    // Only 300000 of the announced 5000000 bytes are sent, so the server is still waiting for the
    // rest when the connection drops.
    socket.write(QByteArray(300000, 'h'));
    socket.waitForBytesWritten(5000);
    // Waits for the temporary file, so that the abort hits an upload that has begun. Without it
    // the folder could be empty simply because nothing had been written yet.
    TestSupport::waitUntil([&] { return !everythingUnder(folders.documents).isEmpty(); }, 2000);
    socket.abort();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return everythingUnder(folders.documents).isEmpty(); }));
    settle();
    EXPECT_EQ(delegate.count("upload"), 0);
}

// A multipart POST as a client would frame it, ending with `ending` where the closing boundary
// belongs.
QByteArray multipartRequest(const QByteArray &target, const QByteArray &parts, const QByteArray &ending)
{
    // Content-Length counts the bytes really sent, also for a form that is cut short. Such a
    // request is complete as HTTP and only its multipart content is unfinished, so the server has
    // to notice the missing boundary itself instead of waiting for more bytes.
    const QByteArray body = parts + ending;
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Ends with the line break that belongs to the next delimiter, so another part can follow
// directly. Before an ending that starts with its own line break, those two bytes have to be
// chopped off.
QByteArray fieldPart(const QByteArray &name, const QByteArray &value)
{
    return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// Unlike fieldPart it adds no line break after the content. The caller puts "\r\n" before a next
// part, and leaving it out makes a file that breaks off in the middle.
QByteArray filePart(const QByteArray &fileName, const QByteArray &content)
{
    return "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName
        + "\"\r\nContent-Type: video/mp4\r\n\r\n" + content;
}

// A refused name is answered as soon as its part's headers arrive: the client learns it while
// the file is still on its way, and the server stops reading. Only the first bytes of the
// announced 50 MB are ever sent.
TEST_F(UploadPageServerTest, RefusedNameIsAnsweredBeforeTheBody)
{
    struct Case
    {
        QByteArray fileName;
        // The start of the expected answer, so "HTTP/1.1 4" accepts any status from 400 to 499.
        // Empty means that no answer may come yet.
        QByteArray status;
    };
    const Case cases[] = {
        {"notes.txt", "HTTP/1.1 403"},
        {".hidden.mp4", "HTTP/1.1 4"},
        {"clip.mp4", ""}, // accepted: the server keeps waiting for the body
    };
    for (const Case &test : cases) {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", server->port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: 50000000\r\n\r\n"
                     + fieldPart("path", "/") + filePart(test.fileName, QByteArray(100000, 'v')));
        socket.waitForBytesWritten(5000);
        if (test.status.isEmpty()) {
            // The accepted name's temporary file shows the part was read; no answer is due yet.
            EXPECT_TRUE(TestSupport::waitUntil([&] { return !everythingUnder(folders.documents).isEmpty(); }));
            EXPECT_EQ(socket.bytesAvailable(), 0);
            socket.abort();
            EXPECT_TRUE(TestSupport::waitUntil([&] { return everythingUnder(folders.documents).isEmpty(); }));
            continue;
        }
        QByteArray answer;
        // Stops at the blank line after the headers. A timeout or a closed connection ends the
        // loop as well, and the check below then fails with what had arrived.
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(30000))
            answer += socket.readAll();
        EXPECT_TRUE(answer.startsWith(test.status)) << test.fileName.toStdString() << "\n" << answer.toStdString();
        EXPECT_EQ(everythingUnder(folders.documents), QStringList()) << test.fileName.toStdString();
    }
    settle();
    EXPECT_EQ(delegate.count("upload"), 0);
}

TEST_F(UploadPageServerTest, FormsCutShortOrNamingAnUnreadableFolderChangeNothing)
{
    // A delete that stops before its closing boundary must not act on the part of the name that
    // arrived: every shorter name exists here.
    const QByteArray name = "/p/abcdefghij";
    QStringList before;
    // Lengths 4 to 13 make ten folders side by side, from /p/a to /p/abcdefghij. The full name
    // exists too, since the cut delete below breaks off right after it.
    for (int length = 4; length <= name.size(); ++length) {
        QDir().mkpath(docs(QString::fromLatin1(name.left(length))));
        before.append(QString::fromLatin1(name.mid(1, length - 1)));
    }
    before.prepend("p");
    before.removeDuplicates();
    // The expected list has to be in the same sorted order as the listing it is compared with.
    before.sort();
    const QByteArray content(100000, 'v');
    struct Case
    {
        const char *what;
        QByteArray request;
    };
    // The second case stops inside the closing boundary, after "--Xy" of "--XyZ--", and must not
    // pass for a finished form. In the last one the form is whole but its folder name holds the
    // byte 0xff, which never occurs in UTF-8.
    const Case cases[] = {
        {"upload cut short", multipartRequest("/upload", filePart("cut.mp4", content), "")},
        {"upload cut in its boundary", multipartRequest("/upload", filePart("cut.mp4", content), "\r\n--Xy")},
        {"delete cut short", multipartRequest("/delete", "--XyZ\r\nContent-Disposition: form-data; name=\"path\"\r\n\r\n" + name, "")},
        {"folder not UTF-8", multipartRequest("/upload", fieldPart("path", "/p\xff") + filePart("bad.mp4", content), "\r\n--XyZ--\r\n")},
    };
    for (const Case &test : cases) {
        const QByteArray answer = rawExchange(server->port(), test.request);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << test.what << "\n" << answer.toStdString();
    }
    EXPECT_EQ(everythingUnder(folders.documents), before);

    // Whole forms still arrive whole, with or without a line after the closing boundary.
    for (const QByteArray &ending : {QByteArray("\r\n--XyZ--\r\n"), QByteArray("\r\n--XyZ--")}) {
        const QByteArray answer = rawExchange(server->port(), multipartRequest("/upload", fieldPart("path", "/p") + filePart("whole.mp4", content), ending));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    }
    // Both forms carried the same file name, so the second was stored under a free one.
    for (const QString &stored : {"/p/whole.mp4", "/p/whole (2).mp4"})
        EXPECT_EQ(TestSupport::readFile(docs(stored)), content) << stored.toStdString();
    settle();
    // Just the two whole forms are reported; the refused uploads and the refused delete never
    // reach the delegate.
    EXPECT_EQ(delegate.count("upload"), 2);
    EXPECT_EQ(delegate.count("delete"), 0);
}

// Each file part of a form is a file of its own, also one with the name of the part before it
// whose first part is empty; a part whose bytes come after a pause is still one file. The folder
// comes before the files: a form that names it after a file began (when that file was already on
// its way elsewhere) is refused and stores nothing.
// A form is acted on whole or not at all: one refused after some of its files arrived (a field
// after them, a bad name, a body cut short, more files than a form holds) stores none of them.
TEST_F(UploadPageServerTest, AFormRefusedAfterItsFirstFilesStoresNone)
{
    QDir().mkpath(docs("/p"));
    const QByteArray end = "\r\n--XyZ--\r\n";
    // Ends with a line break so that a further part can be added directly; where the closing
    // boundary follows instead, chopped(2) takes it off again.
    const QByteArray two = fieldPart("path", "/p") + filePart("one.mp4", "one") + "\r\n" + filePart("two.mp4", "two") + "\r\n";
    // The loop runs from 0 to 32 inclusive, which makes 33 file parts.
    QByteArray many = fieldPart("path", "/p");
    for (int file = 0; file <= 32; ++file)
        many += filePart("many" + QByteArray::number(file) + ".mp4", "x") + "\r\n";
    const struct
    {
        const char *what;
        QByteArray request;
        QByteArray status;
    } refused[] = {
        {"a field after two files", multipartRequest("/upload", two + fieldPart("late", "x").chopped(2), end), "400"},
        {"a bad name after two files", multipartRequest("/upload", two + filePart("notes.txt", "three"), end), "403"},
        {"cut after two files", multipartRequest("/upload", two + filePart("three.mp4", "thr"), ""), "400"},
        {"more files than a form holds", multipartRequest("/upload", many.chopped(2), end), "413"},
    };
    for (const auto &test : refused) {
        const QByteArray answer = rawExchange(server->port(), test.request);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + test.status)) << test.what << "\n" << answer.toStdString();
        // The refusal must also say that nothing was stored, although two files or more had
        // arrived in full before it.
        EXPECT_TRUE(answer.contains("\"files\":[]")) << test.what << "\n" << answer.toStdString();
        EXPECT_EQ(everythingUnder(folders.documents), QStringList {"p"}) << test.what;
    }
    // Every file of a whole form is stored, in its order.
    const QByteArray answer = rawExchange(server->port(), multipartRequest("/upload", two.chopped(2), end));
    EXPECT_TRUE(answer.contains(R"({"files":["one.mp4","two.mp4"]})")) << answer.toStdString();
    EXPECT_EQ(TestSupport::readFile(docs("/p/two.mp4")), QByteArray("two"));
    settle();
    EXPECT_EQ(delegate.count("upload"), 2);
}

TEST_F(UploadPageServerTest, EachFilePartIsAFileOfItsOwnStoredInTheFolderNamedBeforeIt)
{
    QDir().mkpath(docs("/p"));
    const QByteArray end = "\r\n--XyZ--\r\n";
    // Two neighbouring parts with one name, the first without content. A reader that recognised a
    // new file by a changed name, or by bytes already written, would merge them into one.
    QByteArray answer = rawExchange(server->port(), multipartRequest("/upload", fieldPart("path", "/p") + filePart("same.mp4", "")
                                                                         + "\r\n" + filePart("same.mp4", "second"), end));
    EXPECT_TRUE(answer.contains("{\"files\":[\"same.mp4\",\"same (2).mp4\"]}")) << answer.toStdString();
    // An empty part is still stored, as a file of zero bytes.
    EXPECT_EQ(TestSupport::readFile(docs("/p/same.mp4")), QByteArray());
    EXPECT_EQ(TestSupport::readFile(docs("/p/same (2).mp4")), QByteArray("second"));

    const struct
    {
        const char *what;
        QByteArray parts;
    } late[] = {
        {"the folder after the file", filePart("late.mp4", "late") + "\r\n" + fieldPart("path", "/p")},
        {"another folder between two files",
         fieldPart("path", "/p") + filePart("one.mp4", "one") + "\r\n" + fieldPart("path", "/") + filePart("two.mp4", "two")},
    };
    for (const auto &test : late) {
        answer = rawExchange(server->port(), multipartRequest("/upload", test.parts, end));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << test.what << "\n" << answer.toStdString();
    }
    // The refused forms left neither late.mp4 nor one.mp4 or two.mp4. "same (2).mp4" sorts first
    // because a space comes before a dot.
    EXPECT_EQ(everythingUnder(folders.documents), (QStringList {"p", "p/same (2).mp4", "p/same.mp4"}));

    // Forms that arrive in two pieces, the second after a pause: a part's head without its bytes,
    // and a delimiter cut in two.
    const QByteArray pausedForm = multipartRequest("/upload", fieldPart("path", "/p") + filePart("paused.mp4", "whole"), end);
    const QByteArray cutForm = multipartRequest("/upload", fieldPart("path", "/p") + filePart("cut.mp4", "")
                                                    + "\r\n" + filePart("cut.mp4", "second"), end);
    const struct
    {
        QByteArray request;
        // The first form stops right after its part's blank line, before any content. The second
        // stops between the "\r" and the "\n" ahead of the last delimiter, where the server cannot
        // yet tell whether the "\r" is content or the start of a boundary.
        qsizetype pauseAt;
        QByteArray files;
    } paused[] = {
        {pausedForm, pausedForm.indexOf("whole"), R"({"files":["paused.mp4"]})"},
        {cutForm, cutForm.lastIndexOf("--XyZ\r\nContent-Disposition") - 1, R"({"files":["cut.mp4","cut (2).mp4"]})"},
    };
    for (const auto &test : paused) {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", server->port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(test.request.left(test.pauseAt));
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        // The pause lets the server handle the first piece by itself. Sent back to back, both
        // pieces could arrive in a single read and the case would not be tested.
        settle();
        socket.write(test.request.mid(test.pauseAt));
        QByteArray reply;
        // The closing brace ends the JSON answer, so the loop does not have to wait for the
        // connection to close.
        while (!reply.contains("}") && socket.waitForReadyRead(10000))
            reply += socket.readAll();
        EXPECT_TRUE(reply.contains(test.files)) << reply.toStdString();
    }
    EXPECT_EQ(TestSupport::readFile(docs("/p/paused.mp4")), QByteArray("whole"));
    EXPECT_EQ(TestSupport::readFile(docs("/p/cut (2).mp4")), QByteArray("second"));
    settle();
    // Two files named same.mp4, one paused.mp4 and two named cut.mp4 make five; the two refused
    // forms add nothing.
    EXPECT_EQ(delegate.count("upload"), 5);
}

} // namespace
