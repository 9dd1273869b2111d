/*
 * Answers WebDAV requests on the share by turning each request into a handler that holds or
 * produces the reply. handlerFor resolves the path and tests the preconditions, then dispatch
 * picks the method. Methods without a body do their work on the spot and return a finished reply,
 * PUT streams its body into a PutHandler, and the XML methods wait in an XmlBodyHandler until
 * their body is whole. The lock table is the state these methods share: writes ask lockedAgainst
 * before they touch the disk, and drop locks with forgetWithin only after the change has
 * succeeded. Refusals that need only the headers are made before the body is taken.
 */
#include "WebDAVShare.h"

#include "DavProperties.h"
#include "DeadProperties.h"
#include "FileOperations.h"
#include "HeaderRules.h"
#include "HttpConditions.h"
#include "IfHeader.h"
#include "UploadFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>

using DavXml::davNamespace;

namespace {
// One list serves both the OPTIONS reply and the Allow header of a 405, so a method added to
// dispatch has to be added here too.
const QByteArray allowedMethods =
    "OPTIONS, GET, HEAD, PUT, DELETE, MKCOL, COPY, MOVE, PROPFIND, PROPPATCH, LOCK, UNLOCK";

std::unique_ptr<RequestHandler> answer(HttpReply reply)
{
    return std::make_unique<FixedReplyHandler>(std::move(reply));
}

// Refusals are sent before any body is read, so a client waiting on "100 Continue" sends none.
std::unique_ptr<RequestHandler> refuse(HttpReply reply)
{
    return std::make_unique<FixedReplyHandler>(std::move(reply), true);
}

std::unique_ptr<RequestHandler> refuse(int status, const QByteArray &text)
{
    return refuse(HttpReply(status, text + '\n'));
}

// Works on the text alone, without touching the disk, so it serves share-relative and absolute
// paths alike: "/docs/a.txt" gives "/docs", and "/docs" gives "/".
QString parentOf(const QString &path)
{
    const QString parent = QFileInfo(path).path();
    return parent.isEmpty() ? QStringLiteral("/") : parent;
}

HttpReply tooLongName(const DocumentPath &share)
{
    return HttpReply(400, share.tooLongReason() + '\n');
}

// A length of "0" counts as no body. A Transfer-Encoding header counts as a body whatever its
// content, since the size is then not known up front.
bool requestHasBody(const HttpRequest &request)
{
    const QByteArray length = request.header("Content-Length");
    return (!length.isEmpty() && length.trimmed() != "0") || request.hasHeader("Transfer-Encoding");
}

// A change that failed part way, most often because another client changed the same place at the
// same moment.
HttpReply failedChange(int error, const QByteArray &what)
{
    // The text in what is used only for statuses with no wording of their own: 503 gets the shared
    // busy reply and 507 a fixed text.
    const int status = FileOperations::statusForError(error);
    if (status == 503)
        return FileOperations::busyReply();
    return HttpReply(status, status == 507 ? "Insufficient Storage\n" : what + '\n');
}

// The propstat status of a property that could not be stored: the item was taken away or
// swapped for a link (as statusForError says), or else the file system has no room for it.
QString propertyFailure(int error)
{
    // Only 403 and 409 keep their own status; every other error is reported as 507, including the
    // two limits that propertyLimitReached explains.
    const int status = FileOperations::statusForError(error);
    if (status == 403 || status == 409)
        return QStringLiteral("HTTP/1.1 %1 %2").arg(status).arg(QLatin1String(status == 403 ? "Forbidden" : "Conflict"));
    return QStringLiteral("HTTP/1.1 507 Insufficient Storage");
}

// The limit a property passed, said in its propstat; none for other failures.
QString propertyLimitReached(int error)
{
    // These two error numbers stand for limits of the property store: EFBIG for one property that
    // is too long, EDQUOT for too many properties on one item.
    if (error == EFBIG)
        return QStringLiteral("A property holds at most %1 bytes").arg(DeadProperties::longestElement);
    if (error == EDQUOT)
        return QStringLiteral("An item holds at most %1 properties").arg(DeadProperties::mostPerItem);
    return QString();
}

HttpReply xmlReply(int status, const QByteArray &xml)
{
    return HttpReply(status, xml, "application/xml; charset=utf-8");
}

// <D:error><D:condition>[<D:href>...]</D:condition></D:error>, the body of a refusal that says why.
HttpReply errorReply(int status, const QString &condition, const QString &href = QString())
{
    // The writer fills body as it goes, and writeEndDocument closes both elements still open, so
    // body may be used only after that call.
    QByteArray body;
    QXmlStreamWriter xml(&body);
    DavXml::startDocument(xml, QStringLiteral("error"));
    xml.writeStartElement(davNamespace, condition);
    if (!href.isEmpty())
        xml.writeTextElement(davNamespace, QStringLiteral("href"), href);
    xml.writeEndDocument();
    return xmlReply(status, body);
}

// PUT: the body goes to a temporary file beside its target and replaces it only when whole.
class PutHandler : public RequestHandler
{
public:
    // The initializer of m_file reads m_server and m_place, so both must stay declared before it.
    // It has to use m_place, because the place parameter has already been moved from.
    PutHandler(FileServer &server, DocumentPath::Place place)
        : m_server(server)
        , m_place(std::move(place))
        , m_file(m_server.documents().slotOf(m_place.relative).folder.get(), parentOf(m_place.absolute))
    {
    }

