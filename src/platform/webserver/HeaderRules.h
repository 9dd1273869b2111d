#pragma once

#include "HttpExchange.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

struct MHD_Connection;

// The rules of HTTP/1.1 on how a request states its length and its host, which libmicrohttpd
// (0.9.75) leaves to its user: it takes the first of two different lengths, serves HTTP/1.1
// without a host, and reads a body in a transfer coding it cannot decode until the connection
// closes. Nor does it refuse a header line folded onto the one before (obsolete since RFC 7230),
// a space before a header's colon, or a NUL or bare CR in a value: it reads such a head its own
// way (a folded "Content-Length" is lost, and the body is read as the next request). A proxy in
// front may frame such a message otherwise than this server (how requests are smuggled past
// one), so each is refused before any of its body is read, and the connection closes after the
// answer. Safe from any thread.
namespace HeaderRules {

struct Refusal
{
    int status = 400; // 501 for a transfer coding this server does not decode
    QByteArray reason;
};

// `version` as the request line gives it ("HTTP/1.1"); `headers` as sent, names in any case.
std::optional<Refusal> refusalOf(const QByteArray &version, const QList<QPair<QByteArray, QByteArray>> &headers);
// A body stored as a file is the whole file. A client resuming a cut upload sends only the rest,
// with Content-Range saying where it belongs: stored as the file, it would throw the beginning
// away. The reason to refuse a request that stores its body, or none when it sends it whole.
std::optional<QByteArray> partialBodyRefusal(const HttpRequest &request);
// The answer that refuses the request the library holds, or none when it is framed well.
// `method` and `version` as the library hands them to the request's first call.
std::optional<HttpReply> refusalFor(MHD_Connection *connection, const char *method, const char *version);

} // namespace HeaderRules
