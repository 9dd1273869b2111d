#include "ServerTestSupport.h"
#include "Descriptor.h"
#include "WebDAVShare.h"

#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ServerTest;

namespace {

// The process may open no more than `limit` files while this lives (its soft limit).
class OpenFileLimit
{
public:
    explicit OpenFileLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_before);
        rlimit lowered = m_before;
        lowered.rlim_cur = std::min(limit, m_before.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_before); }

private:
    rlimit m_before {};
};

// `levels` folders named "d", one in the other, below `top`, with "bottom.mp4" in the deepest;
// answers the share's path of the deepest.
QByteArray makeChain(const QString &documents, const QByteArray &top, int levels)
{
    int folder = ::open(documents.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray path;
    for (int level = 0; level < levels; ++level) {
        const QByteArray name = level == 0 ? top : QByteArray("d");
        ::mkdirat(folder, name.constData(), 0777);
        const int below = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = below;
        path += '/' + name;
    }
    const int file = ::openat(folder, "bottom.mp4", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    EXPECT_EQ(::write(file, "deep", 4), 4);
    ::close(file);
    ::close(folder);
    return path;
}

// The bytes of `name` at the share's `path`, read one folder at a time (the path is longer than
// the system reads at once).
QByteArray readAlong(const QString &documents, const QByteArray &path, const char *name)
{
    int folder = ::open(documents.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray &component : path.split('/')) {
        if (component.isEmpty() || folder < 0)
            continue;
        const int below = ::openat(folder, component.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = below;
    }
    const int file = folder < 0 ? -1 : ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    char bytes[64] = {};
    const ssize_t read = file < 0 ? -1 : ::read(file, bytes, sizeof bytes);
    ::close(file);
    ::close(folder);
    return read < 0 ? QByteArray() : QByteArray(bytes, int(read));
}

} // namespace

// A tree deeper than the process may open files is copied and deleted through the share whole:
// a walk holds a few descriptors whatever its depth, and the copy keeps the properties of every
// item.
TEST(DeepTree, ATreeOf1100LevelsIsCopiedAndDeletedAtALimitOf1024OpenFiles)
{
    Folders folders;
    constexpr int levels = 1100;
    const QByteArray deepest = makeChain(folders.documents, "tree", levels);
    const QByteArray copied = "/copy" + deepest.mid(int(qstrlen("/tree")));
    WebDAVShare share(folders.documents);
    ASSERT_TRUE(share.start(loopbackOptions()));
    const QByteArray destination = "Destination: http://127.0.0.1:" + QByteArray::number(share.port()) + "/copy";
    const QByteArray property = "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\"><D:set><D:prop>"
                                "<Z:mark>deep</Z:mark></D:prop></D:set></D:propertyupdate>";
    EXPECT_EQ(requestStatus(share.port(), "PROPPATCH", deepest + "/bottom.mp4", {"Content-Type: application/xml"}, property), 207);

    const OpenFileLimit limit(1024);
    EXPECT_EQ(requestStatus(share.port(), "COPY", "/tree", {destination, "Depth: infinity"}), 201);
    EXPECT_EQ(readAlong(folders.documents, copied, "bottom.mp4"), "deep");
    const QByteArray answer = rawExchange(share.port(), "PROPFIND " + copied + "/bottom.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                        "Depth: 0\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(answer.contains("deep</")) << answer.left(2000).toStdString();

    EXPECT_EQ(requestStatus(share.port(), "DELETE", "/copy"), 204);
    EXPECT_EQ(requestStatus(share.port(), "DELETE", "/tree"), 204);
    EXPECT_TRUE(everythingUnder(folders.documents).isEmpty()) << everythingUnder(folders.documents).mid(0, 3).join(", ").toStdString();
}

// When the process has no descriptor to spare, requests answer that the server is busy (503, with
// a time to come back), whatever step met the shortage, never that the item is missing; once
// descriptors are free again they are served as before.
TEST(DescriptorShortage, RequestsThatCannotOpenAnItemAnswer503AndTheServerGoesOn)
{
    Folders folders;
    TestSupport::writeFile(folders.documents + "/a.mp4", "abc");
    QDir().mkpath(folders.documents + "/shows");
    WebDAVShare share(folders.documents);
    ASSERT_TRUE(share.start(loopbackOptions()));
    const QByteArray port = QByteArray::number(share.port());
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QList<QByteArray> headers;
        QByteArray body;
        int served;
    };
    const QList<Request> requests = {
        {"GET", "/a.mp4", {}, {}, 200},
        {"PUT", "/shows/b.mp4", {}, "b", 201},
        {"PROPFIND", "/a.mp4", {"Depth: 0"}, {}, 207},
        {"MKCOL", "/new", {}, {}, 201},
        {"COPY", "/shows", {"Destination: http://127.0.0.1:" + port + "/copy"}, {}, 201},
        {"DELETE", "/copy", {}, {}, 204},
    };
    // Room for the client's socket and the server's side of it, and nothing else: the limit bounds
    // the numbers of new descriptors, so the gaps below the highest are filled first.
    int highest = 0;
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        highest = std::max(highest, name.toInt());
    std::vector<Descriptor> gaps;
    while (gaps.empty() || gaps.back().get() < highest)
        gaps.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    {
        const OpenFileLimit limit(rlim_t(gaps.back().get() + 1 + 2));
        for (const Request &request : requests) {
            QByteArray head = request.method + ' ' + request.target + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n";
            for (const QByteArray &header : request.headers)
                head += header + "\r\n";
            const QByteArray answer = rawExchange(share.port(), head + "Content-Length: " + QByteArray::number(request.body.size())
                                                                    + "\r\n\r\n" + request.body);
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 503") && answer.contains("Retry-After:")) << request.method.toStdString() << ": "
                                                                                              << answer.left(300).toStdString();
        }
    }
    for (const Request &request : requests)
        EXPECT_EQ(requestStatus(share.port(), request.method, request.target, request.headers, request.body), request.served)
            << request.method.toStdString();
}
