/*
 * Builds full paths by joining a name to the bundle, documents or caches folder, all through one
 * shared join that tidies the slashes.
 */
#include "Utilities.h"

#include "Bundle.h"
#include "Directories.h"

QString Utilities::appendPathComponent(const QString &base, const QString &component)
{
    QString joined = base + QLatin1Char('/') + component;
    // One pass can leave a pair behind ("///" becomes "//"), so it repeats until none is left.
    while (joined.contains(QLatin1String("//")))
        joined.replace(QLatin1String("//"), QLatin1String("/"));
    // The size check keeps a lone "/".
    while (joined.size() > 1 && joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    return joined;
}

QString Utilities::bundlePath(const QString &name)
{
    return appendPathComponent(Bundle::resourcePath(), name);
}

QString Utilities::documentsPath(const QString &name)
{
    return appendPathComponent(Directories::documents(), name);
}

QString Utilities::cachesPath(const QString &name)
{
    return appendPathComponent(Directories::caches(), name);
}

QString Utilities::cachesThumbnailPath(const QString &name)
{
    return appendPathComponent(QStringLiteral("%1/Thumbnail/").arg(Directories::caches()), name);
}
