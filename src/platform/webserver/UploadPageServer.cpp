#include "UploadPageServer.h"

#include "Bundle.h"
#include "FileOperations.h"
#include "HeaderRules.h"
#include "Log.h"
#include "UploadFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <vector>
#include <microhttpd.h>

namespace {
constexpr qsizetype fieldLimit = 16 * 1024;
// The page's forms send one to three fields; each is kept until the form ends.
constexpr int mostFields = 16;

// The localized texts of the page and its script.
constexpr const char *pageTextKeys[] = {
    "UPLOAD_PAGE_FOLDER", "UPLOAD_PAGE_ALL_FILES", "UPLOAD_PAGE_UPLOAD", "UPLOAD_PAGE_NEW_FOLDER",
    "UPLOAD_PAGE_REFRESH", "UPLOAD_PAGE_NAME", "UPLOAD_PAGE_SIZE", "UPLOAD_PAGE_MODIFIED",
    "UPLOAD_PAGE_ACTIONS", "UPLOAD_PAGE_EMPTY", "UPLOAD_PAGE_MOVE", "UPLOAD_PAGE_DELETE",
    "UPLOAD_PAGE_MOVE_PROMPT", "UPLOAD_PAGE_DELETE_CONFIRM", "UPLOAD_PAGE_FOLDER_PROMPT", "UPLOAD_PAGE_UPLOADING",
    "UPLOAD_PAGE_FAILED", "UPLOAD_PAGE_TYPE_REFUSED", "UPLOAD_PAGE_DOT_REFUSED", "UPLOAD_PAGE_FILE_REFUSED",
    "UPLOAD_PAGE_NO_SPACE", "UPLOAD_PAGE_NAME_TAKEN", "UPLOAD_PAGE_NOT_FOUND", "UPLOAD_PAGE_NOT_ALLOWED",
    "UPLOAD_PAGE_CONNECTION_LOST", "UPLOAD_PAGE_SERVER_ERROR",
};

// The page's own texts by key, in the application's language.
QMap<QString, QString> pageTexts()
{
    QMap<QString, QString> texts;
    for (const char *key : pageTextKeys)
        texts.insert(QLatin1String(key), Bundle::localizedString(QLatin1String(key)));
    return texts;
}

HttpReply jsonReply(int status, const QJsonValue &value)
{
    const QByteArray body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    HttpReply reply(status, body, "application/json; charset=utf-8");
    reply.setHeader("Cache-Control", "no-store");
    return reply;
}

HttpReply jsonError(int status, const QString &message)
{
    return jsonReply(status, QJsonObject {{QStringLiteral("error"), message}});
}

std::unique_ptr<RequestHandler> answer(HttpReply reply, bool beforeBody = false)
{
    return std::make_unique<FixedReplyHandler>(std::move(reply), beforeBody);
}

QString failureText(int status, const QString &what)
{
    return status == 507 ? QStringLiteral("Insufficient storage") : status == 503 ? QString::fromLatin1(FileOperations::busyReason) : what;
}

// A change that failed part way, most often because another client changed the same place at the
// same moment; `source`, when given, is the item that may have been taken away.
HttpReply failed(int error, const DocumentPath &share, const QString &source, const QString &what)
{
    if (!source.isEmpty() && !FileOperations::exists(share, source))
        return jsonError(404, QStringLiteral("Not found"));
    const int status = FileOperations::statusForError(error);
    return jsonError(status, failureText(status, what));
}

// A place named by a form field or query argument (already decoded once), or none.
std::optional<DocumentPath::Place> placeFor(const DocumentPath &documents, const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    return documents.resolve(*path);
}

// A name longer than the file system holds could never be made nor found: the client hears why
// (as WebDAV clients do), rather than a bare refusal.
std::optional<HttpReply> tooLongNameIn(const DocumentPath &documents, const QStringList &paths)
{
    for (const QString &path : paths) {
        if (documents.namesTooLong(path))
            return jsonError(400, QString::fromUtf8(documents.tooLongReason()));
    }
    return std::nullopt;
}

// A folder's listing as a JSON array, made as it is sent a few items at a time, so that parallel
// listings of a big folder hold one small piece each, beside the folder's sorted names (at most a
// run of SortedNames in memory), however slowly their clients read. Folders come first, each group
// in name order, as file managers show them.
class ListingStream
{
public:
    ListingStream(const DocumentPath &share, const QString &folder)
        : m_items(share, folder)
    {
    }

