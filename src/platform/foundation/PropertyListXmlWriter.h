#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QVariant>

#include <optional>
#include <string>

// Writes a tree of dictionaries, lists, strings and booleans as an XML property list directly
// from the QVariant values, byte for byte as libplist writes it, without first copying the whole
// tree into libplist's nodes (which took more memory than the tree itself on large lists).
// Declines any other kind of value (and a text holding a NUL character), so that libplist writes those trees. Any thread.
class PropertyListXmlWriter
{
public:
    static std::optional<QByteArray> write(const QVariant &root);
    // The same bytes written to the device in pieces of about kPieceBytes, so that a large tree's
    // text is never held whole. False when the tree is declined (after some of it may have been
    // written) or the device fails.
    static bool write(const QVariant &root, QIODevice &device);

    static constexpr qsizetype kPieceBytes = 1 << 20;

private:
    PropertyListXmlWriter(std::string &out, QIODevice *device) : out(out), device(device) {}
    bool document(const QVariant &root);
    bool value(const QVariant &value, int depth);
    void line(int depth, const char *text);
    bool element(int depth, const char *tag, const QString &text);
    // Hands the text so far to the device, when there is one and the text is a piece's worth
    // (or `last`); false when the device failed.
    bool pass(bool last = false);

    // The text not yet handed over; a std::string, whose small appends are cheaper than a QByteArray's.
    std::string &out;
    QIODevice *device;
};
