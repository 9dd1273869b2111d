#include "ServerTestSupport.h"
#include "WebDAVShare.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

struct LitmusCase
{
    const char *suite;
    bool restricted; // the share admits only the service's kind of names
    // The tests that cannot pass on a restricted share because litmus names the files they need
    // with extensions the share refuses (403): the members "foo.0" ... "foo.9" of its collection
    // copies and moves, whose leftovers then fail copy_shallow's MKCOL, and "lockme.txt" in its
    // locked collection.
    QStringList refusedByExtension;
};

// Names the case in test listings (and so in CTest's names) instead of dumping its bytes.
void PrintTo(const LitmusCase &litmusCase, std::ostream *out)
{
    *out << litmusCase.suite << (litmusCase.restricted ? " on a restricted share" : " on an open share");
}

std::string caseName(const testing::TestParamInfo<LitmusCase> &info)
{
    return std::string(info.param.suite) + (info.param.restricted ? "OnRestrictedShare" : "OnOpenShare");
}

struct LitmusSummary
{
    int passed = -1;
    int failed = -1;
    QStringList failedTests;
};

// " 7. copy_coll............. FAIL (...)" lines and the closing
// "<- summary for `props': of 30 tests run: 30 passed, 0 failed. 100.0%"
LitmusSummary summaryOf(const QByteArray &output, const char *suite)
{
    const QString text = QString::fromUtf8(output);
    const QRegularExpression line(QStringLiteral("summary for `%1': of \\d+ tests run: (\\d+) passed, (\\d+) failed")
                                      .arg(QLatin1String(suite)));
    const QRegularExpressionMatch match = line.match(text);
    LitmusSummary summary;
    if (match.hasMatch()) {
        summary.passed = match.captured(1).toInt();
        summary.failed = match.captured(2).toInt();
    }
    const QRegularExpression failure(QStringLiteral("\\d+\\. (\\w+)\\.*\\s*FAIL"));
    for (auto it = failure.globalMatch(text); it.hasNext();)
        summary.failedTests.append(it.next().captured(1));
    summary.failedTests.removeDuplicates();
    return summary;
}

class LitmusTest : public testing::TestWithParam<LitmusCase>
{
};

// Every suite passes whole on an open share. On a share restricted as the service configures it
// (video extensions and names without one) litmus's files "res", "res-€", "coll", ... are
// admitted, and only the tests named in the table fail, for the reason given there.
TEST_P(LitmusTest, SuitePasses)
{
    SKIP_WITHOUT_TOOL("litmus");
    Folders folders;
    WebDAVShare share(folders.documents);
    if (GetParam().restricted)
        share.setAllowedFileExtensions({"mp4", "mkv", ""});
    ASSERT_TRUE(share.start(loopbackOptions()));

    QProcess litmus;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TESTS", GetParam().suite);
    litmus.setProcessEnvironment(environment);
    litmus.setWorkingDirectory(folders.scratch); // litmus writes its debug log here
    litmus.start("litmus", {baseUrl(share) + "/"});
    ASSERT_TRUE(litmus.waitForFinished(280000));
    const QByteArray output = litmus.readAllStandardOutput() + litmus.readAllStandardError();

    const LitmusSummary summary = summaryOf(output, GetParam().suite);
    EXPECT_GT(summary.passed, 0) << output.toStdString();
    EXPECT_EQ(summary.failed, GetParam().refusedByExtension.size()) << output.toStdString();
    EXPECT_EQ(summary.failedTests, GetParam().refusedByExtension) << output.toStdString();
    if (!GetParam().restricted) {
        EXPECT_FALSE(output.contains("WARNING")) << output.toStdString();
        EXPECT_EQ(litmus.exitCode(), 0);
    }
    folders.expectNothingOutside();
}

const LitmusCase litmusCases[] = {
    {"basic", false, {}},
    {"copymove", false, {}},
    {"props", false, {}},
    {"locks", false, {}},
    {"http", false, {}},
    {"basic", true, {}},
    {"copymove", true, {"copy_coll", "copy_shallow", "move_coll"}},
    {"props", true, {}},
    {"locks", true, {"lock_collection", "owner_modify"}},
    {"http", true, {}},
};

INSTANTIATE_TEST_SUITE_P(Suites, LitmusTest, testing::ValuesIn(litmusCases), caseName);

} // namespace
