#include "WebDAVShare.h"

#include "FileOperations.h"
#include "MimeTypes.h"
#include "UploadFile.h"

#include <QFileInfo>
#include <QUuid>
#include <QXmlStreamWriter>

#include <cerrno>

namespace {
const QString davNamespace = QStringLiteral("DAV:");

// Opens a DAV: document at its root element; the writer closes what is open at the end.
void startDavDocument(QXmlStreamWriter &xml, const QString &root)
{
    xml.writeStartDocument();
    xml.writeNamespace(davNamespace, QStringLiteral("D"));
    xml.writeStartElement(davNamespace, root);
}

std::unique_ptr<RequestHandler> answer(HttpReply reply)
{
    return std::make_unique<FixedReplyHandler>(std::move(reply));
}

// Refusals are sent before any body is read, so a client waiting on "100 Continue" sends none.
std::unique_ptr<RequestHandler> refuse(int status, const QByteArray &text)
{
    return std::make_unique<FixedReplyHandler>(HttpReply(status, text + '\n'), true);
}

bool touchesTemporaryFile(const DocumentPath::Place &place)
{
    for (const QString &component : place.relative.split(QLatin1Char('/'))) {
        if (UploadFile::isTemporaryName(component))
            return true;
    }
    return false;
}

QString parentOf(const QString &absolute)
{
    return QFileInfo(absolute).path();
}

bool requestHasBody(const HttpRequest &request)
{
    const QByteArray length = request.header("Content-Length");
    return (!length.isEmpty() && length.trimmed() != "0") || request.hasHeader("Transfer-Encoding");
}

// PUT: the body goes to a temporary file beside its target and replaces it only when whole.
class PutHandler : public RequestHandler
{
public:
    PutHandler(FileServer &server, DocumentPath::Place place)
        : m_server(server)
        , m_place(std::move(place))
        , m_file(parentOf(m_place.absolute))
    {
    }

    std::optional<HttpReply> early() override
    {
        if (!m_file.isOpen())
            return HttpReply(500, "Cannot store the file\n");
        return std::nullopt;
    }

    bool receive(const char *data, size_t size) override { return m_file.write(data, size); }

    HttpReply finish() override
    {
        if (m_file.failed()) {
            const int error = m_file.error();
            const bool full = error == ENOSPC || error == EFBIG || error == EDQUOT;
            return HttpReply(full ? 507 : 500, full ? "Insufficient Storage\n" : "Cannot store the file\n");
        }
        if (!m_server.allowsUpload(m_place.absolute, m_file.temporaryPath()))
            return HttpReply(403, "Upload refused\n");
        const bool existed = FileOperations::exists(m_place.absolute);
        if (!m_file.commit(m_place.absolute, true))
            return HttpReply(500, "Cannot store the file\n");
        m_server.postUpload(m_place.absolute);
        return HttpReply(existed ? 204 : 201);
    }

private:
    FileServer &m_server;
    DocumentPath::Place m_place;
    UploadFile m_file;
};

// Bodies of PROPFIND and LOCK are read and dropped: every property is answered.
class DeferredHandler : public RequestHandler
{
public:
    explicit DeferredHandler(std::function<HttpReply()> reply)
        : m_reply(std::move(reply))
    {
    }
    HttpReply finish() override { return m_reply(); }

private:
    std::function<HttpReply()> m_reply;
};

void writeResponse(QXmlStreamWriter &xml, const DocumentPath::Place &place, const FileOperations::Entry &entry)
{
    QByteArray href = DocumentPath::percentEncodePath(place.relative);
    if (entry.isDirectory && !href.endsWith('/'))
        href += '/';
    xml.writeStartElement(davNamespace, QStringLiteral("response"));
    xml.writeTextElement(davNamespace, QStringLiteral("href"), QString::fromLatin1(href));
    xml.writeStartElement(davNamespace, QStringLiteral("propstat"));
    xml.writeStartElement(davNamespace, QStringLiteral("prop"));
    xml.writeStartElement(davNamespace, QStringLiteral("resourcetype"));
    if (entry.isDirectory)
        xml.writeEmptyElement(davNamespace, QStringLiteral("collection"));
    xml.writeEndElement();
    if (!place.isRoot())
        xml.writeTextElement(davNamespace, QStringLiteral("displayname"), entry.name);
    xml.writeTextElement(davNamespace, QStringLiteral("creationdate"),
                         entry.created.toUTC().toString(Qt::ISODate));
    xml.writeTextElement(davNamespace, QStringLiteral("getlastmodified"),
                         QString::fromLatin1(FileOperations::httpDate(entry.modified)));
    if (!entry.isDirectory) {
        xml.writeTextElement(davNamespace, QStringLiteral("getcontentlength"), QString::number(entry.size));
        xml.writeTextElement(davNamespace, QStringLiteral("getcontenttype"), MimeTypes::typeForFileName(entry.name));
    }
    xml.writeEndElement(); // prop
    xml.writeTextElement(davNamespace, QStringLiteral("status"), QStringLiteral("HTTP/1.1 200 OK"));
    xml.writeEndElement(); // propstat
    xml.writeEndElement(); // response
}

HttpReply xmlReply(int status, const QByteArray &xml)
{
    return HttpReply(status, xml, "application/xml; charset=utf-8");
}
} // namespace

