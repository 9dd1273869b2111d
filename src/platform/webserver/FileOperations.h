#pragma once

#include "HttpConditions.h"
#include "HttpExchange.h"

#include <QDateTime>
#include <QString>
#include <QList>

// File-system steps shared by the two kinds of server. Paths are already resolved inside the
// upload folder (DocumentPath). Safe from any thread.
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
// The visible items of a folder (names starting with "." are hidden), in name order.
QList<Entry> listDirectory(const QString &path);

bool exists(const QString &path); // links not followed
bool isDirectory(const QString &path); // links followed
bool removeItem(const QString &path); // recursive
bool copyItem(const QString &from, const QString &to, bool recursive);
bool moveItem(const QString &from, const QString &to);
bool createDirectory(const QString &path);
// A new empty file (mode 0666 less the umask); false when the name is taken.
bool createEmptyFile(const QString &path);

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
