#include "SortedNames.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

// A name is held as one record: a byte for its kind (folders before files), the name, a NUL, and
// a byte saying whether it is a link. Records compare with strcmp(), which stops at the NUL: by
// kind, then by the name's bytes.
namespace {
constexpr char folderKind = 1;
constexpr char fileKind = 2;
// What the runs' buffers may hold together while they are merged, and the most and least one
// holds: a record is at most a name (255 bytes on Linux file systems) and 3 bytes.
constexpr qsizetype mergeBytes = 256 * 1024;
constexpr qsizetype largestBufferBytes = 4 * 1024;
constexpr qsizetype minimumBufferBytes = 2 * (NAME_MAX + 3);

qsizetype recordSize(const char *record)
{
    return qsizetype(std::strlen(record)) + 2;
}

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string("cannot sort the names of a big folder: ") + what + ": " + std::strerror(errno));
}

// An unnamed file in the system's temporary folder, gone with its last descriptor.
Descriptor unnamedTemporaryFile()
{
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    Descriptor file(::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file)
        return file;
    // File systems without O_TMPFILE: a fresh name, removed at once.
    QByteArray name = folder + "/livetv-names-XXXXXX";
    file = Descriptor(::mkostemp(name.data(), O_CLOEXEC));
    if (file)
        ::unlink(name.constData());
    return file;
}
} // namespace

// Records held in memory, sorted in place by their starts.
class SortedNames::Run
{
public:
    void add(const QByteArray &record)
    {
        m_starts.push_back(quint32(m_bytes.size()));
        m_bytes.append(record);
    }
    qsizetype bytes() const { return m_bytes.size(); }
    bool isEmpty() const { return m_starts.empty(); }
    void sort()
    {
        const char *bytes = m_bytes.constData();
        std::sort(m_starts.begin(), m_starts.end(), [bytes](quint32 a, quint32 b) { return std::strcmp(bytes + a, bytes + b) < 0; });
    }
    // The records in their order, one after another, in pieces of about `pieceBytes`.
    template<typename Write>
    void writeSorted(qsizetype pieceBytes, Write write) const
    {
        QByteArray piece;
        for (const quint32 start : m_starts) {
            piece.append(m_bytes.constData() + start, recordSize(m_bytes.constData() + start));
            if (piece.size() >= pieceBytes) {
                write(piece);
                piece.clear();
            }
        }
        if (!piece.isEmpty())
            write(piece);
    }
    // After sort(): the next record, or null at the end.
    const char *next() { return m_given < m_starts.size() ? m_bytes.constData() + m_starts[m_given++] : nullptr; }

private:
    QByteArray m_bytes;
    std::vector<quint32> m_starts;
    size_t m_given = 0;
};

// A sorted run in the temporary file, read through a small buffer.
class SortedNames::SpilledRun
{
public:
    SpilledRun(int file, qint64 offset, qint64 length)
        : m_file(file)
        , m_offset(offset)
        , m_end(offset + length)
    {
    }

    // Reads through a buffer of `bytes`, set before the first advance().
    void setBufferBytes(qsizetype bytes) { m_bufferBytes = bytes; }
    // Moves to the next record; false at the end of the run.
    bool advance()
    {
        m_at += m_size;
        m_size = 0;
        if (!hasRecord()) {
            m_buffer.remove(0, m_at);
            m_at = 0;
            fill();
        }
        if (m_at == m_buffer.size())
            return false;
        if (!hasRecord())
            throw std::runtime_error("cannot sort the names of a big folder: a record in the temporary file is cut");
        m_size = recordSize(m_buffer.constData() + m_at);
        return true;
    }
    const char *record() const { return m_buffer.constData() + m_at; }

private:
    // Whether a whole record starts at m_at: its NUL and the byte after it are in the buffer.
    bool hasRecord() const
    {
        const void *nul = std::memchr(m_buffer.constData() + m_at, 0, size_t(m_buffer.size() - m_at));
        return nul && static_cast<const char *>(nul) + 1 < m_buffer.constData() + m_buffer.size();
    }
    void fill()
    {
        const qsizetype kept = m_buffer.size();
        const qsizetype wanted = std::min<qint64>(m_bufferBytes - kept, m_end - m_offset);
        m_buffer.resize(kept + wanted);
        qsizetype got = 0;
        while (got < wanted) {
            const ssize_t read = ::pread(m_file, m_buffer.data() + kept + got, size_t(wanted - got), m_offset);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                fail("reading back");
            got += read;
            m_offset += read;
        }
    }

