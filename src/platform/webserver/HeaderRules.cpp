#include "HeaderRules.h"

#include <microhttpd.h>

#include <algorithm>
#include <cstring>

namespace {
// The items of a header that lists them ("gzip, chunked"), each trimmed.
QByteArrayList listItems(const QByteArray &value)
{
    QByteArrayList items;
    for (const QByteArray &item : value.split(','))
        items.append(item.trimmed());
    return items;
}

// A header as the library holds it: where its name and value lie, and their lengths.
struct HeldHeader
{
    const char *name;
    size_t nameSize;
    const char *value;
    size_t valueSize;
};

MHD_Result collect(void *cls, MHD_ValueKind, const char *key, size_t keySize, const char *value, size_t valueSize)
{
    static_cast<QList<HeldHeader> *>(cls)->append({key, keySize, value ? value : "", value ? valueSize : 0});
    return MHD_YES;
}

bool isTokenCharacter(char c)
{
    // strchr() also finds the NUL that ends its list.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isToken(const char *text, size_t size)
{
    return size > 0 && std::all_of(text, text + size, &isTokenCharacter);
}

// `size` bytes from `at` that are all `a` or `b`.
bool allOf(const char *at, qsizetype size, char a, char b)
{
    return std::all_of(at, at + size, [a, b](char c) { return c == a || c == b; });
}

// Whether the head the library read lies before it as this server expects it, line for line.
// The library reads a head in place, in the connection's buffer, and hands over pointers into
// it: the request line's parts and each header's name and value. What lies between them is only
// what it took out, each overwritten with NUL: a line's end (CR LF or a bare LF), a header's
// colon, and the blanks after it. A line it did not read as one header of its own is found
// there as bytes that no header accounts for: a folded line (which it joins to the name before
// it, in a copy made elsewhere) or a NUL inside a value (which ends the value early, leaving the
// rest). The walk starts after the version and ends where the library says the head ends.
bool headLiesAsRead(MHD_Connection *connection, const char *method, const char *version, const QList<HeldHeader> &headers)
{
    const MHD_ConnectionInfo *size = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (!size || !method || !version)
        return false;
    const char *const end = method + size->header_size;
    const char *at = version + std::strlen(version);
    // Between the end of one line and the start of the next: CR LF or LF.
    const auto lineEndsAt = [&at](const char *next) {
        const qsizetype gap = next - at;
        return gap >= 1 && gap <= 2 && allOf(at, gap, '\0', '\0');
    };
    if (at < method || at > end)
        return false;
    for (const HeldHeader &header : headers) {
        if (header.name < at || header.name >= end || !lineEndsAt(header.name))
            return false;
        // The colon, then blanks.
        const char *colon = header.name + header.nameSize;
        if (header.value <= colon || header.value > end || *colon != '\0' || !allOf(colon + 1, header.value - colon - 1, ' ', '\t'))
            return false;
        at = header.value + header.valueSize;
    }
    // The last line's end and the empty line that ends the head.
    const qsizetype rest = end - at;
    return rest >= 2 && rest <= 4 && allOf(at, rest, '\0', '\0');
}

std::optional<HeaderRules::Refusal> refusalOfLines(const QList<HeldHeader> &headers)
{
    for (const HeldHeader &header : headers) {
        if (!isToken(header.name, header.nameSize))
            return HeaderRules::Refusal {400, "A header's name is a token, with nothing between it and its colon"};
        if (std::memchr(header.value, '\r', header.valueSize))
            return HeaderRules::Refusal {400, "A header's value holds no CR"};
    }
    return std::nullopt;
}
} // namespace

namespace HeaderRules {

std::optional<Refusal> refusalOf(const QByteArray &version, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    int hosts = 0;
    QByteArrayList lengths;
    QByteArrayList codings;
    for (const auto &[name, value] : headers) {
        if (name.compare("Host", Qt::CaseInsensitive) == 0)
            ++hosts;
        else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            lengths += listItems(value);
        else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            codings += listItems(value.toLower());
    }
    // Only HTTP/1.0 may leave the host out; no request may name two.
    if (hosts > 1 || (hosts == 0 && version != "HTTP/1.0"))
        return Refusal {400, "A request names one host (Host header)"};
    if (!codings.isEmpty()) {
        if (!lengths.isEmpty())
            return Refusal {400, "A body has a length or a transfer coding, not both"};
        if (codings.last() != "chunked" || codings.count("chunked") > 1)
            return Refusal {400, "A coded body ends with the chunked coding, applied once"};
        if (codings.size() > 1)
            return Refusal {501, "Only the chunked transfer coding is accepted"};
    }
    for (const QByteArray &length : std::as_const(lengths)) {
        if (length != lengths.first())
            return Refusal {400, "Conflicting Content-Length headers"};
    }
    return std::nullopt;
}

std::optional<QByteArray> partialBodyRefusal(const HttpRequest &request)
{
    if (!request.hasHeader("Content-Range"))
        return std::nullopt;
    return QByteArray("A file is sent whole: a part of one (Content-Range) is not accepted");
}

std::optional<HttpReply> refusalFor(MHD_Connection *connection, const char *method, const char *version)
{
    QList<HeldHeader> held;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &collect, &held);
    std::optional<Refusal> refusal = refusalOfLines(held);
    if (!refusal && !headLiesAsRead(connection, method, version, held))
        refusal = Refusal {400, "Header lines are not folded and hold no NUL"};
    if (!refusal) {
        QList<QPair<QByteArray, QByteArray>> headers;
        for (const HeldHeader &header : std::as_const(held))
            headers.append({QByteArray(header.name, qsizetype(header.nameSize)), QByteArray(header.value, qsizetype(header.valueSize))});
        refusal = refusalOf(QByteArray(version ? version : ""), headers);
    }
    if (!refusal)
        return std::nullopt;
    HttpReply reply(refusal->status, refusal->reason + '\n');
    // Where this message ends is unclear, so nothing after it on the connection can be read.
    reply.setHeader("Connection", "close");
    return reply;
}

} // namespace HeaderRules
