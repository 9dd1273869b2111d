#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <optional>

// The general text additions of the application's extension family. Pure functions, safe from
// any thread. Whitespace below means Unicode white space and line ends.
struct TextRange
{
    static constexpr qsizetype notFound = -1;
    qsizetype location = notFound;
    qsizetype length = 0;
    bool found() const { return location != notFound; }
    bool operator==(const TextRange &other) const = default;
};

namespace StringExtensions {

bool hasCaseInsensitivePrefix(const QString &text, const QString &prefix);
// Percent-escapes as UTF-8, escaping ":@/?&=+" as well.
QString urlEscapedString(const QString &text);
// Replaces every percent escape, read as UTF-8.
QString unescapeURLString(const QString &text);

// Sentences end at a newline or at a run of ".?!" followed by whitespace, except after
// abbreviations ("vs.", "St.", short dotted words before a lower-case letter) and when no
// whitespace lies between the sentence's start and the run.
QString extractFirstSentence(const QString &text);
QStringList extractAllSentences(const QString &text);
QList<qsizetype> extractSentenceIndices(const QString &text);

// Words are runs between separators: whitespace and punctuation other than "-".
QStringList extractAllWords(const QString &text);
TextRange rangeOfWordAtLocation(const QString &text, qsizetype location);
TextRange rangeOfNextWordFromLocation(const QString &text, qsizetype location);

// The text without its parenthesised parts (and the blanks before each "(" that follow other text).
QString stripParenthesis(const QString &text);
// Plain search; an empty argument is never found.
bool containsString(const QString &text, const QString &needle);

QString stringByDeletingPrefix(const QString &text, const QString &prefix);
QString stringByDeletingSuffix(const QString &text, const QString &suffix);
QString stringByReplacingPrefix(const QString &text, const QString &prefix, const QString &replacement);
QString stringByReplacingSuffix(const QString &text, const QString &suffix, const QString &replacement);

// Optional "+" or "-" and decimal digits only; a sign alone counts, the empty text does not.
bool isIntegerNumber(const QString &text);
// Through the named encoding with loss allowed and back; none for an unknown encoding.
std::optional<QString> convertToEncoding(const QString &text, const char *encodingName);
// Removes whitespace before the first and after the last other character; a text of only
// whitespace stays as it is.
void trimWhitespaceAndNewlineCharacters(QString &text);

} // namespace StringExtensions
