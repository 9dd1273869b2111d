/*
 * Works out each per-user folder from the environment at every call and creates it before
 * returning its path. The override folder takes precedence over the XDG variables and holds the
 * caches and preferences as subfolders. Documents lie below home in both layouts.
 */
#include "Directories.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const char *const kAppFolder = "livetv";

QString overrideHome()
{
    return qEnvironmentVariable("LIVETV_HOME");
}

QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return QDir::cleanPath(path);
}

QString xdg(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An empty variable counts as unset. The fallback is joined directly to the home path, so it
    // must begin with a slash.
    return value.isEmpty() ? QDir::homePath() + fallback : value;
}

} // namespace

QString Directories::home()
{
    const QString root = overrideHome();
    if (!root.isEmpty())
        return ensured(root);
    return ensured(xdg("XDG_DATA_HOME", "/.local/share") + '/' + kAppFolder);
}

QString Directories::documents()
{
    return ensured(home() + "/Documents");
}

QString Directories::caches()
{
    const QString root = overrideHome();
    if (!root.isEmpty())
        return ensured(root + "/Caches");
    return ensured(xdg("XDG_CACHE_HOME", "/.cache") + '/' + kAppFolder);
}

QString Directories::preferences()
{
    const QString root = overrideHome();
    if (!root.isEmpty())
        return ensured(root + "/Preferences");
    return ensured(xdg("XDG_CONFIG_HOME", "/.config") + '/' + kAppFolder);
}
