#pragma once

#include <QString>

// The MIME types the server answers with, from file extensions and back. Arguments are
// lower-cased; an empty argument has no answer. "css" and "text/css" map to each other from a
// built-in table; everything else comes from the system's shared MIME database, with no answer
// when it knows nothing. Safe from any thread.
namespace MimeTypes {
QString typeForExtension(const QString &extension);
QString extensionForType(const QString &mimeType);
// The type for a file name, "application/octet-stream" when none is known.
QString typeForFileName(const QString &fileName);
} // namespace MimeTypes