    // Reports a temporary file that could not be opened; an empty result lets the upload go on.
    std::optional<HttpReply> early() override
    {
        if (!m_file.isOpen())
            return failedChange(m_file.error(), "Cannot store the file");
        return std::nullopt;
    }

    bool receive(const char *data, size_t size) override { return m_file.write(data, size); }

    // The target is untouched until commit. Each way out before that discards the temporary file,
    // so a refused or broken upload leaves the earlier file as it was.
    HttpReply finish() override
    {
        if (m_file.failed()) {
            m_file.discard();
            return failedChange(m_file.error(), "Cannot store the file");
        }
        // The check gets the path of the temporary file, so it can look at the complete content
        // before that content appears under its final name.
        if (!m_server.allowsUpload(m_place.absolute, m_file.temporaryPath())) {
            m_file.discard();
            return HttpReply(403, "Upload refused\n");
        }
        // Must be read before commit, since afterwards the name exists in either case. It decides
        // between 204 for a replaced file and 201 for a new one.
        const bool existed = FileOperations::exists(m_server.documents(), m_place.relative);
        // The place named when the upload began, found again: a folder moved meanwhile is not followed.
        const DocumentPath::Slot slot = m_server.documents().slotOf(m_place.relative);
        if (!slot.folder) {
            // errno is saved first because the file calls made by discard may overwrite it.
            const int error = errno;
            m_file.discard();
            return failedChange(error, "Cannot store the file");
        }
        if (!m_file.commit(slot.folder.get(), slot.name, true))
            return failedChange(m_file.error(), "Cannot store the file");
        m_server.postUpload(m_place.absolute);
        return HttpReply(existed ? 204 : 201);
    }

private:
    // Held by reference, so the server has to outlive every upload still running.
    FileServer &m_server;
    DocumentPath::Place m_place;
    UploadFile m_file;
};

// Gathers an XML request body (up to its limit) and answers from it once it is whole.
class XmlBodyHandler : public RequestHandler
{
public:
    explicit XmlBodyHandler(std::function<HttpReply(const QByteArray &)> reply)
        : m_reply(std::move(reply))
    {
    }

    bool receive(const char *data, size_t size) override
    {
        // Tested before appending, so m_body never grows past the limit, while a body of exactly
        // the limit is accepted. This also catches bodies sent without a Content-Length, which the
        // early check in dispatch cannot measure.
        if (m_body.size() + qsizetype(size) > DavXml::maximumBodySize) {
            m_tooLarge = true;
            return false;
        }
        m_body.append(data, qsizetype(size));
        return true;
    }

    HttpReply finish() override
    {
        // An overrun is remembered by receive and answered here; the reply function never sees a
        // cut-off body.
        if (m_tooLarge)
            return HttpReply(413, "Request body too large\n");
        return m_reply(m_body);
    }

private:
    std::function<HttpReply(const QByteArray &)> m_reply;
    QByteArray m_body;
    bool m_tooLarge = false;
};

// The multistatus answer of a PROPFIND, written as the client reads it: the item first, then its
// members a few at a time straight from the folder, so a listing of any size holds one small piece
// in memory, however many clients ask at once.
class MultistatusStream
{
public:
    using Describe = std::function<DavProperties::Item(const DocumentPath::Place &, const FileOperations::Entry &)>;

    // Writes the document start and the item's own response at once, so the first call to next
    // returns them together with the first members.
    MultistatusStream(const DocumentPath &share, const DocumentPath::Place &place, const FileOperations::Entry &entry,
                      bool withMembers, DavProperties::Query query, Describe describe)
        : m_place(place)
        , m_query(std::move(query))
        , m_describe(std::move(describe))
    {
        m_buffer.open(QIODevice::WriteOnly);
        m_xml.setDevice(&m_buffer);
        DavXml::startDocument(m_xml, QStringLiteral("multistatus"));
        DavProperties::writeResponse(m_xml, m_describe(place, entry), m_query);
        // Without members the pointer stays null, and the first call to next closes the document
        // straight away.
        if (withMembers)
            m_members = std::make_unique<FileOperations::FolderEntries>(share, place.relative);
    }

