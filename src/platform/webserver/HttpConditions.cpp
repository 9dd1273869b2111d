/*
 * Builds an item's validators from its stat data and judges a request's conditional headers
 * against them. Entity tags outrank dates: failedStatus() looks at a date header only when the tag
 * header of its pair is absent. A date that does not parse is ignored there, but makes
 * rangeApplies() answer false, so the whole item is sent.
 */
#include "HttpConditions.h"

#include <QLocale>
#include <QTimeZone>

#include <sys/stat.h>

namespace {
bool isWeak(const QByteArray &tag)
{
    return tag.startsWith("W/");
}

QByteArray opaque(const QByteArray &tag)
{
    return isWeak(tag) ? tag.mid(2) : tag;
}

// A comma-separated list of entity tags, or "*".
QList<QByteArray> tagsOf(const QByteArray &header)
{
    QList<QByteArray> tags;
    for (const QByteArray &item : header.split(',')) {
        const QByteArray tag = item.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

// A "*" matches whatever exists, and a missing item matches nothing. Under weak comparison W/"a"
// equals "a"; under strong comparison a weak tag in the list is passed over.
bool anyTagMatches(const QByteArray &header, const HttpConditions::Validators &item, bool weakComparison)
{
    for (const QByteArray &tag : tagsOf(header)) {
        if (tag == "*")
            return item.exists;
        if (!item.exists || (!weakComparison && isWeak(tag)))
            continue;
        if (opaque(tag) == item.etag)
            return true;
    }
    return false;
}

bool isSafeMethod(const QByteArray &method)
{
    return method == "GET" || method == "HEAD";
}

// HTTP dates carry whole seconds: the item's time is compared at that precision.
qint64 wholeSeconds(const QDateTime &time)
{
    return time.toSecsSinceEpoch();
}
} // namespace

namespace HttpConditions {

Validators of(const struct stat &info)
{
    Validators item;
    item.exists = true;
    // Inode 255, size 16 and a time of 10 s and 11 ns give "ff-10-a.b", quotes included.
    item.etag = '"' + QByteArray::number(quint64(info.st_ino), 16) + '-' + QByteArray::number(quint64(info.st_size), 16)
        + '-' + QByteArray::number(qint64(info.st_mtim.tv_sec), 16) + '.'
        + QByteArray::number(qint64(info.st_mtim.tv_nsec), 16) + '"';
    // A plain UTC time: a time-zone object would be consulted on every comparison.
    item.modified = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
    item.size = quint64(info.st_size);
    item.isDirectory = S_ISDIR(info.st_mode);
    return item;
}

Validators of(int fileDescriptor)
{
    struct stat info {};
    if (::fstat(fileDescriptor, &info) != 0)
        return Validators();
    return of(info);
}

int failedStatus(const HttpRequest &request, const Validators &item)
{
    const QByteArray method = request.method();
    if (request.hasHeader("If-Match")) {
        if (!anyTagMatches(request.header("If-Match"), item, false))
            return 412;
    } else if (request.hasHeader("If-Unmodified-Since")) {
        const QDateTime since = parseHttpDate(request.header("If-Unmodified-Since"));
        // The header carries no fraction, so an item changed at 10.7 s counts as 10 and a client
        // sending back 10 is not refused.
        if (since.isValid() && item.exists && wholeSeconds(item.modified) > wholeSeconds(since))
            return 412;
    }
    if (request.hasHeader("If-None-Match")) {
        // With "*" a PUT goes on while nothing is stored at the path, and gets 412 once something
        // is.
        if (anyTagMatches(request.header("If-None-Match"), item, true))
            return isSafeMethod(method) ? 304 : 412;
    } else if (isSafeMethod(method) && request.hasHeader("If-Modified-Since")) {
        const QDateTime since = parseHttpDate(request.header("If-Modified-Since"));
        if (since.isValid() && item.exists && wholeSeconds(item.modified) <= wholeSeconds(since))
            return 304;
    }
    return 0;
}

bool rangeApplies(const HttpRequest &request, const Validators &item)
{
    if (!request.hasHeader("If-Range"))
        return true;
    const QByteArray validator = request.header("If-Range").trimmed();
    if (validator.startsWith('"') || isWeak(validator))
        return !isWeak(validator) && validator == item.etag;
    const QDateTime date = parseHttpDate(validator);
    // Equality, not order: an older file put in place of the one first downloaded must also void
    // the range.
    return date.isValid() && item.exists && wholeSeconds(date) == wholeSeconds(item.modified);
}

QDateTime parseHttpDate(const QByteArray &text)
{
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // The text was read as local time; setting the zone keeps the clock reading, so 08:49:37 stays
    // 08:49:37, now in UTC.
    date.setTimeZone(QTimeZone::utc());
    return date;
}

} // namespace HttpConditions
