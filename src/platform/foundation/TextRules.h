#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The text rules the channel data relies on. They differ from Qt's own on purpose:
// an empty needle is never found, numbers are read from a leading prefix, splits keep
// empty pieces, and outside templates are filled literally, never through printf.
namespace Text {

// Leading number: white space, optional sign, digits; 0 when there is none; rest ignored ("4x" -> 4).
int intValue(const QString &text);
long long longLongValue(const QString &text);
// As intValue, with a fraction and an exponent.
double floatValue(const QString &text);

// Splits at every occurrence of the separator and keeps empty pieces ("" -> [""], "a==" -> ["a", ""]).
QStringList split(const QString &text, const QString &separator);

// Literal search; an empty needle is never found.
bool contains(const QString &haystack, const QString &needle);
qsizetype indexOf(const QString &haystack, const QString &needle, qsizetype from = 0);
bool hasPrefix(const QString &text, const QString &prefix);
bool hasSuffix(const QString &text, const QString &suffix);

// Trims Unicode white space and line ends at both ends.
QString trim(const QString &text);
bool isWhiteSpaceOrNewline(QChar c);

// Path pieces as the file system names them: the extension has no dot, and is empty when the
// last component has no dot.
QString pathExtension(const QString &path);
QString lastPathComponent(const QString &path);
QString deletingPathExtension(const QString &path);
QString deletingLastPathComponent(const QString &path);
QString appendingPathComponent(const QString &path, const QString &component);

// Strict UTF-8: no text at all when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);
// UTF-8 first, then GB18030; no text when neither decodes cleanly.
std::optional<QString> decodeUtf8OrGB18030(const QByteArray &bytes);

// Fills each "%@" of a template, in order, with the next value, literally. Extra "%@" stay empty;
// the values are never read as formats.
QString fillTemplate(const QString &templ, const QStringList &values);

// Our own numbers in the C locale: "%f" -> "0.100000", "%d" -> "12".
QString formatFloat(double value);
QString formatInt(long long value);

// Resolves the escapes of an OpenStep quoted string body: \uXXXX and \UXXXX (UTF-16 units, so
// surrogate pairs join), \n \t \r \" \\ \' \a \b \f \v, and octal \NNN. An unknown escape keeps
// the escaped character; a short or malformed \u keeps its text.
QString decodeOpenStepEscapes(const QString &body);

} // namespace Text