    // Returns the text written since the last call. With 40 members the first piece holds the item
    // and 32 members, the second holds the other 8 and the closing tag, and later pieces are
    // empty. With exactly 32 members the second piece is the closing tag alone, so no piece is
    // empty before the document has ended.
    QByteArray next()
    {
        constexpr int membersPerPiece = 32;
        for (int count = 0; m_members && count < membersPerPiece; ++count) {
            const std::optional<FileOperations::Entry> member = m_members->next();
            if (!member) {
                m_members.reset();
                break;
            }
            DocumentPath::Place place;
            place.relative = m_members->pathOf(member->name);
            place.absolute = m_place.absolute + QLatin1Char('/') + member->name;
            DavProperties::writeResponse(m_xml, m_describe(place, *member), m_query);
        }
        // m_ended keeps the document from being closed twice, as m_members stays null on all later
        // calls.
        if (!m_members && !m_ended) {
            m_xml.writeEndDocument();
            m_ended = true;
        }
        // The piece shares the bytes until clear gives the buffer new ones, so it stays valid. The
        // seek back to the start is needed because the write position does not follow the clear;
        // without it the next piece would begin with a gap as long as this one.
        QByteArray piece = m_buffer.data();
        m_buffer.buffer().clear();
        m_buffer.seek(0);
        return piece;
    }

private:
    DocumentPath::Place m_place;
    DavProperties::Query m_query;
    Describe m_describe;
    QBuffer m_buffer;
    QXmlStreamWriter m_xml;
    std::unique_ptr<FileOperations::FolderEntries> m_members;
    bool m_ended = false;
};

// Why a lock was not granted: another one is in the way, or the share keeps no more.
HttpReply lockRefusal(LockTable::Refusal refusal)
{
    // The two full cases return 507 with the limit in the text. Conflict leaves the switch and
    // gets 423, which tells the client that the lock may be granted later.
    switch (refusal) {
    case LockTable::Refusal::ItemFull:
        return HttpReply(507, "This item holds " + QByteArray::number(LockTable::mostLocksPerItem) + " locks already\n");
    case LockTable::Refusal::TableFull:
        return HttpReply(507, "The share holds " + QByteArray::number(LockTable::mostLocks) + " locks already\n");
    case LockTable::Refusal::Conflict:
        break;
    }
    return errorReply(423, QStringLiteral("no-conflicting-lock"));
}

// Takes the token out of its angle brackets, so "<abc>" gives "abc". A token sent without brackets
// is taken as it is.
QByteArray tokenIn(const QByteArray &codedUrl)
{
    QByteArray token = codedUrl.trimmed();
    if (token.startsWith('<') && token.endsWith('>'))
        token = token.mid(1, token.size() - 2);
    return token;
}
} // namespace

WebDAVShare::WebDAVShare(const QString &uploadDirectory)
    : FileServer(uploadDirectory)
{
    // libxml2 sets up its shared state once, before request threads use it.
    xmlInitParser();
}

// The path is checked and resolved first, so all later steps can rely on a place inside the share.
// OPTIONS is answered before the conditions are looked at, so an If header or a missing item does
// not make it fail.
std::unique_ptr<RequestHandler> WebDAVShare::handlerFor(const HttpRequest &request)
{
    if (!request.path())
        return refuse(400, "Bad request target");
    if (DocumentPath::namesHiddenItem(*request.path()))
        return refuse(403, "Names starting with \".\" are not accepted");
    if (documents().namesTooLong(*request.path()))
        return refuse(tooLongName(documents()));
    const std::optional<DocumentPath::Place> place = documents().resolve(*request.path());
    if (!place)
        return refuse(403, "Forbidden");
    if (request.method() == "OPTIONS")
        return answer(options());
    if (std::optional<HttpReply> failed = failedConditions(request, *place))
        return refuse(std::move(*failed));
    return dispatch(request, *place);
}

// Whatever is passed to answer has already been carried out when this returns: a DELETE has
// removed its item by then. Only PUT and the three XML methods finish later, from their handlers.
std::unique_ptr<RequestHandler> WebDAVShare::dispatch(const HttpRequest &request, const DocumentPath::Place &place)
{
    const QByteArray method = request.method();
    if (method == "GET" || method == "HEAD")
        return answer(getOrHead(request, place));
    if (method == "PUT")
        return put(request, place);
    if (method == "DELETE")
        return answer(remove(request, place));
    if (method == "MKCOL") {
        if (requestHasBody(request))
            return refuse(415, "MKCOL takes no body");
        return answer(makeCollection(request, place));
    }
    if (method == "COPY" || method == "MOVE")
        return answer(copyOrMove(request, place, method == "MOVE"));
    const bool takesXml = method == "PROPFIND" || method == "PROPPATCH" || method == "LOCK";
    // Spares the client from sending a body that would be refused anyway. A missing length reads
    // as 0 and passes; XmlBodyHandler then counts the bytes as they arrive.
    if (takesXml && request.header("Content-Length").trimmed().toLongLong() > DavXml::maximumBodySize)
        return refuse(413, "Request body too large");
    if (method == "PROPFIND") {
        const QByteArray depth = request.header("Depth");
        // The lambda runs after this method has returned, so it keeps copies of the place and the
        // header value instead of a reference to the request.
        return std::make_unique<XmlBodyHandler>([this, place, depth](const QByteArray &body) { return propfind(place, depth, body); });
    }
    if (method == "PROPPATCH") {
        // Only locks that cover the item itself matter here: properties of members are not
        // touched, and the parent's list of names stays the same.
        if (std::optional<HttpReply> locked = lockedAgainst(request, place, false, false))
            return refuse(std::move(*locked));
        return std::make_unique<XmlBodyHandler>([this, place](const QByteArray &body) { return proppatch(place, body); });
    }
    if (method == "LOCK") {
        LockRequest lockRequest;
        // Lower-cased once here, so that lock can compare with plain "infinity".
        lockRequest.depth = request.header("Depth").trimmed().toLower();
        lockRequest.timeoutSeconds = LockTable::grantedTimeout(request.header("Timeout"));
        // A malformed If header has already been answered with 400 by failedConditions, so a
        // failed parse at this point just leaves the token list empty.
        if (const std::optional<IfHeader> header = IfHeader::parse(request.header("If")))
            lockRequest.submittedTokens = header->submittedTokens();
        return std::make_unique<XmlBodyHandler>(
            [this, place, lockRequest](const QByteArray &body) { return lock(place, lockRequest, body); });
    }
    if (method == "UNLOCK")
        return answer(unlock(request, place));
    HttpReply notAllowed(405, "Method Not Allowed\n");
    notAllowed.setHeader("Allow", allowedMethods);
    return answer(std::move(notAllowed));
}

