#pragma once

#include <QByteArray>

#include <algorithm>
#include <climits>
#include <functional>

// libxml2 takes chunk lengths as int. Feeds a buffer of any size as pieces that fit, marking only
// the last piece final when the whole buffer is the document's end.
inline void forEachParserChunk(const QByteArray &data, bool final,
                               const std::function<void(const char *, int, bool)> &feed)
{
    constexpr qsizetype kLargest = INT_MAX / 2;
    qsizetype offset = 0;
    do {
        const qsizetype length = std::min(kLargest, data.size() - offset);
        const bool last = offset + length >= data.size();
        feed(data.constData() + offset, int(length), final && last);
        offset += length;
    } while (offset < data.size());
}
