#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <optional>

// Turns paths that come from outside (request targets, form fields, Destination headers) into
// places inside one root folder. Every path is decoded exactly once, by percentDecode; nothing
// decodes it again. Refused: ".." components, hidden names (starting with "."), backslashes, NUL,
// invalid UTF-8, and anything that a symbolic link leads out of the root: such a link is refused
// by every request, whether or not its target exists, and listings leave it out (admits). "." and empty
// components are dropped, so a path is always read relative to the root, whether or not it
// begins with "/". Hidden names are refused because the listings never show them: a file stored
// under one would be received and then never found again.
class DocumentPath
{
public:
    // The root is canonicalised once; an empty root refuses everything.
    explicit DocumentPath(const QString &root);

    struct Place
    {
        QString absolute; // the file-system path, inside the root
        QString relative; // "/" for the root, else "/a/b" (no trailing slash)
        bool isRoot() const { return relative == QLatin1String("/"); }
    };

    std::optional<Place> resolve(const QString &path) const;
    // Whether an item found in a folder that resolve() gave may be shown or copied: false for a
    // symbolic link that leads out of the root. Costs one lstat() unless the item is a link.
    bool admits(const QString &absolute) const;
    // A single file name (an uploaded file's name): no "/" and no ".." on top of the rules above.
    static bool isPlainFileName(const QString &name);
    // A name the listings hide: it starts with ".".
    static bool isHiddenName(const QString &name) { return name.startsWith(QLatin1Char('.')); }
    // Some component of the path (not "." itself) is a hidden name.
    static bool namesHiddenItem(const QString &path);

    QString root() const { return m_root; }

    // Percent-decoding of URL bytes, done once. Invalid escapes stay literal; "%00" becomes the
    // byte 0xFF so the text is no longer valid UTF-8 and the path is refused later.
    static QByteArray percentDecode(const QByteArray &bytes);
    // Bytes to text; nothing for invalid UTF-8.
    static std::optional<QString> utf8(const QByteArray &bytes);
    // "/a b/c" -> "/a%20b/c": each component escaped for an href.
    static QByteArray percentEncodePath(const QString &path);

private:
    bool leadsInside(const QByteArrayList &components) const;

    QString m_root;
};
