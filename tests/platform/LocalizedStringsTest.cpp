#include "Bundle.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
QMap<QString, QString> table(const QString &language)
{
    const QString path = Bundle::resourcePath() + "/" + language + ".lproj/Localizable.strings";
    return parseStringsFile(QString::fromUtf8(TestSupport::readFile(path)));
}
} // namespace

// A key missing from one language shows the bare key to its readers; a format whose "%@" count
// differs between languages drops or misplaces what the screen fills in.
TEST(LocalizedStrings, BothLanguagesHoldEveryKeyWithTheSamePlaceholders)
{
    const QMap<QString, QString> english = table("en");
    const QMap<QString, QString> chinese = table("zh-Hans");
    ASSERT_GT(english.size(), 60);
    const QRegularExpression printfDirective(QStringLiteral("%(?!@)[0-9.]*[a-zA-Z]"));
    const QStringList englishKeys = english.keys();
    const QStringList chineseKeys = chinese.keys();
    EXPECT_EQ(englishKeys, chineseKeys);
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        const QString other = chinese.value(it.key());
        EXPECT_FALSE(it.value().trimmed().isEmpty()) << qPrintable(it.key());
        EXPECT_FALSE(other.trimmed().isEmpty()) << qPrintable(it.key());
        EXPECT_EQ(it.value().count("%@"), other.count("%@")) << qPrintable(it.key());
        // only "%@" is filled (literally); a printf directive would stay on screen as written
        EXPECT_FALSE(it.value().contains(printfDirective)) << qPrintable(it.key());
        EXPECT_FALSE(other.contains(printfDirective)) << qPrintable(it.key());
    }
}
