/*
 * Turns property-list XML into QVariant trees and back, each way with two routes. The direct
 * reader or writer is tried first and works piece by piece on files; when it gives no result, the
 * same input goes through libplist, whose node tree toVariant and fromVariant convert recursively.
 * The libplist route needs the whole text in memory. Failure on both routes comes back as an empty
 * optional or false, and the typed readers also refuse a root of another kind.
 */
#include "PropertyList.h"

#include "AtomicFile.h"
#include "CNumericScope.h"
#include "PropertyListXmlReader.h"
#include "PropertyListXmlWriter.h"

#include <QDateTime>
#include <QFile>
#include <plist/plist.h>

#include <memory>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kPlistEpochOffset = 978307200;

// A plist_t is a plain void pointer, hence the unique_ptr of void. Freeing a root frees all nodes
// below it, so only roots get an owner.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Copies the node and everything below it, so the result stays valid once the tree is freed. A
// node type not handled here becomes an invalid QVariant inside its parent, not a failure of the
// whole reading.
QVariant toVariant(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char *value = nullptr;
        plist_get_string_val(node, &value);
        QString text = QString::fromUtf8(value ? value : "");
        // libplist hands out string and data values as heap copies that belong to the caller.
        free(value);
        return text;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Negative integers travel as their two's complement.
        return QVariant::fromValue(static_cast<qlonglong>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_DATA: {
        char *value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        QByteArray data(value, qsizetype(length));
        free(value);
        return data;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Second 0 gives 978307200000 ms, the start of 2001 in Unix time; microseconds below a
        // whole millisecond are cut off.
        const qint64 ms = (qint64(sec) + kPlistEpochOffset) * 1000 + usec / 1000;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // The end of the dictionary shows as a null key. Each key is a copy to free here, while
        // the value still belongs to the dictionary and must not be freed.
        while (true) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), toVariant(value));
            free(key);
        }
        free(it);
        return map;
    }
    default:
        return {};
    }
}

// Builds a new tree that the caller must free or hand to a parent. Null means a type without a
// counterpart here, an invalid QVariant included; one such value anywhere below makes the whole
// conversion fail, so no entry is silently left out.
plist_t fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // A negative number goes in as its unsigned bit pattern, -1 as 2^64 - 1, and the cast in
        // toVariant brings it back.
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kPlistEpochOffset * 1000;
        // Rounds down before 2001 too, so that the microseconds are never negative: -1500 ms gives
        // -(2499 / 1000) = -2 seconds, and the remaining 500 ms become 500000 microseconds. Plain
        // division would give -1 and a negative rest.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(int32_t(sec), int32_t((ms - sec * 1000) * 1000));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList()) {
            plist_t child = fromVariant(item);
            if (!child) {
                // Also frees the children appended so far, since the array took them over.
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            plist_t child = fromVariant(it.value());
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            // The dictionary takes over the child; the temporary UTF-8 key lives until the call
            // returns.
            plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

// libplist's reading of the text, for the documents the direct reader declines.
std::optional<QVariant> libplistValue(const QByteArray &xml)
{
    plist_t root = nullptr;
    const CNumericScope dotDecimals; // libplist reads <real> with strtod
    // A mapped file carries no terminating NUL, which libplist's reader is not promised without.
    const QByteArray terminated(xml.constData(), xml.size());
    plist_from_xml(terminated.constData(), uint32_t(terminated.size()), &root);
    if (!root)
        return std::nullopt;
    // Frees the tree on return, after toVariant has copied what it needs.
    PlistPtr owner(root);
    return toVariant(root);
}

} // namespace

std::optional<QVariant> PropertyList::fromXml(const QByteArray &xml)
{
    if (xml.isEmpty())
        return std::nullopt;
    if (auto value = PropertyListXmlReader::read(xml))
        return value;
    return libplistValue(xml);
}

std::optional<QVariant> PropertyList::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read in pieces: a large list's text is never held whole.
    if (auto value = PropertyListXmlReader::read(file))
        return value;
    // The direct reader has moved the file position, and readAll below starts from wherever it
    // stands.
    if (!file.seek(0))
        return std::nullopt;
    // Only libplist needs the whole text: mapped where the file can be, not copied first.
    if (const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr)
        return libplistValue(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()));
    // Reached when the file cannot be mapped or reports size 0; nothing read then means no value.
    const QByteArray xml = file.readAll();
    return xml.isEmpty() ? std::nullopt : libplistValue(xml);
}

std::optional<QVariantMap> PropertyList::readMap(const QString &path)
{
    auto root = read(path);
    // The type is checked exactly because toMap on another kind of root would give an empty map,
    // which a caller could not tell from an empty dictionary.
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

std::optional<QVariantList> PropertyList::readList(const QString &path)
{
    auto root = read(path);
    if (!root || root->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return root->toList();
}

namespace {

// libplist's text of the tree, for the trees the direct writer declines.
std::optional<QByteArray> libplistXml(const QVariant &root)
{
    plist_t node = fromVariant(root);
    if (!node)
        return std::nullopt;
    // The owner also covers the early return when libplist produces no text; the text itself is
    // separate and has its own free function.
    PlistPtr owner(node);
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        return std::nullopt;
    QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return bytes;
}

} // namespace

std::optional<QByteArray> PropertyList::toXml(const QVariant &root)
{
    if (auto xml = PropertyListXmlWriter::write(root))
        return xml;
    return libplistXml(root);
}

bool PropertyList::write(const QString &path, const QVariant &root)
{
    // Straight into the file, piece by piece: a large tree's text is never held whole.
    if (AtomicFile::write(path, [&root](QIODevice &file) { return PropertyListXmlWriter::write(root, file); }))
        return true;
    // Starts again from the tree whenever the direct attempt reports failure. The text is complete
    // before the file is touched, so a tree libplist cannot take either ends here with false and
    // no second write.
    const auto xml = libplistXml(root);
    return xml && AtomicFile::write(path, *xml);
}

bool PropertyList::moveAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".bad");
    // QFile::rename refuses to replace an existing file, so an earlier ".bad" has to go first;
    // only the latest one is kept. The result is ignored because usually there is none to remove.
    QFile::remove(aside);
    return QFile::rename(path, aside);
}
