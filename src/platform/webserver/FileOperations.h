#pragma once

#include "DocumentPath.h"
#include "HttpConditions.h"
#include "HttpExchange.h"
#include "SortedNames.h"

#include <QDateTime>
#include <QString>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

// File-system steps shared by the two kinds of server, on places that DocumentPath resolved,
// named by their relative paths. Each step acts beneath the share's root (DocumentPath::open,
// DocumentPath::slotOf): whatever another program renames or links meanwhile, no step reads,
// writes, lists or removes anything outside the share. Safe from any thread.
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
    QByteArray etag;
};

// The item (a link inside the share described by what it names); none when nothing is there.
std::optional<Entry> entryAt(const DocumentPath &share, const QString &relative);
class FolderReader;

// The visible items of a folder, read one at a time in the folder's own order: names starting
// with "." are hidden, and so are links that lead out of the share. Nothing is gathered, so a
// folder of any size costs the same memory. Used by one thread at a time.
class FolderEntries
{
public:
    FolderEntries(const DocumentPath &share, const QString &relative);
    ~FolderEntries();
    FolderEntries(const FolderEntries &) = delete;
    FolderEntries &operator=(const FolderEntries &) = delete;

    // False when the folder cannot be read.
    bool isOpen() const;
    // The next item; none at the end.
    std::optional<Entry> next();
    // The relative path of an item of the folder.
    QString pathOf(const QString &name) const;

private:
    const DocumentPath &m_share;
    QString m_relative;
    std::unique_ptr<FolderReader> m_reader;
};
// The same items in the order a listing shows them: folders first, each group in name order (by
// code point). The folder is read once and its names sorted in bounded memory (SortedNames);
// each item is described as it is given. An item removed meanwhile is left out, one changed is
// shown as it now is, one added is not shown; none is given twice. Used by one thread at a time.
class SortedFolderEntries
{
public:
    // `runBytes`: how many bytes of names are sorted in memory at once.
    SortedFolderEntries(const DocumentPath &share, const QString &relative, qsizetype runBytes = SortedNames::defaultRunBytes);
    ~SortedFolderEntries();
    SortedFolderEntries(const SortedFolderEntries &) = delete;
    SortedFolderEntries &operator=(const SortedFolderEntries &) = delete;

    bool isOpen() const;
    std::optional<Entry> next();
    QString pathOf(const QString &name) const;

private:
    void readNames();
    std::optional<Entry> describe(const SortedNames::Name &name);

    const DocumentPath &m_share;
    QString m_relative;
    std::unique_ptr<FolderReader> m_reader;
    SortedNames m_names;
    bool m_read = false;
};

bool exists(const DocumentPath &share, const QString &relative); // the item itself, links not followed
bool isDirectory(const DocumentPath &share, const QString &relative); // links inside followed
// The validators of the item (links inside followed); `exists` false when there is none.
HttpConditions::Validators validatorsAt(const DocumentPath &share, const QString &relative);
// Recursive, with a bounded number of descriptors whatever the depth (EMFILE when too many walks
// run already, as for copyItem); what another client removed meanwhile counts as removed.
int removeItem(const DocumentPath &share, const QString &relative);
// The same for a name inside an open folder, links not followed.
int removeEntry(int folder, const QByteArray &name);
// Copies what an item carries besides its bytes, from the open item `from` to its open copy `to`.
using CopyExtras = std::function<void(int from, int to)>;
// The copy is made beside `to` under a hidden temporary name and takes the place of whatever is
// there only when whole (as an upload does), so a full disk leaves `to` as it was and no part of
// the copy in sight. A file replaces a file; a folder, copied with its visible items when
// `recursive`, replaces anything. Links that stay inside the share are copied as links, those
// that lead out are left behind. `extras` runs for every file and folder copied. A tree of any
// depth is copied with a bounded number of descriptors; EMFILE when too many copies and deletions
// of folders already run (DescriptorBudget::TreeWalkPermit).
int copyItem(const DocumentPath &share, const QString &from, const QString &to, bool recursive,
             const CopyExtras &extras = CopyExtras());
// Without `replace`, fails with EEXIST when `to` is taken.
int moveItem(const DocumentPath &share, const QString &from, const QString &to, bool replace);
int createDirectory(const DocumentPath &share, const QString &relative);
// A new empty file (mode 0666 less the umask); EEXIST when the name is taken.
int createEmptyFile(const DocumentPath &share, const QString &relative);
// The status for a step that failed with `error`: 507 when the disk is full, 409 when another
// client changed the place meanwhile (something vanished or appeared), 403 when the system
// refuses or a link is in the way (as a request naming a link that leads out is refused), 400
// for a name too long to store, 503 when no file can be opened now (the open files are all
// taken), 500 for anything else.
int statusForError(int error);
// What a 503 from statusForError() says.
inline const QByteArray busyReason = "Busy: too many files open at once; try again shortly";
HttpReply busyReply();

// A stored file opened for a GET or HEAD, with the validators of exactly the bytes it holds: a
// file replaced while the request is answered cannot lend the new bytes the old one's tag. When
// it cannot be opened, the validators are those of whatever the place names. Closed when
// destroyed, unless a reply took it.
class ReadableFile
{
public:
    ReadableFile(const DocumentPath &share, const QString &relative);

    const QString &path() const { return m_path; }
    bool isOpen() const { return m_descriptor.isValid(); }
    // It could not be opened for want of a descriptor: the request answers busyReply().
    bool isBusy() const { return m_busy; }
    const HttpConditions::Validators &validators() const { return m_validators; }
    // The descriptor, now the caller's to close.
    int take() { return m_descriptor.release(); }

private:
    QString m_path;
    Descriptor m_descriptor;
    bool m_busy = false;
    HttpConditions::Validators m_validators;
};

// A GET or HEAD answer for a file, with byte ranges ("Range: bytes=a-b", "a-", "-n"; one range),
// the conditional headers (HttpConditions), Last-Modified, a strong ETag and the content type.
// `attachmentName` adds a download disposition.
HttpReply fileReply(const HttpRequest &request, ReadableFile &file, const QString &attachmentName = QString());

QByteArray httpDate(const QDateTime &time);

} // namespace FileOperations
