#pragma once

#include "Descriptor.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <climits>
#include <memory>
#include <optional>

// Turns paths that come from outside (request targets, form fields, Destination headers) into
// places inside one root folder. Every path is decoded exactly once, by percentDecode; nothing
// decodes it again. Refused: ".." components, hidden names (starting with "."), backslashes, NUL,
// invalid UTF-8, and anything that a symbolic link leads out of the root: such a link is refused
// by every request, whether or not its target exists, and listings leave it out (admits). "." and empty
// components are dropped, so a path is always read relative to the root, whether or not it
// begins with "/". Hidden names are refused because the listings never show them: a file stored
// under one would be received and then never found again.
//
// resolve() checks a path by name, and the folder may change right after: every step that then
// touches an item goes through open() or slotOf(), which act beneath a descriptor of the root held
// since construction, so a link swapped in on the way (by another program, at any moment) cannot
// lead them out of the root. Links that stay inside are followed. Safe from any thread.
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
    // Opens the item at `relative` (a Place's relative path) with open(2) flags, beneath the root:
    // every link on the way is followed while it stays inside. An invalid descriptor when that
    // fails, with errno saying why (EXDEV: a link leads out of the root).
    Descriptor open(const QString &relative, int flags) const;
    // The folder that holds the item at `relative`, opened beneath the root (O_PATH), and the
    // item's own name in it: for the steps that act on the name itself and never follow it
    // (create, remove, rename, read a link). The folder is invalid for the root itself or when
    // it cannot be opened, with errno saying why.
    struct Slot
    {
        Descriptor folder;
        QByteArray name;
    };
    Slot slotOf(const QString &relative) const;
    // Whether open() and slotOf() let the kernel resolve beneath the root (openat2(), the default
    // where the kernel has it) or walk one component at a time, as they do on older kernels.
    static void setKernelResolution(bool enabled);
    // Whether a link found at `relative` may be shown or copied: false when it leads out of the
    // root (a link that leads to nothing yet inside is admitted).
    bool admits(const QString &relative) const;
    // A single file name (an uploaded file's name): no "/" and no ".." on top of the rules above.
    static bool isPlainFileName(const QString &name);
    // A name the listings hide: it starts with ".".
    static bool isHiddenName(const QString &name) { return name.startsWith(QLatin1Char('.')); }
    // Some component of the path (not "." itself) is a hidden name.
    static bool namesHiddenItem(const QString &path);
    // Some component of the path is longer than a name the root's file system holds (255 bytes
    // on most): nothing could ever be stored or found under it.
    bool namesTooLong(const QString &path) const;
    // What a client hears when it does, the same from every request that names a place.
    QByteArray tooLongReason() const;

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
    std::shared_ptr<const Descriptor> m_rootFolder; // shared by copies; opened once
    long m_nameLimit = NAME_MAX;
};
