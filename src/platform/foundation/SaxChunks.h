#pragma once

#include <QByteArray>

#include <algorithm>
#include <functional>

// Feeds a buffer of any size to a push parser in pieces, marking only the last piece final when
// the whole buffer is the document's end. Without XML_PARSE_HUGE (kept off for the parser's
// other limits) libxml2 refuses to hold more than 10 MB of unparsed input at once and calls a
// sound document that arrives in one larger piece "not well-formed"; pieces of this size never
// reach that, whatever the caller hands over.
inline void forEachParserChunk(const QByteArray &data, bool final,
                               const std::function<void(const char *, int, bool)> &feed)
{
    constexpr qsizetype kLargest = 64 * 1024;
    qsizetype offset = 0;
    do {
        const qsizetype length = std::min(kLargest, data.size() - offset);
        const bool last = offset + length >= data.size();
        feed(data.constData() + offset, int(length), final && last);
        offset += length;
    } while (offset < data.size());
}
