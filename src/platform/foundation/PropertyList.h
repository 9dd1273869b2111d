#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// XML property-list files: QVariantMap / QVariantList trees of strings, integers, reals,
// booleans, dates and data. Files are written whole and atomically (temporary file + rename),
// so a reader sees the old file or the new one, never a mix.
class PropertyList
{
public:
    // The tree in the file, or nothing when the file is missing or is not a property list.
    static std::optional<QVariant> read(const QString &path);
    static std::optional<QVariant> fromXml(const QByteArray &xml);

    // Convenience forms: nothing unless the root is of that kind.
    static std::optional<QVariantMap> readMap(const QString &path);
    static std::optional<QVariantList> readList(const QString &path);

    // Writes the tree atomically; false (and the old file untouched) when any step fails or
    // the tree holds a value that has no property-list form.
    static bool write(const QString &path, const QVariant &root);

    // Keeps a file that could not be read for a person to look at, as "<path>.bad" (replacing an
    // older one), so that writing a fresh tree does not destroy it. False when it stayed.
    static bool moveAside(const QString &path);
    static std::optional<QByteArray> toXml(const QVariant &root);
};