// An empty result means that the request may go on. PROPFIND skips the HTTP conditions but not the
// If header.
std::optional<HttpReply> WebDAVShare::failedConditions(const HttpRequest &request, const DocumentPath::Place &place) const
{
    const QByteArray method = request.method();
    // GET and HEAD answer 304 as well as 412: the file reply checks them itself.
    if (method != "GET" && method != "HEAD" && method != "PROPFIND") {
        // Any failing status becomes 412 here, because 304 makes sense only for a read.
        if (HttpConditions::failedStatus(request, FileOperations::validatorsAt(documents(), place.relative)) != 0)
            return HttpReply(412, "Precondition Failed\n");
    }
    if (!request.hasHeader("If"))
        return std::nullopt;
    const std::optional<IfHeader> header = IfHeader::parse(request.header("If"));
    if (!header)
        return HttpReply(400, "Bad If header\n");
    // Limited before evaluation, since each list costs a look at the disk and at the lock table.
    if (header->conditionCount() > IfHeader::mostConditions)
        return HttpReply(431, "The If header holds more than " + QByteArray::number(IfHeader::mostConditions) + " conditions\n");
    if (!ifHeaderHolds(request, *header, place))
        return HttpReply(412, "Precondition Failed\n");
    return std::nullopt;
}

// The header holds if one of its lists holds, and a list holds if all its conditions do. For (<t1>
// [e1]) (Not <t2>) it is enough that the item is locked with t1 and has the etag e1, or that t2
// does not lock it.
bool WebDAVShare::ifHeaderHolds(const HttpRequest &request, const IfHeader &header, const DocumentPath::Place &target) const
{
    for (const IfHeader::List &list : header.lists()) {
        DocumentPath::Place place = target;
        if (!list.resource.isEmpty()) {
            // A list for a resource that cannot be resolved on this share is passed over instead
            // of failing the request, as another list may still hold.
            std::variant<DocumentPath::Place, HttpReply> tagged = placeForUrl(request, list.resource);
            if (!std::holds_alternative<DocumentPath::Place>(tagged))
                continue;
            place = std::get<DocumentPath::Place>(tagged);
        }
        const QByteArray etag = FileOperations::validatorsAt(documents(), place.relative).etag;
        QList<QByteArray> tokens;
        for (const LockTable::Lock &lock : m_locks.locksAffecting(place.relative, false))
            tokens.append(lock.token);
        const bool holds = std::all_of(list.conditions.begin(), list.conditions.end(), [&](const IfHeader::Condition &condition) {
            // An item without an etag matches no etag condition, so the same condition with Not
            // holds for it.
            const bool met = condition.isToken ? tokens.contains(condition.value)
                                               : !etag.isEmpty() && condition.value == etag;
            // Negation turns the result round: a token that is absent gives met false, which
            // passes only when the condition was written with Not.
            return met != condition.negated;
        });
        if (holds)
            return true;
    }
    return false;
}

// Returns the refusal for the first lock whose token was not submitted, or nothing if the write
// may go on. Set below for changes that take a whole tree, such as DELETE, and membership for
// those that add or remove a name in the parent folder.
std::optional<HttpReply> WebDAVShare::lockedAgainst(const HttpRequest &request, const DocumentPath::Place &place,
                                                    bool below, bool membership) const
{
    QList<LockTable::Lock> locks = m_locks.locksAffecting(place.relative, below);
    // The root has no parent within the share. For other items a lock on the parent counts too,
    // because its list of names is about to change.
    if (membership && !place.isRoot())
        locks += m_locks.locksAffecting(parentOf(place.relative), false);
    if (locks.isEmpty())
        return std::nullopt;
    QList<QByteArray> submitted;
    if (const std::optional<IfHeader> header = IfHeader::parse(request.header("If")))
        submitted = header->submittedTokens();
    // Any one holder of a shared lock may write; an exclusive lock needs its own token.
    const auto held = [&](const LockTable::Lock &lock) {
        // Shared locks stand in for each other only on the same root. With tokens s1 and s2 both
        // on "/a", sending s1 satisfies both, but a shared lock on "/a/b" still needs a token for
        // its own root.
        return submitted.contains(lock.token)
            || (!lock.exclusive && std::any_of(locks.begin(), locks.end(), [&](const LockTable::Lock &other) {
                   return !other.exclusive && other.root == lock.root && submitted.contains(other.token);
               }));
    };
    for (const LockTable::Lock &lock : std::as_const(locks)) {
        if (!held(lock))
            return errorReply(423, QStringLiteral("lock-token-submitted"), DavProperties::hrefOf(lock.root, false));
    }
    return std::nullopt;
}

