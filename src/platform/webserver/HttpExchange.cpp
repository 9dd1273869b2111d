/*
 * Gives handlers decoded access to a request the library holds, and carries their answer in a
 * reply that owns its file descriptor. The request keeps the connection pointer and looks up
 * headers and arguments on demand, so it must not be used after the connection is gone.
 * FixedReplyHandler hands out one prepared reply, either before the body or at the end.
 */
#include "HttpExchange.h"

#include "DocumentPath.h"

#include <microhttpd.h>
#include <unistd.h>

HttpRequest::HttpRequest(MHD_Connection *connection, const char *method, const char *url)
    : m_connection(connection)
    , m_method(method)
{
    // The server's unescape hook leaves the target as sent, so it is decoded here, once.
    const QByteArray raw(url);
    // A target without a leading slash, such as "*", leaves the path unset. A second decoding
    // would turn %2541 into A instead of %41.
    if (raw.startsWith('/'))
        m_path = DocumentPath::utf8(DocumentPath::percentDecode(raw));
}

// An absent header gives a null array, which compares equal to an empty one; hasHeader() tells
// whether it was sent.
QByteArray HttpRequest::header(const char *name) const
{
    return QByteArray(MHD_lookup_connection_value(m_connection, MHD_HEADER_KIND, name));
}

bool HttpRequest::hasHeader(const char *name) const
{
    return MHD_lookup_connection_value(m_connection, MHD_HEADER_KIND, name) != nullptr;
}

std::optional<QString> HttpRequest::argument(const char *name) const
{
    const char *value = MHD_lookup_connection_value(m_connection, MHD_GET_ARGUMENT_KIND, name);
    if (!value)
        return std::nullopt;
    return DocumentPath::utf8(DocumentPath::percentDecode(QByteArray(value)));
}

HttpReply::HttpReply(int status, const QByteArray &body, const QByteArray &contentType)
    : status(status)
    , body(body)
{
    if (!body.isEmpty())
        setHeader("Content-Type", contentType);
}

HttpReply::HttpReply(HttpReply &&other) noexcept
{
    *this = std::move(other);
}

HttpReply &HttpReply::operator=(HttpReply &&other) noexcept
{
    if (this != &other) {
        // The descriptor held so far would leak if merely overwritten. The source's is set to -1
        // below, so that two replies do not close the same one.
        if (fileDescriptor >= 0)
            ::close(fileDescriptor);
        status = other.status;
        headers = std::move(other.headers);
        body = std::move(other.body);
        stream = std::move(other.stream);
        fileDescriptor = other.fileDescriptor;
        fileOffset = other.fileOffset;
        fileLength = other.fileLength;
        other.fileDescriptor = -1;
    }
    return *this;
}

HttpReply::~HttpReply()
{
    if (fileDescriptor >= 0)
        ::close(fileDescriptor);
}

void HttpReply::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

void HttpReply::setFile(int descriptor, quint64 offset, quint64 length)
{
    if (fileDescriptor >= 0)
        ::close(fileDescriptor);
    fileDescriptor = descriptor;
    fileOffset = offset;
    fileLength = length;
}

FixedReplyHandler::FixedReplyHandler(HttpReply reply, bool beforeBody)
    : m_reply(std::move(reply))
    , m_beforeBody(beforeBody)
{
}

std::optional<HttpReply> FixedReplyHandler::early()
{
    if (!m_beforeBody)
        return std::nullopt;
    // The reply is moved out and can be given once: after an answer here, finish() has none left.
    return std::move(m_reply);
}

HttpReply FixedReplyHandler::finish()
{
    return std::move(m_reply);
}
