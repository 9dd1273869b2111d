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
// closes. A proxy in front may frame such a message otherwise than this server (how requests
// are smuggled past one), so each is refused before any of its body is read, and the
// connection closes after the answer. Safe from any thread.
namespace HeaderRules {

struct Refusal
{
    int status = 400; // 501 for a transfer coding this server does not decode
    QByteArray reason;
};

// `version` as the request line gives it ("HTTP/1.1"); `headers` as sent, names in any case.
std::optional<Refusal> refusalOf(const QByteArray &version, const QList<QPair<QByteArray, QByteArray>> &headers);
// The answer that refuses the request the library holds, or none when it is framed well.
std::optional<HttpReply> refusalFor(MHD_Connection *connection, const char *version);

} // namespace HeaderRules