HttpReply WebDAVShare::options() const
{
    HttpReply reply(200);
    // Class 2 is what tells clients that locking is offered.
    reply.setHeader("DAV", "1, 2");
    reply.setHeader("MS-Author-Via", "DAV");
    reply.setHeader("Allow", allowedMethods);
    return reply;
}

// Everything is read from the one ReadableFile, so the checks and the reply concern the same file.
HttpReply WebDAVShare::getOrHead(const HttpRequest &request, const DocumentPath::Place &place)
{
    FileOperations::ReadableFile file(documents(), place.relative);
    if (file.isBusy())
        return FileOperations::busyReply();
    if (!file.validators().exists)
        return HttpReply(404, "Not Found\n");
    if (file.validators().isDirectory)
        return HttpReply(405, "A collection has no content\n");
    HttpReply reply = FileOperations::fileReply(request, file);
    // HEAD requests, 304 answers and failed conditions send no content and are not reported as
    // downloads. Partial answers are, so a client reading in ranges causes one report per range.
    if (request.method() == "GET" && (reply.status == 200 || reply.status == 206))
        postDownload(place.absolute);
    return reply;
}

HttpReply WebDAVShare::remove(const HttpRequest &request, const DocumentPath::Place &place)
{
    if (place.isRoot())
        return HttpReply(403, "The share itself cannot be deleted\n");
    if (!FileOperations::exists(documents(), place.relative))
        return HttpReply(404, "Not Found\n");
    // The whole tree goes and its name leaves the parent, so locks below the item and on the
    // parent both count.
    if (std::optional<HttpReply> locked = lockedAgainst(request, place, true, true))
        return std::move(*locked);
    if (const int error = FileOperations::removeItem(documents(), place.relative))
        return failedChange(error, "Cannot delete");
    // Done only after the removal succeeded; a failed delete keeps its locks.
    m_locks.forgetWithin(place.relative);
    postDelete(place.absolute);
    return HttpReply(204);
}

HttpReply WebDAVShare::makeCollection(const HttpRequest &request, const DocumentPath::Place &place)
{
    if (FileOperations::exists(documents(), place.relative))
        return HttpReply(405, "Already exists\n");
    // Missing parents are not made on the way: a MKCOL of "/a/b" without "/a" is a conflict.
    if (!FileOperations::isDirectory(documents(), parentOf(place.relative)))
        return HttpReply(409, "No parent collection\n");
    if (std::optional<HttpReply> locked = lockedAgainst(request, place, false, true))
        return std::move(*locked);
    // EEXIST means that the name appeared after the check above, so the client gets the same
    // answer as if it had been there from the start.
    if (const int error = FileOperations::createDirectory(documents(), place.relative))
        return error == EEXIST ? HttpReply(405, "Already exists\n") : failedChange(error, "Cannot create the collection");
    postCreateDirectory(place.absolute);
    return HttpReply(201);
}

// Serves the Destination header and the resource tags of the If header. It accepts a full URL or a
// path starting with a slash, and returns either the place or the reply that explains the refusal.
std::variant<DocumentPath::Place, HttpReply> WebDAVShare::placeForUrl(const HttpRequest &request, QByteArray target) const
{
    target = target.trimmed();
    if (target.isEmpty())
        return HttpReply(400, "No Destination\n");
    const qsizetype schemeEnd = target.indexOf("://");
    if (schemeEnd > 0) {
        const QByteArray scheme = target.left(schemeEnd).toLower();
        const qsizetype pathStart = target.indexOf('/', schemeEnd + 3);
        const QByteArray authority = target.mid(schemeEnd + 3, pathStart < 0 ? -1 : pathStart - schemeEnd - 3);
        // Only this server, under the name the client itself used for it.
        const QByteArray host = request.header("Host");
        if (scheme != "http" || host.isEmpty() || authority.compare(host, Qt::CaseInsensitive) != 0)
            return HttpReply(502, "Destination is not on this server\n");
        target = pathStart < 0 ? QByteArray("/") : target.mid(pathStart);
    } else if (!target.startsWith('/')) {
        return HttpReply(400, "Bad Destination\n");
    }
    // The query is cut off before decoding, so a question mark written as %3F stays part of the
    // name.
    const qsizetype cut = target.indexOf('?');
    if (cut >= 0)
        target.truncate(cut);
    const std::optional<QString> path = DocumentPath::utf8(DocumentPath::percentDecode(target));
    if (!path)
        return HttpReply(400, "Bad Destination\n");
    // The same name rules as for the request path in handlerFor, so a destination cannot reach a
    // name that a direct request could not.
    if (DocumentPath::namesHiddenItem(*path))
        return HttpReply(403, "Names starting with \".\" are not accepted\n");
    if (documents().namesTooLong(*path))
        return tooLongName(documents());
    const std::optional<DocumentPath::Place> place = documents().resolve(*path);
    if (!place)
        return HttpReply(403, "Forbidden Destination\n");
    return *place;
}

