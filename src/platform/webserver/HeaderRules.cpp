#include "HeaderRules.h"

#include <microhttpd.h>

namespace {
// The items of a header that lists them ("gzip, chunked"), each trimmed.
QByteArrayList listItems(const QByteArray &value)
{
    QByteArrayList items;
    for (const QByteArray &item : value.split(','))
        items.append(item.trimmed());
    return items;
}

MHD_Result collect(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    auto *headers = static_cast<QList<QPair<QByteArray, QByteArray>> *>(cls);
    headers->append({QByteArray(key ? key : ""), QByteArray(value ? value : "")});
    return MHD_YES;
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

std::optional<HttpReply> refusalFor(MHD_Connection *connection, const char *version)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collect, &headers);
    const std::optional<Refusal> refusal = refusalOf(QByteArray(version ? version : ""), headers);
    if (!refusal)
        return std::nullopt;
    HttpReply reply(refusal->status, refusal->reason + '\n');
    // Where this message ends is unclear, so nothing after it on the connection can be read.
    reply.setHeader("Connection", "close");
    return reply;
}

} // namespace HeaderRules
