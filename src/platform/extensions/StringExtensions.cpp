/*
 * Text helpers for sentences, words, prefixes, URL escapes and trimming; apart from
 * trimWhitespaceAndNewlineCharacters, which edits its argument, they return new values. The
 * sentence functions all rely on sentenceEnd for their boundaries, and the word functions on
 * isWordSeparator, so a change to either rule reaches all of its users. Positions and lengths
 * count UTF-16 units, as QString does.
 */
#include "StringExtensions.h"

#include "TextRules.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>

namespace {
bool isWhitespace(QChar c)
{
    return Text::isWhiteSpaceOrNewline(c);
}

bool isNewline(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

bool isSentenceMark(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!');
}

// The hyphen keeps "well-known" in one piece, while an apostrophe is punctuation and splits
// "don't" into "don" and "t".
bool isWordSeparator(QChar c)
{
    return isWhitespace(c) || (c.isPunct() && c != QLatin1Char('-'));
}

// Where the sentence that begins at `start` ends (exclusive).
qsizetype sentenceEnd(const QString &text, qsizetype start)
{
    const qsizetype size = text.size();
    qsizetype position = start;
    // Each round looks at the next newline or run of marks; a run that does not end the sentence
    // moves position behind it, so the loop advances.
    while (true) {
        qsizetype mark = position;
        while (mark < size && !isNewline(text[mark]) && !isSentenceMark(text[mark]))
            ++mark;
        if (mark >= size)
            return size;
        // The newline itself is left out of the sentence.
        if (isNewline(text[mark]))
            return mark;
        // Takes "?!" or "..." as one run, which stays with the sentence.
        qsizetype runEnd = mark;
        while (runEnd < size && isSentenceMark(text[runEnd]))
            ++runEnd;
        if (runEnd >= size)
            return runEnd;
        position = runEnd;
        // Marks inside a token, as in "3.14", do not end a sentence.
        if (!isWhitespace(text[runEnd]))
            continue;
        qsizetype lastBlank = mark - 1;
        while (lastBlank >= start && !isWhitespace(text[lastBlank]))
            --lastBlank;
        // The first word of a sentence cannot end it, so "Mr. Smith left." stays whole.
        if (lastBlank < start)
            continue; // no whitespace between the start and the run
        // In "Tom vs. Ann" the mark is at 6 and the last blank at 3, so the word is "vs" and the
        // sentence goes on.
        const QString lastWord = text.mid(lastBlank + 1, mark - lastBlank - 1);
        if (lastWord.compare(QLatin1String("vs"), Qt::CaseInsensitive) == 0
            || lastWord.compare(QLatin1String("st"), Qt::CaseInsensitive) == 0)
            continue;
        // Only short words with an inner dot go on to the check below. "p.m" is one: "5 p.m.
        // today" continues because "t" is lower case, while "5 p.m. Then" ends after the dot.
        if (lastWord.size() > 3 || !lastWord.contains(QLatin1Char('.')))
            return runEnd;
        qsizetype next = runEnd;
        while (next < size && isWhitespace(text[next]))
            ++next;
        if (next < size && text[next].isUpper())
            return runEnd;
    }
}

qsizetype skipWhitespace(const QString &text, qsizetype position)
{
    while (position < text.size() && isWhitespace(text[position]))
        ++position;
    return position;
}
} // namespace

namespace StringExtensions {

bool hasCaseInsensitivePrefix(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

QString urlEscapedString(const QString &text)
{
    // The listed characters stay as they are, in addition to those QUrl never escapes: "a b&c;"
    // becomes "a%20b%26c;". The result is plain ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'();$,"));
}

QString unescapeURLString(const QString &text)
{
    // A "+" stays a plus sign; only percent sequences are decoded.
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QString extractFirstSentence(const QString &text)
{
    return text.left(sentenceEnd(text, 0));
}

QList<qsizetype> extractSentenceIndices(const QString &text)
{
    QList<qsizetype> starts;
    qsizetype start = skipWhitespace(text, 0);
    while (start < text.size()) {
        starts.append(start);
        // Skips the blanks behind a sentence, so they belong to no sentence and trailing ones do
        // not add a start.
        start = skipWhitespace(text, sentenceEnd(text, start));
    }
    return starts;
}

QStringList extractAllSentences(const QString &text)
{
    QStringList sentences;
    // Each end is computed again from its start by the same function that produced the starts, so
    // the two agree.
    for (const qsizetype start : extractSentenceIndices(text))
        sentences.append(text.mid(start, sentenceEnd(text, start) - start));
    return sentences;
}

QStringList extractAllWords(const QString &text)
{
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (isWordSeparator(c)) {
            // Neighbouring separators, such as a comma and a space, would otherwise add empty
            // words.
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    // The last word has no separator behind it to trigger the append in the loop.
    if (!word.isEmpty())
        words.append(word);
    return words;
}

// Widens from the location in both directions: in "ab cd" location 4 gives start 3 and length 2. A
// location outside the text or on a separator gives a default range.
TextRange rangeOfWordAtLocation(const QString &text, qsizetype location)
{
    if (location < 0 || location >= text.size() || isWordSeparator(text[location]))
        return {};
    qsizetype start = location;
    while (start > 0 && !isWordSeparator(text[start - 1]))
        --start;
    qsizetype end = location;
    while (end < text.size() && !isWordSeparator(text[end]))
        ++end;
    return {start, end - start};
}

// Works only from a separator; inside a word it gives a default range. In "ab, cd" location 2
// moves on to 4 and yields start 4, length 2.
TextRange rangeOfNextWordFromLocation(const QString &text, qsizetype location)
{
    if (location < 0 || location >= text.size() || !isWordSeparator(text[location]))
        return {};
    qsizetype start = location;
    while (start < text.size() && isWordSeparator(text[start]))
        ++start;
    if (start >= text.size())
        return {};
    return rangeOfWordAtLocation(text, start);
}

QString stripParenthesis(const QString &text)
{
    QString result;
    qsizetype position = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('('), position);
        if (open < 0) {
            result += text.mid(position);
            return result;
        }
        QString piece = text.mid(position, open - position);
        qsizetype end = piece.size();
        while (end > 0 && (piece[end - 1] == QLatin1Char(' ') || piece[end - 1] == QLatin1Char('\t')))
            --end;
        // Blanks before "(" are dropped, so "a (b) c" becomes "a c". A piece made only of blanks
        // is kept, as between the groups of "(a) (b)".
        if (end > 0)
            piece.truncate(end);
        result += piece;
        const qsizetype close = text.indexOf(QLatin1Char(')'), open);
        // With no closing parenthesis, everything from the "(" on is dropped.
        if (close < 0)
            return result;
        position = close + 1;
    }
}

bool containsString(const QString &text, const QString &needle)
{
    return Text::contains(text, needle);
}

QString stringByDeletingPrefix(const QString &text, const QString &prefix)
{
    return Text::hasPrefix(text, prefix) ? text.mid(prefix.size()) : text;
}

QString stringByDeletingSuffix(const QString &text, const QString &suffix)
{
    return Text::hasSuffix(text, suffix) ? text.left(text.size() - suffix.size()) : text;
}

QString stringByReplacingPrefix(const QString &text, const QString &prefix, const QString &replacement)
{
    return Text::hasPrefix(text, prefix) ? replacement + text.mid(prefix.size()) : text;
}

QString stringByReplacingSuffix(const QString &text, const QString &suffix, const QString &replacement)
{
    return Text::hasSuffix(text, suffix) ? text.left(text.size() - suffix.size()) + replacement : text;
}

bool isIntegerNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    // A sign is accepted only in front, and only ASCII digits count. The length is not limited, so
    // a text that passes may still overflow an integer type.
    qsizetype i = (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) ? 1 : 0;
    for (; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

std::optional<QString> convertToEncoding(const QString &text, const char *encodingName)
{
    QStringEncoder encoder(encodingName);
    QStringDecoder decoder(encodingName);
    if (!encoder.isValid() || !decoder.isValid())
        return std::nullopt;
    // The text goes out to the encoding and back, so characters the encoding cannot hold do not
    // survive unchanged.
    const QByteArray bytes = encoder.encode(text);
    return decoder.decode(bytes);
}

void trimWhitespaceAndNewlineCharacters(QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && isWhitespace(text[first]))
        ++first;
    if (first == text.size())
        return;
    // text[first] is known to be non-blank here, so the backward scan stops there at the latest.
    // For "  ab " first is 2 and last is 3, which keeps two characters.
    qsizetype last = text.size() - 1;
    while (last > first && isWhitespace(text[last]))
        --last;
    text = text.mid(first, last - first + 1);
}

} // namespace StringExtensions
