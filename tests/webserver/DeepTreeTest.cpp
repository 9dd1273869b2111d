#include "ServerTestSupport.h"
#include "WebDAVShare.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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
