#include "DocumentPath.h"
#include "FileOperations.h"
#include "SortedNames.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Probe
{
    const char *path;
    const char *relative; // nullptr: refused
};

class DocumentPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::freshDirectory("paths");
        documents = root + "/docs";
        QDir().mkpath(documents + "/inner");
        QDir().mkpath(root + "/outside");
        QFile::link(root + "/outside", documents + "/away");
        QFile::link(documents + "/inner", documents + "/near");
        QFile::link(root + "/outside/none.mp4", documents + "/gone.mp4"); // out, to nothing yet
        QFile::link("../../outside", documents + "/inner/up");
        QFile::link("inner/later.mp4", documents + "/later.mp4");       // in, to nothing yet
        QFile::link("loop", documents + "/loop");
        // Out of the root and back into it, by a relative and by an absolute path.
        QFile::link("../outside/../docs/inner", documents + "/round");
        QFile::link(root + "/outside/../docs/inner", documents + "/roundAbsolute");
    }
    QString root;
    QString documents;
};

TEST_F(DocumentPathTest, KeepsEveryPathInsideTheRoot)
{
    const DocumentPath paths(documents);
    const Probe probes[] = {
        {"/", "/"},
        {"", "/"},
        {"/a.mp4", "/a.mp4"},
        {"a.mp4", "/a.mp4"}, // read relative to the root, never as a file-system path
        {"//inner///./b.mp4", "/inner/b.mp4"},
        {"/etc/passwd", "/etc/passwd"},
        {"/near/x.mp4", "/near/x.mp4"},   // a link that stays inside
        {"/../x.mp4", nullptr},
        {"/inner/../../x.mp4", nullptr},
        {"/inner/..", nullptr},
        {"/a\\..\\x.mp4", nullptr},
        {"/away/x.mp4", nullptr},          // a link that leaves
        {"/away", nullptr},
        {"/away/deeper/x.mp4", nullptr},
        {"/.hidden.mp4", nullptr},         // stored, it would never be listed again
        {"/inner/.cache/x.mp4", nullptr},
        {"/./inner/./x.mp4", "/inner/x.mp4"},
        {"/gone.mp4", nullptr},            // a file written there would land outside
        {"/inner/up/x.mp4", nullptr},
        {"/near/up", nullptr},
        {"/later.mp4", "/later.mp4"},
        {"/loop", nullptr},
        {"/round", nullptr},              // open() would not come back either
        {"/round/x.mp4", nullptr},
        {"/roundAbsolute/x.mp4", nullptr},
    };
    for (const Probe &probe : probes) {
        const auto place = paths.resolve(QString::fromUtf8(probe.path));
        if (!probe.relative) {
            EXPECT_FALSE(place.has_value()) << probe.path;
            continue;
        }
        ASSERT_TRUE(place.has_value()) << probe.path;
        EXPECT_EQ(place->relative, QString::fromUtf8(probe.relative)) << probe.path;
        EXPECT_TRUE(place->absolute.startsWith(paths.root())) << probe.path;
    }
    EXPECT_FALSE(paths.resolve(QStringLiteral("/a") + QChar(0) + QStringLiteral(".mp4")).has_value());
}

// A folder whose names are sorted in runs (spilled to a temporary file and merged when there are
// several) gives the same items as one pass sorted whole: folders first, then files, each in name
// order; hidden names and links that lead out left out, links inside described by what they name.
// Whatever the run's size.
TEST_F(DocumentPathTest, SortedListingInBatchesMatchesOnePassSorted)
{
    for (const char *file : {"/b.mp4", "/A.mp4", "/.hidden.mp4", "/é.mp4", "/z.mp4", "/inner/x.mp4"})
        TestSupport::writeFile(documents + file, "x");
    for (const char *folder : {"/c", "/Z", "/a"})
        QDir().mkpath(documents + folder);
    const DocumentPath share(documents);
    QList<std::pair<bool, QByteArray>> expected;
    FileOperations::FolderEntries onePass(share, "/");
    while (const std::optional<FileOperations::Entry> entry = onePass.next())
        expected.append({!entry->isDirectory, entry->name.toUtf8()});
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected.front(), std::make_pair(false, QByteArray("Z")));

    for (const int batch : {1, 2, 3, 1000}) {
        FileOperations::SortedFolderEntries sorted(share, "/", batch);
        QList<std::pair<bool, QByteArray>> listed;
        while (const std::optional<FileOperations::Entry> entry = sorted.next())
            listed.append({!entry->isDirectory, entry->name.toUtf8()});
        EXPECT_EQ(listed, expected) << "batches of " << batch;
    }
}

