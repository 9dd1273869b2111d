#include "PropertyListXmlWriter.h"

#include <QVariantList>
#include <QVariantMap>

namespace {

// False for a text with a NUL character, which libplist cuts short.
bool appendEscaped(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.contains('\0'))
        return false;
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return true;
}

} // namespace

std::optional<QByteArray> PropertyListXmlWriter::write(const QVariant &root)
{
    QByteArray out;
    if (!PropertyListXmlWriter(out, nullptr).document(root))
        return std::nullopt;
    return out;
}

bool PropertyListXmlWriter::write(const QVariant &root, QIODevice &device)
{
    QByteArray out;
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
    return pass(true);
}

bool PropertyListXmlWriter::pass(bool last)
{
    if (!device || (!last && out.size() < kPieceBytes))
        return true;
    const bool written = device->write(out) == out.size();
    out.resize(0);
    return written;
}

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
        if (items.isEmpty()) {
            line(depth, "<array/>");
            return true;
        }
        line(depth, "<array>");
        for (const QVariant &item : items) {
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
    out.append(depth, '\t');
    out += text;
    out += '\n';
}

bool PropertyListXmlWriter::element(int depth, const char *tag, const QString &text)
{
    out.append(depth, '\t');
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