    bool isOpen() const { return m_items.isOpen(); }

    QByteArray next()
    {
        if (m_ended)
            return QByteArray();
        constexpr int itemsPerPiece = 32;
        QByteArray piece = m_started ? QByteArray() : QByteArray("[");
        for (int count = 0; count < itemsPerPiece; ++count) {
            const std::optional<FileOperations::Entry> entry = m_items.next();
            if (!entry) {
                m_ended = true;
                return piece + ']';
            }
            if (m_started)
                piece += ',';
            m_started = true;
            piece += QJsonDocument(itemOf(*entry)).toJson(QJsonDocument::Compact);
        }
        return piece;
    }

private:
    QJsonObject itemOf(const FileOperations::Entry &entry) const
    {
        return QJsonObject {
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("path"), m_items.pathOf(entry.name)},
            {QStringLiteral("size"), double(entry.size)},
            {QStringLiteral("isDirectory"), entry.isDirectory},
            {QStringLiteral("modified"), entry.modified.toUTC().toString(Qt::ISODate)},
        };
    }

    FileOperations::SortedFolderEntries m_items;
    bool m_started = false;
    bool m_ended = false;
};

// Counts the parts of a multipart body as it streams by: a part begins after each delimiter (a
// line starting with "--" and the boundary). libmicrohttpd's form reader does not say where one
// file part ends and the next begins (an empty part followed by one of the same name reads as one
// part), so the body is handed to it in pieces cut after each delimiter: whatever it reports while
// a piece is read belongs to the part begun last.
class PartCounter
{
public:
    // `boundary` as the form reader takes it from the Content-Type header.
    explicit PartCounter(const QByteArray &boundary)
        : m_delimiter("\r\n--" + boundary)
        , m_tail("\r\n") // the first delimiter may open the body
    {
    }

    // How many bytes of `data` make the next piece: up to the end of the next delimiter, or all.
    size_t nextPiece(const char *data, size_t size)
    {
        const qsizetype length = m_delimiter.size();
        qsizetype end = -1;
        // A delimiter begun in the bytes before may end in this piece (it cannot lie wholly in
        // the fewer bytes taken from it here); else the first one inside it.
        const QByteArray straddling = m_tail + QByteArray(data, qsizetype(std::min(size, size_t(length - 1))));
        if (const qsizetype begun = straddling.indexOf(m_delimiter); begun >= 0)
            end = begun + length - m_tail.size();
        else if (const qsizetype inside = QByteArrayView(data, qsizetype(size)).indexOf(m_delimiter); inside >= 0)
            end = inside + length;
        m_delimiterEnds = end >= 0;
        const size_t piece = m_delimiterEnds ? size_t(end) : size;
        const qsizetype kept = qsizetype(std::min(piece, size_t(length - 1)));
        m_tail = m_delimiterEnds ? QByteArray() : (m_tail + QByteArray(data + piece - size_t(kept), kept)).right(length - 1);
        return piece;
    }
    // Once the piece was read: the part it opened has begun.
    void pieceRead()
    {
        if (m_delimiterEnds)
            ++m_parts;
        m_delimiterEnds = false;
    }
    // The parts begun so far; the one being read is the last of them.
    int parts() const { return m_parts; }

private:
    QByteArray m_delimiter;
    QByteArray m_tail; // the last bytes seen, shorter than a delimiter
    bool m_delimiterEnds = false;
    int m_parts = 0;
};