WebDAVShare::WebDAVShare(const QString &uploadDirectory)
    : FileServer(uploadDirectory)
{
}

std::unique_ptr<RequestHandler> WebDAVShare::handlerFor(const HttpRequest &request)
{
    if (!request.path())
        return refuse(400, "Bad request target");
    const std::optional<DocumentPath::Place> place = documents().resolve(*request.path());
    if (!place || touchesTemporaryFile(*place))
        return refuse(403, "Forbidden");
    const QByteArray method = request.method();
    if (method == "OPTIONS")
        return answer(options());
    if (method == "GET" || method == "HEAD")
        return answer(getOrHead(request, *place));
    if (method == "PUT")
        return put(request, *place);
    if (method == "DELETE")
        return answer(remove(*place));
    if (method == "MKCOL") {
        if (requestHasBody(request))
            return refuse(415, "MKCOL takes no body");
        return answer(makeCollection(request, *place));
    }
    if (method == "COPY" || method == "MOVE")
        return answer(copyOrMove(request, *place, method == "MOVE"));
    if (method == "PROPFIND") {
        const DocumentPath::Place target = *place;
        const QByteArray depth = request.header("Depth");
        return std::make_unique<DeferredHandler>([this, target, depth] { return propfind(target, depth); });
    }
    if (method == "LOCK") {
        const DocumentPath::Place target = *place;
        const QByteArray timeout = request.header("Timeout");
        return std::make_unique<DeferredHandler>([this, target, timeout] { return lock(target, timeout); });
    }
    if (method == "UNLOCK")
        return answer(HttpReply(204));
    HttpReply notAllowed(405, "Method Not Allowed\n");
    notAllowed.setHeader("Allow", "OPTIONS, GET, HEAD, PUT, DELETE, MKCOL, COPY, MOVE, PROPFIND, LOCK, UNLOCK");
    return answer(std::move(notAllowed));
}

HttpReply WebDAVShare::options() const
{
    HttpReply reply(200);
    // Class 2 is announced because Finder mounts read-only without it; LOCK is answered below.
    reply.setHeader("DAV", "1, 2");
    reply.setHeader("MS-Author-Via", "DAV");
    reply.setHeader("Allow", "OPTIONS, GET, HEAD, PUT, DELETE, MKCOL, COPY, MOVE, PROPFIND, LOCK, UNLOCK");
    return reply;
}

HttpReply WebDAVShare::getOrHead(const HttpRequest &request, const DocumentPath::Place &place)
{
    const std::optional<FileOperations::Entry> entry = FileOperations::entryAt(place.absolute);
    if (!entry || !QFileInfo(place.absolute).exists())
        return HttpReply(404, "Not Found\n");
    if (entry->isDirectory)
        return HttpReply(405, "A collection has no content\n");
    HttpReply reply = FileOperations::fileReply(request, place.absolute);
    if (request.method() == "GET" && (reply.status == 200 || reply.status == 206))
        postDownload(place.absolute);
    return reply;
}