    int m_file;
    qint64 m_offset; // the next byte to read
    qint64 m_end;
    QByteArray m_buffer;
    qsizetype m_bufferBytes = 0;
    qsizetype m_at = 0;   // where the current record starts in the buffer
    qsizetype m_size = 0; // its size; 0 before the first
};

SortedNames::SortedNames(qsizetype runBytes)
    : m_runBytes(std::max<qsizetype>(1, runBytes))
    , m_run(std::make_unique<Run>())
{
}

SortedNames::~SortedNames() = default;

void SortedNames::add(const QByteArray &name, bool isFolder, bool isLink)
{
    QByteArray record;
    record.reserve(name.size() + 3);
    record += isFolder ? folderKind : fileKind;
    record += name;
    record += '\0';
    record += char(isLink ? 1 : 0);
    m_run->add(record);
    if (m_run->bytes() >= m_runBytes)
        spill();
}

void SortedNames::spill()
{
    if (!m_spillFile) {
        m_spillFile = unnamedTemporaryFile();
        if (!m_spillFile)
            fail("a temporary file");
    }
    m_run->sort();
    const qint64 start = m_spilledBytes;
    m_run->writeSorted(16 * 1024, [this](const QByteArray &piece) {
        qsizetype written = 0;
        while (written < piece.size()) {
            const ssize_t result = ::pwrite(m_spillFile.get(), piece.constData() + written, size_t(piece.size() - written),
                                            m_spilledBytes + written);
            if (result < 0 && errno == EINTR)
                continue;
            if (result <= 0)
                fail("writing a temporary file");
            written += result;
        }
        m_spilledBytes += piece.size();
    });
    m_run = std::make_unique<Run>();
    m_spilled.push_back(std::make_unique<SpilledRun>(m_spillFile.get(), start, m_spilledBytes - start));
}

void SortedNames::sort()
{
    if (m_spilled.empty()) {
        m_run->sort();
        return;
    }
    if (!m_run->isEmpty())
        spill();
    // The runs share what merging may hold; each buffer still takes the longest record twice over.
    const qsizetype bufferBytes = std::clamp(mergeBytes / qsizetype(m_spilled.size()), minimumBufferBytes, largestBufferBytes);
    for (const std::unique_ptr<SpilledRun> &run : m_spilled)
        run->setBufferBytes(bufferBytes);
    std::erase_if(m_spilled, [](const std::unique_ptr<SpilledRun> &run) { return !run->advance(); });
    std::make_heap(m_spilled.begin(), m_spilled.end(), &laterRun);
}

std::optional<SortedNames::Name> SortedNames::next()
{
    const char *record = nullptr;
    if (m_spilled.empty()) {
        record = m_run->next();
    } else {
        std::pop_heap(m_spilled.begin(), m_spilled.end(), &laterRun);
        record = m_spilled.back()->record();
    }
    if (!record)
        return std::nullopt;
    const qsizetype nameSize = recordSize(record) - 3;
    Name name {QByteArray(record + 1, nameSize), record[0] == folderKind, record[nameSize + 2] != 0};
    // The record is copied out: the run may now read past it.
    if (!m_spilled.empty()) {
        if (m_spilled.back()->advance())
            std::push_heap(m_spilled.begin(), m_spilled.end(), &laterRun);
        else
            m_spilled.pop_back();
    }
    return name;
}

bool SortedNames::laterRun(const std::unique_ptr<SpilledRun> &a, const std::unique_ptr<SpilledRun> &b)
{
    return std::strcmp(a->record(), b->record()) > 0;
}