// The boundary of a multipart body as libmicrohttpd's form reader reads it: all that follows
// "boundary=", without enclosing quotes.
QByteArray boundaryOf(const QByteArray &contentType)
{
    const qsizetype at = contentType.indexOf("boundary=");
    QByteArray boundary = at < 0 ? QByteArray() : contentType.mid(at + 9);
    if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    return boundary;
}

// Small form fields gathered by libmicrohttpd's form reader; file parts go to `file`, numbered.
// The fields say what to do with the files (where they go): one that comes after a file part
// began would come too late for it, so the form is refused.
class FormReader
{
public:
    using FilePart = std::function<bool(const QString &name, const char *data, size_t size, int part)>;

    FormReader(MHD_Connection *connection, FilePart file)
        : m_file(std::move(file))
    {
        m_processor = MHD_create_post_processor(connection, 64 * 1024, &FormReader::iterate, this);
        const QByteArray type(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE));
        m_multipart = type.trimmed().toLower().startsWith("multipart/form-data");
        if (m_multipart)
            m_parts.emplace(boundaryOf(type));
    }
    ~FormReader()
    {
        if (m_processor)
            MHD_destroy_post_processor(m_processor);
    }

    bool isValid() const { return m_processor != nullptr; }
    bool feed(const char *data, size_t size)
    {
        if (!m_failure.isNull() || !m_processor)
            return false;
        while (size > 0) {
            const size_t piece = m_parts ? m_parts->nextPiece(data, size) : size;
            if (MHD_post_process(m_processor, data, piece) != MHD_YES) {
                if (m_failure.isNull())
                    fail(400, QStringLiteral("Malformed form"));
                return false;
            }
            if (m_parts)
                m_parts->pieceRead();
            data += piece;
            size -= piece;
        }
        return true;
    }
    void fail(int status, const QString &message)
    {
        if (m_failure.isNull()) {
            m_status = status;
            m_failure = message;
        }
    }
    // Called once the whole body arrived. A multipart body that stops before its closing
    // boundary was cut short: its last part is incomplete and must not be acted on. (A
    // URL-encoded body has no end mark to check.)
    bool endsWhole()
    {
        if (!m_processor)
            return false;
        if (!m_multipart)
            return true;
        const bool whole = MHD_destroy_post_processor(m_processor) == MHD_YES;
        m_processor = nullptr;
        return whole;
    }
    bool failed() const { return !m_failure.isNull(); }
    HttpReply failure() const { return jsonError(m_status, m_failure); }
    // The same, saying which files were stored before the failure.
    HttpReply failure(const QStringList &stored) const
    {
        return jsonReply(m_status, QJsonObject {{QStringLiteral("error"), m_failure},
                                                {QStringLiteral("files"), QJsonArray::fromStringList(stored)}});
    }
    const QMap<QString, QString> &fields() const { return m_fields; }
    // Present but not valid UTF-8 (so absent from fields()).
    bool isBadField(const QString &name) const { return m_badFields.contains(name); }