// Many names in many runs come out complete and in order, each once, with what was said of them.
TEST(SortedNamesTest, ManyNamesInManyRunsComeOutCompleteAndInOrder)
{
    QList<std::tuple<bool, QByteArray, bool>> expected;
    for (int i = 0; i < 20000; ++i) {
        // Names of every length up to the longest, in no order, some sharing long beginnings.
        const QByteArray name = QByteArray::number((i * 7919) % 20000) + QByteArray(i % 240, char('a' + i % 26)) + "\xc3\xa9";
        expected.append({i % 5 != 0, name, i % 11 == 0});
    }
    for (const qsizetype runBytes : {qsizetype(4096), SortedNames::defaultRunBytes}) {
        SortedNames names(runBytes);
        for (const auto &[isFile, name, isLink] : std::as_const(expected))
            names.add(name, !isFile, isLink);
        names.sort();
        QList<std::tuple<bool, QByteArray, bool>> listed;
        while (const std::optional<SortedNames::Name> name = names.next())
            listed.append({!name->isFolder, name->name, name->isLink});
        QList<std::tuple<bool, QByteArray, bool>> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(listed, sorted) << "runs of " << runBytes << " bytes";
    }
}

TEST_F(DocumentPathTest, AdmitsNoListedLinkThatLeadsOut)
{
    const DocumentPath paths(documents);
    for (const char *item : {"/inner", "/near", "/later.mp4", "/missing.mp4"})
        EXPECT_TRUE(paths.admits(item)) << item;
    for (const char *item : {"/away", "/gone.mp4", "/inner/up", "/loop"})
        EXPECT_FALSE(paths.admits(item)) << item;
}

// What open() reaches, whether the kernel resolves beneath the root or the walk one component at
// a time does (as on kernels without openat2()).
class DocumentPathOpening : public DocumentPathTest, public ::testing::WithParamInterface<bool>
{
protected:
    void TearDown() override { DocumentPath::setKernelResolution(true); }
};

TEST_P(DocumentPathOpening, FollowsLinksInsideOnlyAndKeepsTheKindAskedFor)
{
    DocumentPath::setKernelResolution(GetParam());
    TestSupport::writeFile(documents + "/inner/film.mp4", "inside");
    TestSupport::writeFile(root + "/outside/film.mp4", "outside");
    const DocumentPath paths(documents);
    struct Case
    {
        const char *path;
        int flags;
        int error; // 0: opens
    };
    const Case cases[] = {
        {"/inner/film.mp4", O_RDONLY, 0},
        {"/near/film.mp4", O_RDONLY, 0},         // an absolute link inside
        {"/inner/../inner/film.mp4", O_RDONLY, 0},
        {"/", O_PATH | O_DIRECTORY, 0},
        {"/near", O_PATH | O_DIRECTORY, 0},
        {"/inner/film.mp4", O_PATH | O_DIRECTORY, ENOTDIR},
        {"/inner/film.mp4", O_RDONLY | O_DIRECTORY, ENOTDIR},
        {"/away/film.mp4", O_RDONLY, EXDEV},     // an absolute link out
        {"/inner/up/film.mp4", O_PATH, EXDEV},   // a relative link out
        {"/..", O_PATH, EXDEV},
        {"/later.mp4", O_RDONLY, ENOENT},
        {"/loop", O_RDONLY, ELOOP},
    };
    for (const Case &c : cases) {
        errno = 0;
        const Descriptor opened = paths.open(QString::fromUtf8(c.path), c.flags);
        EXPECT_EQ(opened.isValid() ? 0 : errno, c.error) << c.path;
    }
    char bytes[16] = {};
    const Descriptor film = paths.open("/near/film.mp4", O_RDONLY);
    EXPECT_EQ(::read(film.get(), bytes, sizeof bytes), 6);
    EXPECT_STREQ(bytes, "inside");
}

INSTANTIATE_TEST_SUITE_P(Resolution, DocumentPathOpening, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Kernel" : "StepByStep"; });

TEST(DocumentPathDecoding, DecodesOnceAndRefusesNul)
{
    // Encoded dots become dots once (and are then refused as ".."); a double encoding stays text.
    EXPECT_EQ(DocumentPath::percentDecode("/%2e%2e/x"), QByteArray("/../x"));
    EXPECT_EQ(DocumentPath::percentDecode("/%252e%252e/x"), QByteArray("/%2e%2e/x"));
    EXPECT_EQ(DocumentPath::percentDecode("/a%zz%4"), QByteArray("/a%zz%4"));
    EXPECT_EQ(DocumentPath::utf8(DocumentPath::percentDecode("/%E2%82%AC")), std::optional<QString>(QStringLiteral("/€")));
    EXPECT_FALSE(DocumentPath::utf8(DocumentPath::percentDecode("/a%00.mp4")).has_value());
    EXPECT_FALSE(DocumentPath::utf8(QByteArray("/\xff\xfe")).has_value());
    EXPECT_EQ(DocumentPath::percentEncodePath(QStringLiteral("/a b/#1%.mp4")), QByteArray("/a%20b/%231%25.mp4"));
}

TEST(DocumentPathDecoding, PlainFileNames)
{
    for (const char *good : {"a.mp4", "电视.mkv", "a..b.mp4", "a."})
        EXPECT_TRUE(DocumentPath::isPlainFileName(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", ".", "..", "../x.mp4", "a/b.mp4", "..\\x.mp4", "C:\\x.mp4", ".hidden", ".mp4"})
        EXPECT_FALSE(DocumentPath::isPlainFileName(QString::fromUtf8(bad))) << bad;
}

} // namespace
