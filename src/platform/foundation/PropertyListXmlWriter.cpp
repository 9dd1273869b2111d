/*
 * Appends a QVariant tree as XML text to one string, recursing through value with one tab of
 * indentation per level. Both write forms share this path: without a device the string grows into
 * the whole document, and with one, pass empties it into the device each time a piece is full. A
 * false from any step goes straight up to write, which ends the work there.
 */
#include "PropertyListXmlWriter.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace {

// Works on single UTF-8 bytes: those of a multi-byte character are all 0x80 or above, so none is
// mistaken for a character to escape. Quotes stay as they are, since texts never go into
// attributes.
void appendEscapedByte(std::string &out, char c)
{
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c;
    }
}

// NUL counts as not plain so that it reaches the slower path, which refuses it.
bool isPlainAscii(char16_t unit)
{
    return unit < 0x80 && unit != '\0' && unit != '&' && unit != '<' && unit != '>';
}

// False for a text with a NUL character, which libplist cuts short.
bool appendEscaped(std::string &out, const QString &text)
{
    // Most texts (addresses, numbers, keys) are ASCII with nothing to escape: they are copied in
    // whole. The others go through Qt's UTF-8 encoder, a byte at a time. (constData, not utf16:
    // utf16 copies a literal's text to the heap, into the tree's own string.)
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    if (std::all_of(units, units + text.size(), isPlainAscii)) {
        const size_t at = out.size();
        out.resize(at + size_t(text.size()));
        std::transform(units, units + text.size(), out.begin() + qsizetype(at), [](char16_t unit) { return char(unit); });
        return true;
    }
    for (const char c : text.toUtf8()) {
        // In UTF-8 a zero byte comes only from a NUL character. The text appended so far stays in
        // out, as the whole document is given up.
        if (c == '\0')
            return false;
        appendEscapedByte(out, c);
    }
    return true;
}

} // namespace

std::optional<QByteArray> PropertyListXmlWriter::write(const QVariant &root)
{
    std::string out;
    if (!PropertyListXmlWriter(out, nullptr).document(root))
        return std::nullopt;
    return QByteArray(out.data(), qsizetype(out.size()));
}

bool PropertyListXmlWriter::write(const QVariant &root, QIODevice &device)
{
    std::string out;
    // pass looks at the size only after an entry is complete, so the text runs past 1 MiB before
    // it is handed over; the spare 256 KiB takes up that overrun without a reallocation in the
    // usual case.
    out.reserve(kPieceBytes + kPieceBytes / 4);
    return PropertyListXmlWriter(out, &device).document(root);
}

bool PropertyListXmlWriter::document(const QVariant &root)
{
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n";
    if (!value(root, 0))
        return false;
    out += "</plist>\n";
    // Sends what is left, however short.
    return pass(true);
}

bool PropertyListXmlWriter::pass(bool last)
{
    if (!device || (!last && qsizetype(out.size()) < kPieceBytes))
        return true;
    // A short write counts as a failure; nothing tries to send the remainder.
    const bool written = device->write(out.data(), qint64(out.size())) == qint64(out.size());
    out.clear();
    return written;
}

// The type must match exactly: an integer, a date or a QStringList falls to the default and
// declines the tree.
bool PropertyListXmlWriter::value(const QVariant &value, int depth)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return element(depth, "string", value.toString());
    case QMetaType::Bool:
        line(depth, value.toBool() ? "<true/>" : "<false/>");
        return true;
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        // An empty container is one self-closing tag, while an empty string still gets an opening
        // and a closing tag.
        if (items.isEmpty()) {
            line(depth, "<array/>");
            return true;
        }
        line(depth, "<array>");
        for (const QVariant &item : items) {
            // `this->` is needed because the parameter hides the method of the same name.
            if (!this->value(item, depth + 1) || !pass())
                return false;
        }
        line(depth, "</array>");
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        if (map.isEmpty()) {
            line(depth, "<dict/>");
            return true;
        }
        line(depth, "<dict>");
        // QVariantMap iterates in key order, so equal maps give equal text.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!element(depth + 1, "key", it.key()) || !this->value(it.value(), depth + 1) || !pass())
                return false;
        }
        line(depth, "</dict>");
        return true;
    }
    default:
        return false;
    }
}

void PropertyListXmlWriter::line(int depth, const char *text)
{
    out.append(size_t(depth), '\t');
    out += text;
    out += '\n';
}

bool PropertyListXmlWriter::element(int depth, const char *tag, const QString &text)
{
    out.append(size_t(depth), '\t');
    out += '<';
    out += tag;
    out += '>';
    if (!appendEscaped(out, text))
        return false;
    out += "</";
    out += tag;
    out += ">\n";
    return true;
}