private:
    static MHD_Result iterate(void *cls, MHD_ValueKind, const char *key, const char *filename, const char *,
                              const char *, const char *data, uint64_t offset, size_t size)
    {
        auto *self = static_cast<FormReader *>(cls);
        return self->take(key, filename, data, offset, size) ? MHD_YES : MHD_NO;
    }

    bool take(const char *key, const char *filename, const char *data, uint64_t offset, size_t size)
    {
        if (filename) {
            const std::optional<QString> name = DocumentPath::utf8(QByteArray(filename));
            if (!name) {
                fail(400, QStringLiteral("Bad file name"));
                return false;
            }
            m_fileBegun = true;
            return m_file(*name, data, size, m_parts ? m_parts->parts() : 0);
        }
        if (m_fileBegun) {
            fail(400, QStringLiteral("The fields must come before the files"));
            return false;
        }
        const QString field = QString::fromUtf8(key ? key : "");
        if (!m_raw.contains(field) && m_raw.size() >= mostFields) {
            fail(413, QStringLiteral("A form holds at most %1 fields").arg(mostFields));
            return false;
        }
        QByteArray &value = m_raw[field];
        if (offset == 0)
            value.clear();
        value.append(data, qsizetype(size));
        if (value.size() > fieldLimit) {
            fail(413, QStringLiteral("Field too long"));
            return false;
        }
        // Form values arrive decoded once by the form reader; NUL and bad UTF-8 stay refused.
        const std::optional<QString> text = DocumentPath::utf8(value);
        if (!text) {
            m_fields.remove(field);
            m_badFields.insert(field);
        } else {
            m_fields[field] = *text;
            m_badFields.remove(field);
        }
        return true;
    }

    FilePart m_file;
    MHD_PostProcessor *m_processor = nullptr;
    bool m_multipart = false;
    std::optional<PartCounter> m_parts; // multipart bodies only
    bool m_fileBegun = false;
    QMap<QString, QByteArray> m_raw;
    QMap<QString, QString> m_fields;
    QSet<QString> m_badFields;
    int m_status = 400;
    QString m_failure;
};
} // namespace

// POST /upload: each file part streams into a temporary file of the form's staging folder, in the
// chosen folder. A form is acted on whole or not at all: the files wait, closed, until the form
// ended whole, and then all are put in place under free names; a form refused part way (a field
// after the files, a bad name, a cut body) stores none of them. Whatever its number of files, a
// form holds the staging folder and the file being written (and the chosen folder while it begins
// and ends): the descriptors counted for one connection.
class UploadFormHandler : public RequestHandler
{
public:
    // Bounds the files a form keeps waiting on the disk and in its list.
    static constexpr int filesPerForm = 32;

    UploadFormHandler(UploadPageServer &server, MHD_Connection *connection)
        : m_server(server)
        , m_form(connection, [this](const QString &name, const char *data, size_t size, int part) {
            return filePart(name, data, size, part);
        })
    {
    }

    std::optional<HttpReply> early() override
    {
        if (!m_form.isValid())
            return jsonError(400, QStringLiteral("Expected a multipart form"));
        return std::nullopt;
    }

    bool receive(const char *data, size_t size) override { return m_form.feed(data, size); }

    HttpReply finish() override
    {
        if (!m_form.failed() && !m_form.endsWhole())
            m_form.fail(400, QStringLiteral("The form ended early"));
        if (!m_form.failed() && endFile())
            putAllInPlace();
        // A client that hears the answer finds nothing of the form left behind.
        clearStaging();
        // Only a failure while putting them in place leaves files stored: the client hears which.
        if (m_form.failed())
            return m_form.failure(m_stored);
        if (m_stored.isEmpty())
            return jsonError(400, QStringLiteral("No file"));
        return jsonReply(200, QJsonObject {{QStringLiteral("files"), QJsonArray::fromStringList(m_stored)}});
    }

private:
    struct Arrived
    {
        std::unique_ptr<UploadFile> file;
        QString name;
    };

    bool filePart(const QString &name, const char *data, size_t size, int part)
    {
        if (part != m_part) {
            if (!endFile() || !begin(name))
                return false;
            m_part = part;
        }
        if (!m_file)
            return false;
        if (!m_file->write(data, size)) {
            failStoring(m_file->error());
            m_file.reset();
            return false;
        }
        return true;
    }

