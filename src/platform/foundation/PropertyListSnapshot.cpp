/*
 * Keeps a property list's tree as a file of magic, header, payload and trailer, and gives it back
 * only when every check passes. Reading goes from cheap to costly: size, magic, format version,
 * the list's stamp, payload length, checksum, and only then the decoder. Writing sends each piece
 * from the encoder through the checksum and into the file in one pass. Both directions index the
 * words with the same enums, so the order of the enumerators is the order in the file.
 */
#include "PropertyListSnapshot.h"

#include "AtomicFile.h"
#include "Log.h"
#include "VariantTreeCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <array>
#include <cstring>
#include <memory>

#include <xxhash.h>

namespace {

// The file: this magic, the header's words, the payload, the trailer's words (little-endian,
// 64 bits each). The payload's length and checksum come after it, as it is written in one pass.
constexpr char kMagic[8] = {'L', 'T', 'V', 'S', 'N', 'A', 'P', '\n'};
// The closing enumerator counts the words before it, so a word added ahead of it widens the array
// and the byte size together. The initializer in write lists its values by position and must keep
// this order, and a changed layout needs a new kFormatVersion.
enum HeaderWord { FormatVersion, ListBytes, ListInode, ListDevice, ListModified, ListChanged, HeaderWords };
enum TrailerWord { PayloadBytes, PayloadChecksum, TrailerWords };
using Header = std::array<quint64, HeaderWords>;
using Trailer = std::array<quint64, TrailerWords>;
// 8 + 6 * 8 = 56 bytes here and 2 * 8 = 16 for the trailer, so the smallest file that read goes on
// with has 72.
constexpr qsizetype kHeaderBytes = sizeof kMagic + HeaderWords * 8;
constexpr qsizetype kTrailerBytes = TrailerWords * 8;

struct ChecksumStateDeleter {
    void operator()(XXH3_state_t *state) const { XXH3_freeState(state); }
};
using ChecksumState = std::unique_ptr<XXH3_state_t, ChecksumStateDeleter>;

// All five fields must match, so a list replaced by one of equal length and modification time can
// still be told by its inode or change time. The times are signed but stored as unsigned words;
// casting back restores a negative one.
bool describes(const Header &header, const FileStamp &list)
{
    return header[ListBytes] == list.bytes && header[ListInode] == list.inode && header[ListDevice] == list.device
        && qint64(header[ListModified]) == list.modifiedNs && qint64(header[ListChanged]) == list.changedNs;
}

void logDamaged(const QString &snapshotPath, const char *why)
{
    Log::line(QStringLiteral("ignoring the damaged snapshot %1 (%2); reading the property list instead")
                  .arg(QFileInfo(snapshotPath).fileName(), QLatin1String(why)));
}

} // namespace

std::optional<QVariant> PropertyListSnapshot::read(const QString &snapshotPath, const FileStamp &list)
{
    QFile file(snapshotPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size < kHeaderBytes + kTrailerBytes) {
        logDamaged(snapshotPath, "shorter than its header and trailer");
        return std::nullopt;
    }
    // Read in place: only the decoded tree is kept, not a copy of the file.
    const uchar *mapped = file.map(0, size);
    // fromRawData only points into the mapping, which lasts until file is destroyed; file is
    // declared first and so outlives bytes. Without a mapping the contents go to the heap.
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size)
                                    : file.readAll();
    // readAll may return less than size, and the offsets below are counted from size, so the
    // length is tested before they are used.
    if (bytes.size() != size || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0) {
        logDamaged(snapshotPath, "no snapshot header");
        return std::nullopt;
    }
    Header header{};
    qFromLittleEndian<quint64>(bytes.constData() + sizeof kMagic, HeaderWords, header.data());
    // Tested before the stamp, because the meaning of the other words depends on the version.
    if (header[FormatVersion] != kFormatVersion) {
        logDamaged(snapshotPath, "another format version");
        return std::nullopt;
    }
    // Made from another version of the list: the list has changed since, and it wins.
    if (!describes(header, list))
        return std::nullopt;
    Trailer trailer{};
    qFromLittleEndian<quint64>(bytes.constData() + size - kTrailerBytes, TrailerWords, trailer.data());
    const char *payload = bytes.constData() + kHeaderBytes;
    const qsizetype payloadBytes = size - kHeaderBytes - kTrailerBytes;
    // A file of 172 bytes leaves 172 - 56 - 16 = 100 for the payload, and the trailer must say 100
    // too. The size test above keeps this from going negative.
    if (trailer[PayloadBytes] != quint64(payloadBytes)) {
        logDamaged(snapshotPath, "cut short or overlong");
        return std::nullopt;
    }
    if (trailer[PayloadChecksum] != XXH3_64bits(payload, size_t(payloadBytes))) {
        logDamaged(snapshotPath, "checksum mismatch");
        return std::nullopt;
    }
    std::optional<QVariant> tree = VariantTreeCodec::decode(payload, payloadBytes);
    if (!tree)
        logDamaged(snapshotPath, "not a well-formed tree");
    return tree;
}

bool PropertyListSnapshot::write(const QString &snapshotPath, const FileStamp &list, const QVariant &tree)
{
    const Header header{kFormatVersion, list.bytes, list.inode, list.device, quint64(list.modifiedNs),
                        quint64(list.changedNs)};
    char head[kHeaderBytes];
    std::memcpy(head, kMagic, sizeof kMagic);
    qToLittleEndian<quint64>(header.data(), HeaderWords, head + sizeof kMagic);
    const ChecksumState checksum(XXH3_createState());
    if (!checksum || XXH3_64bits_reset(checksum.get()) != XXH_OK)
        return false;
    // Starts true so that a failure before the encoder has run is logged as a file that could not
    // be written, not as a tree without a compact form.
    bool encoded = true;
    bool written = AtomicFile::write(snapshotPath, [&](QIODevice &file) {
        if (file.write(head, kHeaderBytes) != kHeaderBytes)
            return false;
        quint64 payloadBytes = 0;
        bool deviceFailed = false;
        // The payload goes to the file piece by piece, never held whole.
        encoded = VariantTreeCodec::encode(tree, [&](const char *bytes, qsizetype size) {
            XXH3_64bits_update(checksum.get(), bytes, size_t(size));
            payloadBytes += quint64(size);
            deviceFailed = file.write(bytes, size) != size;
            // Stops the encoder at the first short write; the "or" below then keeps that failure
            // from being blamed on the tree.
            return !deviceFailed;
        }) || deviceFailed;
        const Trailer trailer{payloadBytes, XXH3_64bits_digest(checksum.get())};
        char tail[kTrailerBytes];
        qToLittleEndian<quint64>(trailer.data(), TrailerWords, tail);
        return encoded && !deviceFailed && file.write(tail, kTrailerBytes) == kTrailerBytes;
    });
    const QString name = QFileInfo(snapshotPath).fileName();
    // Asked first, since a declined tree leaves written false as well.
    if (!encoded)
        Log::line(QStringLiteral("no snapshot %1: the tree has no compact form").arg(name));
    else if (!written)
        Log::line(QStringLiteral("could not write the snapshot %1").arg(name));
    return written;
}
