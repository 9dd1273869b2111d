#pragma once

#include "HttpExchange.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sys/stat.h>

// The validators of a stored item and the conditional request headers checked against them, in
// the order HTTP prescribes: If-Match, If-Unmodified-Since, If-None-Match, If-Modified-Since;
// If-Range decides separately whether a Range still applies. Safe from any thread.
namespace HttpConditions {

struct Validators
{
    bool exists = false;
    // Strong: inode, size and modification time to the nanosecond, so a file replaced or
    // rewritten within the same second still gets a new tag.
    QByteArray etag;
    QDateTime modified; // in UTC, to the millisecond
    quint64 size = 0;
    bool isDirectory = false;
};

// The validators of an item from its status, with no time-zone work: cheap enough for every
// request.
Validators of(const struct stat &info);
// The same for an open file: exactly the bytes read through it, whatever its path names by now;
// `exists` false when it cannot be read.
Validators of(int fileDescriptor);

// 0 when the request may go on; 412 when If-Match or If-Unmodified-Since fails, or when
// If-None-Match matches a request other than GET and HEAD; 304 for a GET or HEAD whose
// If-None-Match matches or whose If-Modified-Since is not older than the item.
int failedStatus(const HttpRequest &request, const Validators &item);

// True when the request's Range applies: no If-Range, or If-Range names the item as it is now
// (its strong tag, or exactly its modification date). Otherwise the whole item is sent, so a
// resumed download of a changed file is never stitched from two versions.
bool rangeApplies(const HttpRequest &request, const Validators &item);

// "Sun, 06 Nov 1994 08:49:37 GMT"; an invalid date for anything else.
QDateTime parseHttpDate(const QByteArray &text);

} // namespace HttpConditions