    bool begin(const QString &name)
    {
        if (!DocumentPath::isPlainFileName(name) || UploadFile::isTemporaryName(name)) {
            m_form.fail(400, QStringLiteral("Bad file name"));
            return false;
        }
        // The listings hide such names: a stored file would vanish from the user's sight.
        if (name.startsWith(QLatin1Char('.'))) {
            m_form.fail(403, QStringLiteral("Names starting with a dot are not accepted"));
            return false;
        }
        if (m_server.documents().namesTooLong(name)) {
            m_form.fail(400, QString::fromUtf8(m_server.documents().tooLongReason()));
            return false;
        }
        if (!m_server.isFileNameAllowed(name)) {
            m_form.fail(403, QStringLiteral("File type not allowed"));
            return false;
        }
        if (m_arrived.size() == filesPerForm) {
            m_form.fail(413, QStringLiteral("A form holds at most %1 files").arg(filesPerForm));
            return false;
        }
        if (m_form.isBadField(QStringLiteral("path"))) {
            m_form.fail(400, QStringLiteral("Bad folder"));
            return false;
        }
        // Every file part follows the same fields, so all go to the folder the first one found.
        if (!m_staging && !stageIn(m_form.fields().value(QStringLiteral("path"), QStringLiteral("/"))))
            return false;
        m_name = name;
        m_file = std::make_unique<UploadFile>(m_staging->descriptor(), m_staging->path());
        if (!m_file->isOpen()) {
            failStoring(m_file->error());
            m_file.reset();
            return false;
        }
        return true;
    }

    // The form's files wait in a staging folder made in `path`.
    bool stageIn(const QString &path)
    {
        const std::optional<DocumentPath::Place> folder = placeFor(m_server.documents(), path);
        const Descriptor folderHandle = folder ? m_server.documents().open(folder->relative, O_PATH | O_DIRECTORY) : Descriptor();
        if (!folderHandle) {
            m_form.fail(403, QStringLiteral("Bad folder"));
            return false;
        }
        m_folder = folder->absolute;
        m_folderRelative = folder->relative;
        m_staging = std::make_unique<StagingFolder>(folderHandle.get(), folder->absolute);
        if (!m_staging->isOpen()) {
            failStoring(m_staging->error());
            m_staging.reset();
            return false;
        }
        return true;
    }

    // Discards the files not put in place, then their staging folder, emptied.
    void clearStaging()
    {
        m_file.reset();
        m_arrived.clear();
        m_staging.reset();
    }

    // The part being written ended: its file waits, closed, for the end of the form.
    bool endFile()
    {
        if (!m_file)
            return true;
        std::unique_ptr<UploadFile> file = std::move(m_file);
        if (!file->close()) {
            failStoring(file->error());
            return false;
        }
        m_arrived.push_back({std::move(file), m_name});
        return true;
    }

    void putAllInPlace()
    {
        for (const Arrived &arrived : m_arrived) {
            if (!m_server.allowsUpload(m_folder + QLatin1Char('/') + arrived.name, arrived.file->temporaryPath())) {
                m_form.fail(403, QStringLiteral("Upload refused"));
                return;
            }
        }
        // The folder named when the files began, found again: one moved meanwhile is not followed.
        const Descriptor folder = m_server.documents().open(m_folderRelative, O_PATH | O_DIRECTORY);
        if (!folder) {
            failStoring(errno);
            return;
        }
        for (const Arrived &arrived : m_arrived) {
            const QString stored = arrived.file->commitUnique(folder.get(), arrived.name);
            if (stored.isNull()) {
                failStoring(arrived.file->error());
                return;
            }
            m_stored.append(stored);
            m_server.postUpload(m_folder + QLatin1Char('/') + stored);
        }
    }

    void failStoring(int error)
    {
        const int status = FileOperations::statusForError(error);
        m_form.fail(status, failureText(status, QStringLiteral("Cannot store the file")));
    }

    UploadPageServer &m_server;
    FormReader m_form;
    // Declared before the files in it, so that it goes after them when the form is dropped.
    std::unique_ptr<StagingFolder> m_staging;
    std::unique_ptr<UploadFile> m_file; // the part being written
    QString m_name;                     // its name
    std::vector<Arrived> m_arrived;     // the parts that ended, in their order
    QString m_folder; // where the files go, as the events name it
    QString m_folderRelative;
    int m_part = -1; // the form part m_file holds
    QStringList m_stored;
};

