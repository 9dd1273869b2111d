#pragma once

#include "FileServer.h"

#include <variant>

// The upload folder as a WebDAV share, class 1, with the LOCK and UNLOCK answers that common
// clients (Finder, Windows, cadaver) need before they write: OPTIONS, PROPFIND (depth 0 and 1),
// GET and HEAD with byte ranges, PUT, DELETE, MKCOL, COPY and MOVE (Destination, Overwrite).
// Locks are not kept: LOCK answers a fresh token and UNLOCK accepts any.
class WebDAVShare : public FileServer
{
public:
    explicit WebDAVShare(const QString &uploadDirectory);
    ~WebDAVShare() override { stop(); }

protected:
    std::unique_ptr<RequestHandler> handlerFor(const HttpRequest &request) override;

private:
    HttpReply options() const;
    HttpReply getOrHead(const HttpRequest &request, const DocumentPath::Place &place);
    HttpReply remove(const DocumentPath::Place &place);
    HttpReply makeCollection(const HttpRequest &request, const DocumentPath::Place &place);
    HttpReply copyOrMove(const HttpRequest &request, const DocumentPath::Place &source, bool move);
    // These two answer after the body was read, when the request is gone: they take its headers.
    HttpReply propfind(const DocumentPath::Place &place, const QByteArray &depth) const;
    HttpReply lock(const DocumentPath::Place &place, const QByteArray &timeout) const;
    std::unique_ptr<RequestHandler> put(const HttpRequest &request, const DocumentPath::Place &place);
    // The Destination header as a place in the share; a reply when it cannot be one.
    std::variant<DocumentPath::Place, HttpReply> destination(const HttpRequest &request) const;
};
