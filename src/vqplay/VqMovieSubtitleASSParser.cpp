/*
 * Turns ASS subtitle text into plain strings: the header yields the field names, whose count tells
 * the event parsers where to stop splitting, so commas in the spoken text survive. Both event
 * forms go through one splitter, which also turns "\N" into a newline. Stripping override blocks
 * is a separate pass over a text the caller picks. Nothing is kept between calls.
 */
#include "VqMovieSubtitleASSParser.h"

namespace {
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

bool isBlankOrLineBreak(QChar c)
{
    return c.isSpace() || isLineBreak(c);
}

QString trimBlanksAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// Splits the text at "," into at most numFields fields; the last runs to the end with its commas.
QStringList splitFields(const QString &text, qint64 numFields)
{
    QStringList fields;
    qsizetype start = 0;
    for (qint64 i = 0; i < numFields; ++i) {
        // On the last allowed field the comma search is skipped, so "a,b,c" with numFields 2 gives
        // "a" and "b,c".
        const qsizetype comma = (i == numFields - 1) ? -1 : text.indexOf(u',', start);
        const qsizetype end = comma < 0 ? text.size() : comma;
        QString field = text.mid(start, end - start);
        fields.append(field.replace(QStringLiteral("\\N"), QStringLiteral("\n")));
        // Too few commas give a shorter list, so check its size before indexing; numFields of zero
        // or less gives an empty one.
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return fields;
}
} // namespace

QStringList VqMovieSubtitleASSParser::parseEvents(const QString &header)
{
    const qsizetype events = header.indexOf(QStringLiteral("[Events]"));
    if (events < 0)
        return {};
    const QString formatTag = QStringLiteral("Format:");
    // Searching from "[Events]" onward passes over the "Format:" line of an earlier section.
    const qsizetype format = header.indexOf(formatTag, events);
    if (format < 0)
        return {};
    const qsizetype namesStart = format + formatTag.size();
    qsizetype lineEnd = namesStart;
    while (lineEnd < header.size() && !isLineBreak(header[lineEnd]))
        ++lineEnd;
    // A format line counts only once a line break ends it.
    if (lineEnd == header.size())
        return {};
    QStringList names;
    for (const QString &part : header.mid(namesStart, lineEnd - namesStart).split(u','))
        names.append(trimBlanksAndTabs(part));
    return names;
}

QStringList VqMovieSubtitleASSParser::parseDialogue(const QString &line, qint64 numFields)
{
    const QString prefix = QStringLiteral("Dialogue:");
    if (!line.startsWith(prefix))
        return {};
    // Fields are not trimmed, unlike the names: "Dialogue: 0,..." starts with " 0".
    return splitFields(line.mid(prefix.size()), numFields);
}

QStringList VqMovieSubtitleASSParser::parseEvent(const QString &event, qint64 numFields)
{
    if (event.startsWith(QStringLiteral("Dialogue:")))
        return parseDialogue(event, numFields);
    // With ten names, "0,0,Default,,0,0,0,,Hi, you" splits into nine fields, the last "Hi, you".
    return splitFields(event, numFields - 1);
}

QString VqMovieSubtitleASSParser::removeCommandsFromEventText(const QString &text)
{
    const QString open = QStringLiteral("{\\");
    QString result;
    qsizetype pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && isBlankOrLineBreak(text[pos]))
            ++pos;
    };
    skipBlanks();
    while (pos < text.size()) {
        // Only a brace followed by a backslash opens a block, so "{note}" stays in the text.
        const qsizetype block = text.indexOf(open, pos);
        if (block < 0) {
            result += text.mid(pos);
            break;
        }
        result += text.mid(pos, block - pos);
        const qsizetype close = text.indexOf(u'}', block + open.size());
        if (close < 0)
            break; // an unclosed block swallows the rest
        pos = close + 1;
        // Blanks after a block go, those before it stay: "a {\i1} b" becomes "a b".
        skipBlanks();
    }
    return result;
}