// The small forms (move, delete, new folder): fields only, acted on once the body is read.
class ActionFormHandler : public RequestHandler
{
public:
    using Action = HttpReply (UploadPageServer::*)(const QMap<QString, QString> &);

    ActionFormHandler(UploadPageServer &server, MHD_Connection *connection, Action action)
        : m_server(server)
        , m_action(action)
        , m_form(connection, [this](const QString &, const char *, size_t, int) {
            m_form.fail(400, QStringLiteral("No files here"));
            return false;
        })
    {
    }

    std::optional<HttpReply> early() override
    {
        if (!m_form.isValid())
            return jsonError(400, QStringLiteral("Expected a form"));
        return std::nullopt;
    }
    bool receive(const char *data, size_t size) override { return m_form.feed(data, size); }
    HttpReply finish() override
    {
        if (!m_form.failed() && !m_form.endsWhole())
            m_form.fail(400, QStringLiteral("The form ended early"));
        if (m_form.failed())
            return m_form.failure();
        return (m_server.*m_action)(m_form.fields());
    }

private:
    UploadPageServer &m_server;
    Action m_action;
    FormReader m_form;
};

UploadPageServer::UploadPageServer(const QString &uploadDirectory)
    : FileServer(uploadDirectory)
    , m_pageDirectory(Bundle::resourcePath() + QStringLiteral("/upload"))
{
}

std::unique_ptr<RequestHandler> UploadPageServer::handlerFor(const HttpRequest &request)
{
    if (!request.path())
        return answer(jsonError(400, QStringLiteral("Bad request target")), true);
    const QString path = *request.path();
    const QByteArray method = request.method();
    if (method == "GET" || method == "HEAD") {
        if (path == QLatin1String("/"))
            return answer(page());
        if (path == QLatin1String("/upload.js"))
            return answer(asset(QStringLiteral("upload.js"), "text/javascript; charset=utf-8"));
        if (path == QLatin1String("/upload.css"))
            return answer(asset(QStringLiteral("upload.css"), "text/css; charset=utf-8"));
        if (path == QLatin1String("/list"))
            return answer(list(request));
        if (path == QLatin1String("/download"))
            return answer(download(request));
        return answer(jsonError(404, QStringLiteral("Not found")));
    }
    if (method == "POST") {
        if (path == QLatin1String("/upload")) {
            if (std::optional<QByteArray> partial = HeaderRules::partialBodyRefusal(request))
                return answer(jsonError(400, QString::fromUtf8(*partial)), true);
            return std::make_unique<UploadFormHandler>(*this, request.connection());
        }
        if (path == QLatin1String("/move"))
            return std::make_unique<ActionFormHandler>(*this, request.connection(), &UploadPageServer::move);
        if (path == QLatin1String("/delete"))
            return std::make_unique<ActionFormHandler>(*this, request.connection(), &UploadPageServer::remove);
        if (path == QLatin1String("/create"))
            return std::make_unique<ActionFormHandler>(*this, request.connection(), &UploadPageServer::create);
        return answer(jsonError(404, QStringLiteral("Not found")), true);
    }
    HttpReply notAllowed = jsonError(405, QStringLiteral("Method not allowed"));
    notAllowed.setHeader("Allow", "GET, HEAD, POST");
    return answer(std::move(notAllowed), true);
}

