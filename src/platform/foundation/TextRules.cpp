/*
 * Parses numbers, searches, splits, trims, takes paths apart and converts text by fixed rules that
 * do not depend on the user's locale. The functions keep no state and report odd input through
 * their result: zero, a clamped number, an empty string, -1 or no value. Number parsing goes
 * through one helper for leading space and sign, and the path functions ignore trailing slashes
 * before they look for the last component. Where the C library reads or prints a fraction, a
 * CNumericScope must be alive around the call.
 */
#include "TextRules.h"

#include "CNumericScope.h"

#include <QStringDecoder>
#include <cmath>
#include <cstdio>

namespace Text {

namespace {

// Narrower than QChar::isDigit, which accepts digits of other scripts; the callers subtract u'0'
// and need exactly 0 to 9.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return 10 + (u - u'a');
    if (u >= u'A' && u <= u'F')
        return 10 + (u - u'A');
    return -1;
}

// Start of the leading number after white space, and its sign.
qsizetype skipSpaceAndSign(const QString &text, bool &negative)
{
    qsizetype i = 0;
    while (i < text.size() && isWhiteSpaceOrNewline(text[i]))
        ++i;
    negative = false;
    // Takes one sign at most: "--5" leaves a '-' where the digits should start, so the callers
    // read 0.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    return i;
}

} // namespace

bool isWhiteSpaceOrNewline(QChar c)
{
    const char16_t u = c.unicode();
    // QChar::isSpace does not count the zero-width space U+200B or the byte order mark U+FEFF, so
    // trimming and number reading would stop at them without these tests.
    return c.isSpace() || u == 0x0085 || u == 0x00A0 || u == 0x2028 || u == 0x2029 || u == 0x200B
        || u == 0xFEFF;
}

long long longLongValue(const QString &text)
{
    bool negative = false;
    qsizetype i = skipSpaceAndSign(text, negative);
    long long value = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        const int digit = text[i].unicode() - u'0';
        // Tests before multiplying, as signed overflow is undefined. With 922337203685477580 read
        // so far, a 7 still fits and gives LLONG_MAX, while an 8 stops here; for a negative number
        // that yields LLONG_MIN, which is then the exact value.
        if (value > (LLONG_MAX - digit) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int intValue(const QString &text)
{
    // Reads in the wider type first and clamps afterwards, so "3000000000" gives 2147483647
    // instead of a wrapped number.
    const long long v = longLongValue(text);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

double floatValue(const QString &text)
{
    bool negative = false;
    qsizetype i = skipSpaceAndSign(text, negative);
    const qsizetype start = i;
    while (i < text.size() && isAsciiDigit(text[i]))
        ++i;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && isAsciiDigit(text[i]))
            ++i;
    }
    // Without a digit on either side of the point there is no number; ".5" and "5." both pass.
    if (i == start || (i == start + 1 && text[start] == u'.'))
        return 0.0;
    qsizetype end = i;
    // The exponent counts only if a digit follows it: "2e3" gives 2000, but "2e" and "2e+x" keep
    // `end` before the 'e' and give 2.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (j < text.size() && isAsciiDigit(text[j])) {
            while (j < text.size() && isAsciiDigit(text[j]))
                ++j;
            end = j;
        }
    }
    // Only the scanned characters reach strtod, which would otherwise also accept forms such as
    // "0x10", "inf" or "nan".
    const QByteArray number = text.mid(start, end - start).toLatin1();
    const CNumericScope dotDecimals;
    const double value = std::strtod(number.constData(), nullptr);
    return negative ? -value : value;
}

