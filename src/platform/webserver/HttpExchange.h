#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

struct MHD_Connection;

// What a handler sees of one request: the method, the target's path decoded once (none when the
// target cannot be read as a path), headers and query arguments. Valid during the request only.
class HttpRequest
{
public:
    HttpRequest(MHD_Connection *connection, const char *method, const char *url);

    QByteArray method() const { return m_method; }
    // The decoded path; none when it held NUL, invalid UTF-8 or was not a path at all.
    const std::optional<QString> &path() const { return m_path; }
    QByteArray header(const char *name) const;
    bool hasHeader(const char *name) const;
    // A query argument, decoded once; none when absent or not valid UTF-8.
    std::optional<QString> argument(const char *name) const;
    MHD_Connection *connection() const { return m_connection; }

private:
    MHD_Connection *m_connection;
    QByteArray m_method;
    std::optional<QString> m_path;
};

// An answer: a status, headers, and either bytes, a piece of an open file, or a stream of pieces.
struct HttpReply
{
    // Gives the next piece of a body made while it is sent; empty at the end. Called on the
    // connection's thread only as fast as the client reads, so an answer of any length holds
    // one piece in memory at a time.
    using Stream = std::function<QByteArray()>;

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Stream stream;
    int fileDescriptor = -1; // owned by the reply until it is sent
    quint64 fileOffset = 0;
    quint64 fileLength = 0;

    HttpReply() = default;
    HttpReply(int status, const QByteArray &body = QByteArray(), const QByteArray &contentType = "text/plain; charset=utf-8");
    HttpReply(HttpReply &&other) noexcept;
    HttpReply &operator=(HttpReply &&other) noexcept;
    HttpReply(const HttpReply &) = delete;
    HttpReply &operator=(const HttpReply &) = delete;
    ~HttpReply();

    void setHeader(const QByteArray &name, const QByteArray &value);
    // Sends `length` bytes of the open file from `offset`; the reply owns the descriptor.
    void setFile(int descriptor, quint64 offset, quint64 length);
};

// The work of one request. Made when the headers have arrived; receives the body piece by piece
// (never whole) and answers at the end. Runs on the connection's thread. Destroyed when the
// request ends, also when the client went away first.
class RequestHandler
{
public:
    virtual ~RequestHandler() = default;
    // An answer that is known before any body arrived (a refusal); the body is then not read.
    virtual std::optional<HttpReply> early() { return std::nullopt; }
    // The next piece of the body; false stops reading it: finish() answers at once, the client
    // hears it while still sending, and the rest of the body is dropped.
    virtual bool receive(const char *data, size_t size)
    {
        (void)data;
        (void)size;
        return true;
    }
    virtual HttpReply finish() = 0;
};

// A handler whose answer does not depend on the body, which is read and dropped.
class FixedReplyHandler : public RequestHandler
{
public:
    explicit FixedReplyHandler(HttpReply reply, bool beforeBody = false);
    std::optional<HttpReply> early() override;
    HttpReply finish() override;

private:
    HttpReply m_reply;
    bool m_beforeBody;
};