HttpReply UploadPageServer::page() const
{
    QFile file(m_pageDirectory + QStringLiteral("/index.html"));
    if (!file.open(QIODevice::ReadOnly)) {
        Log::line(QStringLiteral("upload page: cannot read %1").arg(file.fileName()));
        return HttpReply(500, "The upload page is missing\n");
    }
    // Every text of the page follows the application's language, as the title does. The script
    // finds its texts and the accepted extensions in attributes of the page.
    QMap<QString, QString> values = pageTexts();
    QJsonObject scriptTexts;
    for (auto text = values.cbegin(); text != values.cend(); ++text)
        scriptTexts.insert(text.key(), text.value());
    const QStringList extensions = allowedFileExtensions();
    QStringList accept;
    for (const QString &extension : extensions) {
        if (!extension.isEmpty())
            accept.append(QLatin1Char('.') + extension);
    }
    values.insert(QStringLiteral("TITLE"), m_title);
    values.insert(QStringLiteral("PROLOGUE"), m_prologue);
    values.insert(QStringLiteral("FOOTER"), m_footer);
    values.insert(QStringLiteral("LANGUAGE"), Bundle::language());
    values.insert(QStringLiteral("SCRIPT_TEXTS"), QString::fromUtf8(QJsonDocument(scriptTexts).toJson(QJsonDocument::Compact)));
    values.insert(QStringLiteral("EXTENSIONS"), QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(extensions)).toJson(QJsonDocument::Compact)));
    values.insert(QStringLiteral("ACCEPT"), accept.join(QLatin1Char(',')));
    // The texts come from settings and downloaded configuration: they go in as text, never markup,
    // in one pass, so that a text holding a placeholder stays as it is.
    const QString page = QString::fromUtf8(file.readAll());
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{([A-Z_]+)\\}\\}"));
    QString html;
    qsizetype copied = 0;
    for (auto match = placeholder.globalMatch(page); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        html += QStringView(page).mid(copied, found.capturedStart() - copied);
        html += values.value(found.captured(1)).toHtmlEscaped();
        copied = found.capturedEnd();
    }
    html += QStringView(page).mid(copied);
    HttpReply reply(200, html.toUtf8(), "text/html; charset=utf-8");
    reply.setHeader("Cache-Control", "no-store");
    reply.setHeader("Content-Security-Policy", "default-src 'self'; style-src 'self'; script-src 'self'");
    return reply;
}

