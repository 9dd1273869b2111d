#pragma once

#include "FileServer.h"
#include "LockTable.h"

#include <variant>

class IfHeader;

// The upload folder as a WebDAV share, class 1 and 2: OPTIONS, PROPFIND (depth 0 and 1),
// PROPPATCH (properties kept as DeadProperties), GET and HEAD with byte ranges and conditional
// headers, PUT, DELETE, MKCOL, COPY and MOVE (Destination, Overwrite), LOCK and UNLOCK. Locks are
// kept in a LockTable; every change to a locked item needs its token in the "If" header, which
// is evaluated for every request. A lock is checked when a request's head arrives and the change
// follows: a lock taken by another client in between applies from the next request on.
class WebDAVShare : public FileServer
{
public:
    explicit WebDAVShare(const QString &uploadDirectory);
    ~WebDAVShare() override { stop(); }

protected:
    std::unique_ptr<RequestHandler> handlerFor(const HttpRequest &request) override;

private:
    struct LockRequest
    {
        QByteArray depth;
        int timeoutSeconds = 0;
        QList<QByteArray> submittedTokens;
    };

    // The refusals every request passes before it acts: conditional headers and the If header.
    std::optional<HttpReply> failedConditions(const HttpRequest &request, const DocumentPath::Place &place) const;
    bool ifHeaderHolds(const HttpRequest &request, const IfHeader &header, const DocumentPath::Place &target) const;
    // 423 when the change of `place` (with everything below it, with `below`; its parent's list
    // of members, with `membership`) touches a lock whose token the request did not submit.
    std::optional<HttpReply> lockedAgainst(const HttpRequest &request, const DocumentPath::Place &place, bool below,
                                           bool membership) const;
    std::unique_ptr<RequestHandler> dispatch(const HttpRequest &request, const DocumentPath::Place &place);

    HttpReply options() const;
    HttpReply getOrHead(const HttpRequest &request, const DocumentPath::Place &place);
    HttpReply remove(const HttpRequest &request, const DocumentPath::Place &place);
    HttpReply makeCollection(const HttpRequest &request, const DocumentPath::Place &place);
    HttpReply copyOrMove(const HttpRequest &request, const DocumentPath::Place &source, bool move);
    std::unique_ptr<RequestHandler> put(const HttpRequest &request, const DocumentPath::Place &place);
    HttpReply unlock(const HttpRequest &request, const DocumentPath::Place &place);
    // These answer after the body was read, when the request is gone: they take what they need.
    HttpReply propfind(const DocumentPath::Place &place, const QByteArray &depth, const QByteArray &body);
    HttpReply proppatch(const DocumentPath::Place &place, const QByteArray &body);
    HttpReply lock(const DocumentPath::Place &place, const LockRequest &request, const QByteArray &body);

    // A URL or absolute path naming an item of this share (Destination, tagged If lists); a
    // reply when it cannot be one.
    std::variant<DocumentPath::Place, HttpReply> placeForUrl(const HttpRequest &request, QByteArray target) const;

    mutable LockTable m_locks;
};