HttpReply WebDAVShare::remove(const DocumentPath::Place &place)
{
    if (place.isRoot())
        return HttpReply(403, "The share itself cannot be deleted\n");
    if (!FileOperations::exists(place.absolute))
        return HttpReply(404, "Not Found\n");
    if (!FileOperations::removeItem(place.absolute))
        return HttpReply(500, "Cannot delete\n");
    postDelete(place.absolute);
    return HttpReply(204);
}

HttpReply WebDAVShare::makeCollection(const HttpRequest &, const DocumentPath::Place &place)
{
    if (FileOperations::exists(place.absolute))
        return HttpReply(405, "Already exists\n");
    if (!FileOperations::isDirectory(parentOf(place.absolute)))
        return HttpReply(409, "No parent collection\n");
    if (!FileOperations::createDirectory(place.absolute))
        return HttpReply(500, "Cannot create the collection\n");
    postCreateDirectory(place.absolute);
    return HttpReply(201);
}

std::variant<DocumentPath::Place, HttpReply> WebDAVShare::destination(const HttpRequest &request) const
{
    QByteArray target = request.header("Destination").trimmed();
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
    const qsizetype cut = target.indexOf('?');
    if (cut >= 0)
        target.truncate(cut);
    const std::optional<QString> path = DocumentPath::utf8(DocumentPath::percentDecode(target));
    if (!path)
        return HttpReply(400, "Bad Destination\n");
    const std::optional<DocumentPath::Place> place = documents().resolve(*path);
    if (!place || touchesTemporaryFile(*place))
        return HttpReply(403, "Forbidden Destination\n");
    return *place;
}

HttpReply WebDAVShare::copyOrMove(const HttpRequest &request, const DocumentPath::Place &source, bool move)
{
    if (source.isRoot())
        return HttpReply(403, "The share itself cannot be copied or moved\n");
    const std::optional<FileOperations::Entry> entry = FileOperations::entryAt(source.absolute);
    if (!entry)
        return HttpReply(404, "Not Found\n");
    std::variant<DocumentPath::Place, HttpReply> found = destination(request);
    if (HttpReply *refusal = std::get_if<HttpReply>(&found))
        return std::move(*refusal);
    const DocumentPath::Place target = std::get<DocumentPath::Place>(found);
    if (target.isRoot() || target.relative == source.relative
        || target.relative.startsWith(source.relative + QLatin1Char('/')))
        return HttpReply(403, "Bad Destination\n");
    if (!FileOperations::isDirectory(parentOf(target.absolute)))
        return HttpReply(409, "No parent collection\n");
    if (!entry->isDirectory && !isFileNameAllowed(QFileInfo(target.absolute).fileName()))
        return HttpReply(403, "File type not allowed\n");
    const QByteArray depth = request.header("Depth").trimmed().toLower();
    if (entry->isDirectory && depth == "1")
        return HttpReply(400, "Depth must be 0 or infinity\n");
    if (move && entry->isDirectory && !depth.isEmpty() && depth != "infinity")
        return HttpReply(400, "A collection moves whole\n");
    const bool existed = FileOperations::exists(target.absolute);
    if (existed) {
        if (request.header("Overwrite").trimmed().toUpper() == "F")
            return HttpReply(412, "Destination exists\n");
        if (!FileOperations::removeItem(target.absolute))
            return HttpReply(500, "Cannot replace the destination\n");
    }
    if (move) {
        if (!FileOperations::moveItem(source.absolute, target.absolute))
            return HttpReply(500, "Cannot move\n");
        postMove(source.absolute, target.absolute);
    } else {
        if (!FileOperations::copyItem(source.absolute, target.absolute, depth != "0"))
            return HttpReply(500, "Cannot copy\n");
        postCopy(source.absolute, target.absolute);
    }
    return HttpReply(existed ? 204 : 201);
}