QStringList split(const QString &text, const QString &separator)
{
    // Qt would split at every character boundary for an empty separator; here the text stays in
    // one piece.
    if (separator.isEmpty())
        return {text};
    return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool contains(const QString &haystack, const QString &needle)
{
    return indexOf(haystack, needle) >= 0;
}

qsizetype indexOf(const QString &haystack, const QString &needle, qsizetype from)
{
    // Qt reports an empty needle as found at `from`; contains() relies on the -1 given here.
    if (needle.isEmpty())
        return -1;
    return haystack.indexOf(needle, from, Qt::CaseSensitive);
}

bool hasPrefix(const QString &text, const QString &prefix)
{
    return !prefix.isEmpty() && text.startsWith(prefix, Qt::CaseSensitive);
}

bool hasSuffix(const QString &text, const QString &suffix)
{
    return !suffix.isEmpty() && text.endsWith(suffix, Qt::CaseSensitive);
}

QString trim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpaceOrNewline(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpaceOrNewline(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString lastPathComponent(const QString &path)
{
    QString p = path;
    // Stops at one character so that "/" and "//" end as "/", while "/a/b//" gives "b".
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (p == QLatin1String("/"))
        return p;
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.mid(slash + 1);
}

QString pathExtension(const QString &path)
{
    const QString last = lastPathComponent(path);
    const qsizetype dot = last.lastIndexOf(u'.');
    // A dot in first place marks a hidden name, not an extension, so ".profile" has none. The last
    // dot of ".." is at index 1 and needs its own test.
    if (dot <= 0 || last == QLatin1String(".."))
        return {};
    return last.mid(dot + 1);
}

QString deletingPathExtension(const QString &path)
{
    const QString ext = pathExtension(path);
    if (ext.isEmpty()) {
        QString last = lastPathComponent(path);
        return last.endsWith(u'.') && last.size() > 1 ? path.left(path.size() - 1) : path;
    }
    // The extension was measured without trailing slashes, so they must go before counting back
    // from the end: "a/b.txt/" becomes "a/b".
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.left(p.size() - ext.size() - 1);
}

QString deletingLastPathComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    // The slash is the root itself here; cutting before it would turn "/a" into an empty path.
    if (slash == 0)
        return QStringLiteral("/");
    return p.left(slash);
}

QString appendingPathComponent(const QString &path, const QString &component)
{
    if (path.isEmpty())
        return component;
    if (path.endsWith(u'/'))
        return path + component;
    return path + u'/' + component;
}

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of being held
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeUtf8OrGB18030(const QByteArray &bytes)
{
    // The order matters: many valid UTF-8 sequences also decode as GB18030 without error, but into
    // the wrong characters.
    if (auto utf8 = decodeUtf8Strict(bytes))
        return utf8;
    QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
    // Qt may have been built without this codec; the decoder is then invalid and the bytes count
    // as undecodable.
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString fillTemplate(const QString &templ, const QStringList &values)
{
    static const QString marker = QStringLiteral("%@");
    QString result;
    result.reserve(templ.size());
    qsizetype pos = 0;
    int next = 0;
    while (true) {
        // Searches the template and never the result, so a "%@" inside a value stays as text. With
        // one value "a", "%@/%@" gives "a/".
        const qsizetype hit = templ.indexOf(marker, pos);
        if (hit < 0)
            break;
        result += QStringView(templ).mid(pos, hit - pos);
        if (next < values.size())
            result += values[next];
        ++next;
        pos = hit + marker.size();
    }
    result += QStringView(templ).mid(pos);
    return result;
}

QString formatFloat(double value)
{
    // The largest double prints as 309 digits, a point and 6 decimals, 317 characters with a sign,
    // so nothing is cut off.
    char buffer[512];
    const CNumericScope dotDecimals;
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return QString::fromLatin1(buffer);
}

QString formatInt(long long value)
{
    return QString::number(value);
}

QString decodeOpenStepEscapes(const QString &body)
{
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 >= body.size()) {
            out += c;
            continue;
        }
        const QChar e = body[++i];
        switch (e.unicode()) {
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        case u'a': out += QChar(0x07); break;
        case u'b': out += QChar(0x08); break;
        case u'f': out += QChar(0x0C); break;
        case u'v': out += QChar(0x0B); break;
        case u'u':
        case u'U': {
            int value = 0;
            int digits = 0;
            while (digits < 4 && i + 1 + digits < body.size()) {
                const int v = hexDigitValue(body[i + 1 + digits]);
                if (v < 0)
                    break;
                value = value * 16 + v;
                ++digits;
            }
            // `i` is still on the 'u', so adding 4 puts it on the last digit and the loop moves
            // past it. With fewer digits only the backslash and the letter are written, and the
            // digits follow as ordinary characters.
            if (digits == 4) {
                out += QChar(char16_t(value));
                i += 4;
            } else {
                out += u'\\';
                out += e;
            }
            break;
        }
        default:
            // The first octal digit is `e` itself, at `i`, hence the step of digits - 1. "\101"
            // gives 64 + 0 + 1 = 65, an 'A', and a fourth digit would be plain text.
            if (e >= u'0' && e <= u'7') {
                int value = 0;
                int digits = 0;
                while (digits < 3 && i + digits < body.size() && body[i + digits] >= u'0'
                       && body[i + digits] <= u'7') {
                    value = value * 8 + (body[i + digits].unicode() - u'0');
                    ++digits;
                }
                out += QChar(char16_t(value));
                i += digits - 1;
            } else {
                out += e;
            }
        }
    }
    return out;
}

} // namespace Text
