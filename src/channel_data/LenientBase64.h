#pragma once

#include <QByteArray>
#include <QString>

// The base64 reader of the channel list's encrypted texts. It is lenient the way those texts
// need: characters outside the alphabet (line breaks, blanks, stray punctuation) are skipped,
// and reading stops at the first "=". A final group of two or three characters gives one or
// two bytes; a single leftover character gives none. (OpenSSL's own decoder is strict.)
class LenientBase64
{
public:
    static QByteArray decode(const QString &text);
};