HttpReply WebDAVShare::propfind(const DocumentPath::Place &place, const QByteArray &depthHeader) const
{
    const QByteArray depth = depthHeader.trimmed();
    if (depth != "0" && depth != "1") {
        QByteArray body;
        QXmlStreamWriter xml(&body);
        startDavDocument(xml, QStringLiteral("error"));
        xml.writeEmptyElement(davNamespace, QStringLiteral("propfind-finite-depth"));
        xml.writeEndDocument();
        return xmlReply(403, body);
    }
    const std::optional<FileOperations::Entry> entry = FileOperations::entryAt(place.absolute);
    if (!entry || !QFileInfo(place.absolute).exists())
        return HttpReply(404, "Not Found\n");
    QByteArray body;
    QXmlStreamWriter xml(&body);
    startDavDocument(xml, QStringLiteral("multistatus"));
    writeResponse(xml, place, *entry);
    if (entry->isDirectory && depth == "1") {
        for (const FileOperations::Entry &child : FileOperations::listDirectory(place.absolute)) {
            DocumentPath::Place childPlace;
            childPlace.relative = (place.isRoot() ? QString() : place.relative) + QLatin1Char('/') + child.name;
            childPlace.absolute = place.absolute + QLatin1Char('/') + child.name;
            writeResponse(xml, childPlace, child);
        }
    }
    xml.writeEndDocument();
    return xmlReply(207, body);
}

HttpReply WebDAVShare::lock(const DocumentPath::Place &place, const QByteArray &timeout) const
{
    if (!FileOperations::isDirectory(parentOf(place.absolute)) && !place.isRoot())
        return HttpReply(409, "No parent collection\n");
    const QByteArray token = "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QByteArray body;
    QXmlStreamWriter xml(&body);
    startDavDocument(xml, QStringLiteral("prop"));
    xml.writeStartElement(davNamespace, QStringLiteral("lockdiscovery"));
    xml.writeStartElement(davNamespace, QStringLiteral("activelock"));
    xml.writeStartElement(davNamespace, QStringLiteral("locktype"));
    xml.writeEmptyElement(davNamespace, QStringLiteral("write"));
    xml.writeEndElement();
    xml.writeStartElement(davNamespace, QStringLiteral("lockscope"));
    xml.writeEmptyElement(davNamespace, QStringLiteral("exclusive"));
    xml.writeEndElement();
    xml.writeTextElement(davNamespace, QStringLiteral("depth"), QStringLiteral("0"));
    xml.writeTextElement(davNamespace, QStringLiteral("timeout"),
                         timeout.isEmpty() ? QStringLiteral("Second-600") : QString::fromLatin1(timeout.split(',').first().trimmed()));
    xml.writeStartElement(davNamespace, QStringLiteral("locktoken"));
    xml.writeTextElement(davNamespace, QStringLiteral("href"), QString::fromLatin1(token));
    xml.writeEndElement();
    xml.writeStartElement(davNamespace, QStringLiteral("lockroot"));
    xml.writeTextElement(davNamespace, QStringLiteral("href"), QString::fromLatin1(DocumentPath::percentEncodePath(place.relative)));
    xml.writeEndElement();
    xml.writeEndDocument();
    HttpReply reply = xmlReply(200, body);
    reply.setHeader("Lock-Token", '<' + token + '>');
    return reply;
}

std::unique_ptr<RequestHandler> WebDAVShare::put(const HttpRequest &, const DocumentPath::Place &place)
{
    if (place.isRoot() || FileOperations::isDirectory(place.absolute))
        return refuse(405, "Cannot PUT a collection");
    if (!FileOperations::isDirectory(parentOf(place.absolute)))
        return refuse(409, "No parent collection");
    if (!isFileNameAllowed(QFileInfo(place.absolute).fileName()))
        return refuse(403, "File type not allowed");
    return std::make_unique<PutHandler>(*this, place);
}
