#include "PropertyListSnapshot.h"

#include "AtomicFile.h"
#include "Log.h"
#include "VariantTreeCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <array>
#include <cstring>

#include <xxhash.h>

namespace {

// The file: this magic, then the header's words (little-endian, 64 bits each), then the payload.
constexpr char kMagic[8] = {'L', 'T', 'V', 'S', 'N', 'A', 'P', '\n'};
enum HeaderWord { FormatVersion, PayloadBytes, PayloadChecksum, ListBytes, ListInode, ListDevice, ListModified,
                  ListChanged, HeaderWords };
using Header = std::array<quint64, HeaderWords>;
constexpr qsizetype kHeaderBytes = sizeof kMagic + HeaderWords * 8;

quint64 checksum(const char *bytes, qsizetype size)
{
    return XXH3_64bits(bytes, size_t(size));
}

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
    if (size < kHeaderBytes) {
        logDamaged(snapshotPath, "shorter than its header");
        return std::nullopt;
    }
    // Read in place: only the decoded tree is kept, not a copy of the file.
    const uchar *mapped = file.map(0, size);
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size)
                                    : file.readAll();
    if (bytes.size() != size || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0) {
        logDamaged(snapshotPath, "no snapshot header");
        return std::nullopt;
    }
    Header header{};
    qFromLittleEndian<quint64>(bytes.constData() + sizeof kMagic, HeaderWords, header.data());
    if (header[FormatVersion] != kFormatVersion) {
        logDamaged(snapshotPath, "another format version");
        return std::nullopt;
    }
    // Made from another version of the list: the list has changed since, and it wins.
    if (!describes(header, list))
        return std::nullopt;
    const char *payload = bytes.constData() + kHeaderBytes;
    const qsizetype payloadBytes = size - kHeaderBytes;
    if (header[PayloadBytes] != quint64(payloadBytes)) {
        logDamaged(snapshotPath, "cut short or overlong");
        return std::nullopt;
    }
    if (header[PayloadChecksum] != checksum(payload, payloadBytes)) {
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
    const std::optional<QByteArray> payload = VariantTreeCodec::encode(tree);
    if (!payload) {
        Log::line(QStringLiteral("no snapshot %1: the tree has no compact form").arg(QFileInfo(snapshotPath).fileName()));
        return false;
    }
    const Header header{kFormatVersion,
                        quint64(payload->size()),
                        checksum(payload->constData(), payload->size()),
                        list.bytes,
                        list.inode,
                        list.device,
                        quint64(list.modifiedNs),
                        quint64(list.changedNs)};
    char head[kHeaderBytes];
    std::memcpy(head, kMagic, sizeof kMagic);
    qToLittleEndian<quint64>(header.data(), HeaderWords, head + sizeof kMagic);
    const bool written = AtomicFile::write(snapshotPath, [&](QIODevice &file) {
        return file.write(head, kHeaderBytes) == kHeaderBytes && file.write(*payload) == payload->size();
    });
    if (!written)
        Log::line(QStringLiteral("could not write the snapshot %1").arg(QFileInfo(snapshotPath).fileName()));
    return written;
}