// Checks that need no change come first, then the locks, and only then is an existing target
// removed or replaced. Keep that order: a refusal after the removal would cost the client its old
// target.
HttpReply WebDAVShare::copyOrMove(const HttpRequest &request, const DocumentPath::Place &source, bool move)
{
    if (source.isRoot())
        return HttpReply(403, "The share itself cannot be copied or moved\n");
    const std::optional<FileOperations::Entry> entry = FileOperations::entryAt(documents(), source.relative);
    if (!entry)
        return HttpReply(404, "Not Found\n");
    std::variant<DocumentPath::Place, HttpReply> found = placeForUrl(request, request.header("Destination"));
    if (HttpReply *refusal = std::get_if<HttpReply>(&found))
        return std::move(*refusal);
    const DocumentPath::Place target = std::get<DocumentPath::Place>(found);
    // The added slash limits the last test to real descendants: "/a" may go to "/ab" but not to
    // "/a/b", which would put a folder inside itself.
    if (target.isRoot() || target.relative == source.relative
        || target.relative.startsWith(source.relative + QLatin1Char('/')))
        return HttpReply(403, "Bad Destination\n");
    if (!FileOperations::isDirectory(documents(), parentOf(target.relative)))
        return HttpReply(409, "No parent collection\n");
    // The name rule applies to files only; a folder may have any name that placeForUrl accepts.
    if (!entry->isDirectory && !isFileNameAllowed(QFileInfo(target.absolute).fileName()))
        return HttpReply(403, "File type not allowed\n");
    const QByteArray depth = request.header("Depth").trimmed().toLower();
    if (entry->isDirectory && depth == "1")
        return HttpReply(400, "Depth must be 0 or infinity\n");
    // Depth 0 is valid for copying a folder but not for moving one, as its members would be left
    // without a parent. No header counts as infinity.
    if (move && entry->isDirectory && !depth.isEmpty() && depth != "infinity")
        return HttpReply(400, "A collection moves whole\n");
    const bool existed = FileOperations::exists(documents(), target.relative);
    // Only "F" prevents replacing; a missing header or any other value allows it.
    if (existed && request.header("Overwrite").trimmed().toUpper() == "F")
        return HttpReply(412, "Destination exists\n");
    // A copy only reads its source, so locks on the source matter to a move alone.
    if (move) {
        if (std::optional<HttpReply> locked = lockedAgainst(request, source, true, true))
            return std::move(*locked);
    }
    if (std::optional<HttpReply> locked = lockedAgainst(request, target, true, true))
        return std::move(*locked);
    // A copy takes the place of what is there in one step, once it is whole, except a file in
    // place of a collection; a move is a rename, which replaces only a file with a file.
    const bool collectionThere = existed && FileOperations::isDirectory(documents(), target.relative);
    // A move clears the target first unless file replaces file: folder onto folder, folder onto
    // file and file onto folder all need it. A copy does so only for a file onto a folder.
    const bool emptyFirst = move ? existed && (entry->isDirectory || collectionThere) : collectionThere && !entry->isDirectory;
    if (emptyFirst) {
        if (const int error = FileOperations::removeItem(documents(), target.relative))
            return failedChange(error, "Cannot replace the destination");
    }
    // Depth 0 passes false for a COPY and every other accepted depth passes true. A move ignores
    // the depth here, as its value was checked above.
    const int error = move ? FileOperations::moveItem(documents(), source.relative, target.relative, true)
                           : FileOperations::copyItem(documents(), source.relative, target.relative, depth != "0",
                                                      &DeadProperties::copy);
    if (error != 0) {
        if (!FileOperations::exists(documents(), source.relative))
            return HttpReply(404, "Not Found\n"); // another client took it away
        return failedChange(error, move ? "Cannot move" : "Cannot copy");
    }
    // The locks belonged to what has just been replaced, so they go only when something was there
    // and the operation succeeded.
    if (existed)
        m_locks.forgetWithin(target.relative);
    if (move) {
        // Locks stay with the place, not the item: the moved item leaves its locks behind.
        m_locks.forgetWithin(source.relative);
        postMove(source.absolute, target.absolute);
    } else {
        postCopy(source.absolute, target.absolute);
    }
    return HttpReply(existed ? 204 : 201);
}

