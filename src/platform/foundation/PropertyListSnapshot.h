#pragma once

#include "FileStamp.h"

#include <QString>
#include <QVariant>

#include <optional>

// A binary snapshot of a property-list file's tree (VariantTreeCodec), kept in a file beside it
// so that a large list is not parsed as XML at every start. The property list stays the record
// that other code and stored files rely on: a snapshot is trusted only while the list's file has
// the stamp the snapshot was made from and the snapshot itself passes its format version, length
// and checksum. Otherwise the caller reads the property list, which so wins over the snapshot
// whenever the two may differ, a list edited by hand included.
//
// The caller takes the list's stamp before it reads the list (or after it wrote it) and writes
// the snapshot with that stamp: a list replaced in between then leaves a snapshot that matches
// nothing, never a wrong one.
//
// Stateless; any thread. Two writers of one snapshot leave one of their files whole.
class PropertyListSnapshot
{
public:
    // The tree in the snapshot when it was made from the list with this stamp and is sound. None
    // when there is no snapshot or it was made from another list (both quietly), and when it is
    // damaged or of another format (with a log line).
    static std::optional<QVariant> read(const QString &snapshotPath, const FileStamp &list);

    // Writes the tree as the snapshot of the list with this stamp; false, with a log line, when
    // the tree has no compact form or the file could not be written.
    static bool write(const QString &snapshotPath, const FileStamp &list, const QVariant &tree);

    static constexpr quint64 kFormatVersion = 2;
};
