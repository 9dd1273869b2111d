#pragma once

#include "DocumentPath.h"
#include "HttpConditions.h"
#include "HttpExchange.h"

#include <QDateTime>
#include <QString>
#include <QList>

// File-system steps shared by the two kinds of server. Paths are already resolved inside the
// upload folder (DocumentPath). Safe from any thread.
//
// Other clients change the same folder at the same time, between a request's checks and its
// change: the changing steps answer the error that stopped them (0 when done), and
// statusForError() turns it into the answer that says what happened.
namespace FileOperations {

struct Entry
{
    QString name;
    bool isDirectory = false;
    quint64 size = 0;
    QDateTime modified;
    QDateTime created;
};

// The item itself, links not followed; none when nothing is there.
std::optional<Entry> entryAt(const QString &path);
// The visible items of a folder, in name order: names starting with "." are hidden, and so are
// links that lead out of the share.
QList<Entry> listDirectory(const QString &path, const DocumentPath &share);

bool exists(const QString &path); // links not followed
bool isDirectory(const QString &path); // links followed
// Recursive; what another client removed meanwhile counts as removed.
int removeItem(const QString &path);
// The copy is made beside `to` under a hidden temporary name and takes the place of whatever is
// there only when whole (as an upload does), so a full disk leaves `to` as it was and no part of
// the copy in sight. A file replaces a file; a folder, copied with its visible items when
// `recursive`, replaces anything. Links that stay inside the share are copied as links, those
// that lead out are left behind.
int copyItem(const QString &from, const QString &to, bool recursive, const DocumentPath &share);
// Without `replace`, fails with EEXIST when `to` is taken.
int moveItem(const QString &from, const QString &to, bool replace);
int createDirectory(const QString &path);
// A new empty file (mode 0666 less the umask); EEXIST when the name is taken.
int createEmptyFile(const QString &path);
// The status for a step that failed with `error`: 507 when the disk is full, 409 when another
// client changed the place meanwhile (something vanished or appeared), 403 when the system
// refuses, 500 for anything else.
int statusForError(int error);

// A stored file opened for a GET or HEAD, with the validators of exactly the bytes it holds: a
// file replaced while the request is answered cannot lend the new bytes the old one's tag. When
// it cannot be opened, the validators are those of whatever the path names. Closed when
// destroyed, unless a reply took it.
class ReadableFile
{
public:
    explicit ReadableFile(const QString &path);
    ~ReadableFile();
    ReadableFile(const ReadableFile &) = delete;
    ReadableFile &operator=(const ReadableFile &) = delete;

    const QString &path() const { return m_path; }
    bool isOpen() const { return m_descriptor >= 0; }
    const HttpConditions::Validators &validators() const { return m_validators; }
    // The descriptor, now the caller's to close.
    int take();

private:
    QString m_path;
    int m_descriptor = -1;
    HttpConditions::Validators m_validators;
};

// A GET or HEAD answer for a file, with byte ranges ("Range: bytes=a-b", "a-", "-n"; one range),
// the conditional headers (HttpConditions), Last-Modified, a strong ETag and the content type.
// `attachmentName` adds a download disposition.
HttpReply fileReply(const HttpRequest &request, const QString &path, const QString &attachmentName = QString());
// The same for a file the caller opened already.
HttpReply fileReply(const HttpRequest &request, ReadableFile &file, const QString &attachmentName = QString());

QByteArray httpDate(const QDateTime &time);

} // namespace FileOperations