// All these checks need only the headers and the disk, so a PUT that cannot succeed is refused
// before its body is uploaded.
std::unique_ptr<RequestHandler> WebDAVShare::put(const HttpRequest &request, const DocumentPath::Place &place)
{
    if (std::optional<QByteArray> partial = HeaderRules::partialBodyRefusal(request))
        return refuse(400, *partial);
    if (place.isRoot() || FileOperations::isDirectory(documents(), place.relative))
        return refuse(405, "Cannot PUT a collection");
    if (!FileOperations::isDirectory(documents(), parentOf(place.relative)))
        return refuse(409, "No parent collection");
    if (!isFileNameAllowed(QFileInfo(place.absolute).fileName()))
        return refuse(403, "File type not allowed");
    // Writing to an existing file leaves the parent's list of names alone, so a lock on the parent
    // counts only when the PUT would add a new name.
    if (std::optional<HttpReply> locked = lockedAgainst(request, place, false, !FileOperations::exists(documents(), place.relative)))
        return refuse(std::move(*locked));
    return std::make_unique<PutHandler>(*this, place);
}

HttpReply WebDAVShare::unlock(const HttpRequest &request, const DocumentPath::Place &place)
{
    const QByteArray token = tokenIn(request.header("Lock-Token"));
    if (token.isEmpty())
        return HttpReply(400, "No Lock-Token\n");
    // Both the token and the place must fit: a known token sent to an unrelated path releases
    // nothing.
    if (!m_locks.release(token, place.relative))
        return errorReply(409, QStringLiteral("lock-token-matches-request-uri"));
    return HttpReply(204);
}

HttpReply WebDAVShare::propfind(const DocumentPath::Place &place, const QByteArray &depthHeader, const QByteArray &body)
{
    const std::optional<DavProperties::Query> query = DavProperties::queryOf(body);
    if (!query)
        return HttpReply(400, "Bad PROPFIND body\n");
    const QByteArray depth = depthHeader.trimmed();
    // A missing Depth header means infinity in WebDAV, so it is refused in the same way as an
    // explicit "infinity".
    if (depth != "0" && depth != "1")
        return errorReply(403, QStringLiteral("propfind-finite-depth"));
    const std::optional<FileOperations::Entry> entry = FileOperations::entryAt(documents(), place.relative);
    if (!entry || !FileOperations::validatorsAt(documents(), place.relative).exists)
        return HttpReply(404, "Not Found\n");
    // Called while the reply is being read, once per item, so locks and stored properties are
    // looked up when the item is written and not gathered beforehand. It holds this, so the share
    // must outlive the reply.
    const auto describe = [this](const DocumentPath::Place &itemPlace, const FileOperations::Entry &itemEntry) {
        return DavProperties::Item {itemPlace, itemEntry, m_locks.locksAffecting(itemPlace.relative, false),
                                    DeadProperties::all(documents(), itemPlace.relative)};
    };
    // The stream cannot be copied, so it is shared: each copy of the reply's function continues
    // the same listing.
    const auto stream = std::make_shared<MultistatusStream>(documents(), place, *entry, entry->isDirectory && depth == "1",
                                                            *query, describe);
    HttpReply reply(207);
    reply.setHeader("Content-Type", "application/xml; charset=utf-8");
    reply.stream = [stream] { return stream->next(); };
    return reply;
}

HttpReply WebDAVShare::proppatch(const DocumentPath::Place &place, const QByteArray &body)
{
    const std::optional<QList<DavProperties::Change>> changes = DavProperties::changesOf(body);
    if (!changes)
        return HttpReply(400, "Bad PROPPATCH body\n");
    if (!FileOperations::exists(documents(), place.relative))
        return HttpReply(404, "Not Found\n");
    // All or nothing: the live properties belong to the server, and one refusal fails the rest.
    struct Outcome
    {
        DavXml::Name name;
        QString status;
        QString description;
    };
    QList<Outcome> outcomes;
    // Settled before the loop starts, so a request that names a property of the DAV namespace
    // stores nothing at all.
    const bool protectedAsked = std::any_of(changes->begin(), changes->end(),
                                            [](const DavProperties::Change &change) { return change.name.space == davNamespace; });
    bool failed = protectedAsked;
    // With protectedAsked, the changes x, DAV:y and z get 424, 403 and 424, and the store is not
    // called. Otherwise they run in the order sent; an empty element means removal, and once one
    // fails the later ones are not tried and get 424.
    for (const DavProperties::Change &change : *changes) {
        QString status = QStringLiteral("HTTP/1.1 200 OK");
        QString description;
        if (protectedAsked) {
            status = change.name.space == davNamespace ? QStringLiteral("HTTP/1.1 403 Forbidden")
                                                       : QStringLiteral("HTTP/1.1 424 Failed Dependency");
        } else if (failed) {
            status = QStringLiteral("HTTP/1.1 424 Failed Dependency");
        } else if (const int error = change.element.isEmpty()
                       ? DeadProperties::remove(documents(), place.relative, change.name)
                       : DeadProperties::set(documents(), place.relative, change.name, change.element)) {
            status = propertyFailure(error);
            description = propertyLimitReached(error);
            failed = true;
        }
        outcomes.append({change.name, status, description});
    }
    QByteArray reply;
    QXmlStreamWriter xml(&reply);
    DavXml::startDocument(xml, QStringLiteral("multistatus"));
    xml.writeStartElement(davNamespace, QStringLiteral("response"));
    xml.writeTextElement(davNamespace, QStringLiteral("href"), DavProperties::hrefOf(place.relative, FileOperations::isDirectory(documents(), place.relative)));
    // Each property gets a propstat of its own, in the order of the request, even where statuses
    // are equal.
    for (const Outcome &outcome : std::as_const(outcomes))
        DavProperties::writePropstat(xml, outcome.status, [&] { xml.writeEmptyElement(outcome.name.space, outcome.name.local); },
                                     outcome.description);
    xml.writeEndDocument();
    return xmlReply(207, reply);
}

