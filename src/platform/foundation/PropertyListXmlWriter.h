#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// Writes a tree of dictionaries, lists, strings and booleans as an XML property list directly
// from the QVariant values, byte for byte as libplist writes it, without first copying the whole
// tree into libplist's nodes (which took more memory than the tree itself on large lists).
// Declines any other kind of value (and a text holding a NUL character), so that libplist writes those trees. Any thread.
class PropertyListXmlWriter
{
public:
    static std::optional<QByteArray> write(const QVariant &root);

private:
    explicit PropertyListXmlWriter(QByteArray &out) : out(out) {}
    bool value(const QVariant &value, int depth);
    void line(int depth, const char *text);
    bool element(int depth, const char *tag, const QString &text);

    QByteArray &out;
};