HttpReply UploadPageServer::asset(const QString &name, const QByteArray &type) const
{
    QFile file(m_pageDirectory + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return HttpReply(404, "Not found\n");
    return HttpReply(200, file.readAll(), type);
}

HttpReply UploadPageServer::list(const HttpRequest &request) const
{
    const std::optional<QString> argument = request.argument("path");
    const std::optional<DocumentPath::Place> folder = placeFor(documents(), argument ? *argument : QStringLiteral("/"));
    if (!folder)
        return jsonError(403, QStringLiteral("Forbidden"));
    if (!FileOperations::isDirectory(documents(), folder->relative))
        return jsonError(404, QStringLiteral("Not a folder"));
    auto stream = std::make_shared<ListingStream>(documents(), folder->relative);
    if (!stream->isOpen())
        return jsonError(404, QStringLiteral("Not a folder"));
    HttpReply reply(200, QByteArray(), "application/json; charset=utf-8");
    reply.setHeader("Cache-Control", "no-store");
    reply.stream = [stream] { return stream->next(); };
    return reply;
}

HttpReply UploadPageServer::download(const HttpRequest &request)
{
    const std::optional<DocumentPath::Place> place = placeFor(documents(), request.argument("path"));
    if (!place)
        return jsonError(403, QStringLiteral("Forbidden"));
    FileOperations::ReadableFile file(documents(), place->relative);
    if (file.isBusy())
        return jsonError(503, QString::fromLatin1(FileOperations::busyReason));
    if (!file.validators().exists || file.validators().isDirectory)
        return jsonError(404, QStringLiteral("Not found"));
    HttpReply reply = FileOperations::fileReply(request, file, QFileInfo(place->absolute).fileName());
    if (request.method() == "GET" && (reply.status == 200 || reply.status == 206))
        postDownload(place->absolute);
    return reply;
}

HttpReply UploadPageServer::move(const QMap<QString, QString> &fields)
{
    if (std::optional<HttpReply> refusal = tooLongNameIn(documents(), {fields.value(QStringLiteral("oldPath")), fields.value(QStringLiteral("newPath"))}))
        return std::move(*refusal);
    const std::optional<DocumentPath::Place> from = placeFor(documents(), fields.value(QStringLiteral("oldPath")));
    const std::optional<DocumentPath::Place> to = placeFor(documents(), fields.value(QStringLiteral("newPath")));
    if (!fields.contains(QStringLiteral("oldPath")) || !fields.contains(QStringLiteral("newPath")) || !from || !to
        || from->isRoot() || to->isRoot() || to->relative == from->relative
        || to->relative.startsWith(from->relative + QLatin1Char('/')))
        return jsonError(403, QStringLiteral("Forbidden"));
    const std::optional<FileOperations::Entry> entry = FileOperations::entryAt(documents(), from->relative);
    if (!entry)
        return jsonError(404, QStringLiteral("Not found"));
    if (FileOperations::exists(documents(), to->relative))
        return jsonError(409, QStringLiteral("The new name is taken"));
    if (!FileOperations::isDirectory(documents(), QFileInfo(to->relative).path()))
        return jsonError(409, QStringLiteral("No such folder"));
    if (!entry->isDirectory && !isFileNameAllowed(QFileInfo(to->absolute).fileName()))
        return jsonError(403, QStringLiteral("File type not allowed"));
    // Another client may take the name meanwhile: it is never replaced.
    if (const int error = FileOperations::moveItem(documents(), from->relative, to->relative, false))
        return failed(error, documents(), from->relative, QStringLiteral("Cannot move"));
    postMove(from->absolute, to->absolute);
    return jsonReply(200, QJsonObject {{QStringLiteral("path"), to->relative}});
}

HttpReply UploadPageServer::remove(const QMap<QString, QString> &fields)
{
    if (std::optional<HttpReply> refusal = tooLongNameIn(documents(), {fields.value(QStringLiteral("path"))}))
        return std::move(*refusal);
    const std::optional<DocumentPath::Place> place = placeFor(documents(), fields.value(QStringLiteral("path")));
    if (!fields.contains(QStringLiteral("path")) || !place || place->isRoot())
        return jsonError(403, QStringLiteral("Forbidden"));
    if (!FileOperations::exists(documents(), place->relative))
        return jsonError(404, QStringLiteral("Not found"));
    if (const int error = FileOperations::removeItem(documents(), place->relative))
        return failed(error, documents(), place->relative, QStringLiteral("Cannot delete"));
    postDelete(place->absolute);
    return jsonReply(200, QJsonObject {});
}

HttpReply UploadPageServer::create(const QMap<QString, QString> &fields)
{
    if (std::optional<HttpReply> refusal = tooLongNameIn(documents(), {fields.value(QStringLiteral("path"))}))
        return std::move(*refusal);
    const std::optional<DocumentPath::Place> place = placeFor(documents(), fields.value(QStringLiteral("path")));
    if (!fields.contains(QStringLiteral("path")) || !place || place->isRoot())
        return jsonError(403, QStringLiteral("Forbidden"));
    if (FileOperations::exists(documents(), place->relative))
        return jsonError(409, QStringLiteral("The name is taken"));
    if (!FileOperations::isDirectory(documents(), QFileInfo(place->relative).path()))
        return jsonError(409, QStringLiteral("No such folder"));
    if (const int error = FileOperations::createDirectory(documents(), place->relative))
        return failed(error, documents(), QString(), QStringLiteral("Cannot create the folder"));
    postCreateDirectory(place->absolute);
    return jsonReply(200, QJsonObject {{QStringLiteral("path"), place->relative}});
}