// An empty body refreshes a lock the client already holds; a body asks for a new one. Both ways
// end with granted set and share the reply at the end.
HttpReply WebDAVShare::lock(const DocumentPath::Place &place, const LockRequest &request, const QByteArray &body)
{
    std::optional<LockTable::Lock> granted;
    bool created = false;
    if (body.trimmed().isEmpty()) {
        // A refresh: the lock is named in the If header.
        for (const QByteArray &token : request.submittedTokens) {
            // The assignment inside the condition is intended: tokens are tried in turn, and the
            // first one that can be refreshed for this place is kept.
            if ((granted = m_locks.refresh(token, place.relative, request.timeoutSeconds)))
                break;
        }
        if (!granted)
            return HttpReply(412, "No lock to refresh\n");
    } else {
        const std::optional<DavXml::Document> document = DavXml::Document::parse(body);
        if (!document || !DavXml::nameOf(document->root()).isDav("lockinfo"))
            return HttpReply(400, "Bad LOCK body\n");
        const xmlNode *scope = DavXml::davChild(document->root(), "lockscope");
        const xmlNode *type = DavXml::davChild(document->root(), "locktype");
        if (!scope || !type || !DavXml::davChild(type, "write"))
            return HttpReply(400, "Only write locks are offered\n");
        // Exclusive wins if the body names both scopes; a body with neither is refused.
        const bool exclusive = DavXml::davChild(scope, "exclusive") != nullptr;
        if (!exclusive && !DavXml::davChild(scope, "shared"))
            return HttpReply(400, "Bad lock scope\n");
        // No Depth header counts as infinity, because the call to acquire below only compares with
        // "0".
        if (!request.depth.isEmpty() && request.depth != "0" && request.depth != "infinity")
            return HttpReply(400, "Depth must be 0 or infinity\n");
        const xmlNode *owner = DavXml::davChild(document->root(), "owner");
        const bool exists = FileOperations::exists(documents(), place.relative);
        // A missing name will be created as a file, so it has to meet the parent and file name
        // rules that apply to a PUT.
        if (!exists) {
            if (!FileOperations::isDirectory(documents(), parentOf(place.relative)))
                return HttpReply(409, "No parent collection\n");
            if (!isFileNameAllowed(QFileInfo(place.absolute).fileName()))
                return HttpReply(403, "File type not allowed\n");
        }
        const QByteArray ownerElement = owner ? DavXml::standalone(owner) : QByteArray();
        // Measured on the whole serialized element, tags included, not just on the text inside it.
        if (ownerElement.size() > LockTable::longestOwner)
            return HttpReply(413, "The lock owner is longer than " + QByteArray::number(LockTable::longestOwner) + " bytes\n");
        // The lock is taken before the file is made, so a refused lock leaves no empty file
        // behind.
        const LockTable::Acquired acquired = m_locks.acquire(place.relative, exclusive, request.depth != "0", ownerElement,
                                                             request.timeoutSeconds);
        if (!acquired.lock)
            return lockRefusal(acquired.refusal);
        granted = acquired.lock;
        // Locking an unmapped name reserves it with an empty file, as a later PUT fills it. One
        // that another client made meanwhile is locked as it is.
        if (!exists) {
            const int error = FileOperations::createEmptyFile(documents(), place.relative);
            if (error != 0 && error != EEXIST) {
                // Undoes the lock, so that no name stays locked for a file that could not be made.
                m_locks.release(granted->token, place.relative);
                return failedChange(error, "Cannot create the file");
            }
            // Stays false if another client made the file first; the reply is then 200 instead of
            // 201.
            created = error == 0;
        }
    }
    QByteArray reply;
    QXmlStreamWriter xml(&reply);
    DavXml::startDocument(xml, QStringLiteral("prop"));
    xml.writeStartElement(davNamespace, QStringLiteral("lockdiscovery"));
    DavProperties::writeActiveLock(xml, *granted, FileOperations::isDirectory(documents(), granted->root));
    xml.writeEndDocument();
    HttpReply answer = xmlReply(created ? 201 : 200, reply);
    // The brackets are part of the header's form; tokenIn removes them again when the client sends
    // the token back with UNLOCK.
    answer.setHeader("Lock-Token", '<' + granted->token + '>');
    return answer;
}
