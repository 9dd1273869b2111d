// The application object adopts the user's locale at start-up, so under e.g. a German locale
// the C library reads and writes "0,5". Our number texts and property lists always use a dot.
#include "PropertyList.h"
#include "TextRules.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

// A minimal locale whose decimal separator is a comma, compiled once per build.
bool switchToCommaDecimals()
{
    const QString root = QStringLiteral(LIVETV_TEST_BUILD_DIR) + "/comma-locale";
    const QString compiled = root + "/comma.UTF-8";
    if (!QFile::exists(compiled + "/LC_NUMERIC")) {
        QDir().mkpath(root);
        TestSupport::writeFile(root + "/comma", "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                                "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                                "grouping 3;3\nEND LC_NUMERIC\n");
        // Parallel test processes each compile their own copy; the first rename wins.
        const QString own = compiled + "." + QString::number(QCoreApplication::applicationPid());
        QProcess::execute("localedef", {"-c", "-i", root + "/comma", "-f", "UTF-8", own});
        if (!QDir().rename(own, compiled))
            QDir(own).removeRecursively();
    }
    setenv("LOCPATH", qPrintable(root), 1);
    return std::setlocale(LC_NUMERIC, "comma.UTF-8") != nullptr;
}

class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!switchToCommaDecimals())
            GTEST_SKIP() << "cannot build a comma-decimal locale here";
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

} // namespace

TEST_F(CommaLocale, NumberTextsKeepTheirDot)
{
    EXPECT_DOUBLE_EQ(Text::floatValue("0.5"), 0.5);
    EXPECT_DOUBLE_EQ(Text::floatValue("-2.25e1x"), -22.5);
    EXPECT_EQ(Text::formatFloat(0.1), "0.100000");
    EXPECT_DOUBLE_EQ(Text::floatValue(Text::formatFloat(3.75)), 3.75);
}

TEST_F(CommaLocale, PropertyListRealsRoundTrip)
{
    const QString path = TestSupport::freshDirectory("comma-plist") + "/values.plist";
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"volume", 0.75}, {"list", QVariantList{1.5}}}));
    const auto read = PropertyList::readMap(path);
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(read->value("volume").toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(read->value("list").toList().value(0).toDouble(), 1.5);
}
