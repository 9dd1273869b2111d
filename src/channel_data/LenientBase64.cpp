/*
 * Collects six bits per accepted character and writes three bytes for every four of them, then
 * handles the remainder.
 */
#include "LenientBase64.h"

namespace {

int sextet(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    // Tells decode to skip the character.
    return -1;
}

} // namespace

QByteArray LenientBase64::decode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
    quint32 group = 0;
    int count = 0;
    for (QChar c : text) {
        if (c == u'=')
            break;
        const int value = sextet(c.unicode());
        if (value < 0)
            continue;
        group = (group << 6) | quint32(value);
        if (++count == 4) {
            out.append(char(group >> 16));
            out.append(char(group >> 8));
            out.append(char(group));
            group = 0;
            count = 0;
        }
    }
    // Two characters hold 12 bits: one byte and four spare bits to shift away. "TQ" is 19 and 16,
    // so 1232, and 1232 >> 4 is 77, "M".
    if (count == 2) {
        out.append(char(group >> 4));
    } else if (count == 3) {
        // Three characters hold 18 bits: two bytes and two spare bits.
        out.append(char(group >> 10));
        out.append(char(group >> 2));
    }
    return out;
}
