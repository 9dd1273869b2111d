/*
 * Merges the bundle's file and an optional override file into one map, built at the first lookup
 * and kept for the life of the process. value, contains and set hold one mutex while they use the
 * map, which covers its building too. setOverrideFile only records a path, so it has an effect
 * only before that first lookup.
 */
#include "Settings.h"

#include "Bundle.h"
#include "Log.h"
#include "TextRules.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {

QMutex &settingsMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &overridePath()
{
    static QString path;
    return path;
}

QMap<QString, QString> readSettingsFile(const QString &path)
{
    QFile file(path);
    // An unreadable file counts as empty, so settings from the other file still apply.
    if (!file.open(QIODevice::ReadOnly)) {
        Log::line(QStringLiteral("cannot read settings file %1").arg(path));
        return {};
    }
    return Settings::parse(file.readAll());
}

} // namespace

QMap<QString, QString> Settings::parse(const QByteArray &text)
{
    QMap<QString, QString> result;
    for (const QString &raw : QString::fromUtf8(text).split(u'\n')) {
        const QString line = Text::trim(raw);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips a line without "=" (-1) and one with no key before it (0). "a = b=c" gives key "a"
        // and value "b=c"; a repeated key keeps its last value.
        if (eq <= 0)
            continue;
        result.insert(Text::trim(line.left(eq)), Text::trim(line.mid(eq + 1)));
    }
    return result;
}

// Call with the mutex held, and keep the returned reference no longer than the lock.
QMap<QString, QString> &Settings::values()
{
    static QMap<QString, QString> loaded = [] {
        QMap<QString, QString> merged = readSettingsFile(Bundle::resourcePath() + "/Settings");
        QString extra = overridePath();
        // The environment variable counts only when no path was set; the two are never combined.
        if (extra.isEmpty())
            extra = qEnvironmentVariable("LIVETV_SETTINGS");
        if (!extra.isEmpty()) {
            const auto overrides = readSettingsFile(extra);
            for (auto it = overrides.begin(); it != overrides.end(); ++it)
                merged.insert(it.key(), it.value());
        }
        return merged;
    }();
    return loaded;
}

QString Settings::value(const QString &key)
{
    QMutexLocker lock(&settingsMutex());
    // A missing key gives an empty string; contains tells it from an empty value.
    return values().value(key);
}

bool Settings::contains(const QString &key)
{
    QMutexLocker lock(&settingsMutex());
    return values().contains(key);
}

bool Settings::setOverrideFile(const QString &path, QString *problem)
{
    QFile file(path);
    const bool readable = !QFileInfo(path).isDir() && file.open(QIODevice::ReadOnly);
    if (!readable) {
        if (problem)
            *problem = QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString();
        return false;
    }
    // The path is read under this same mutex when the map is built.
    QMutexLocker lock(&settingsMutex());
    overridePath() = path;
    return true;
}

void Settings::set(const QString &key, const QString &value)
{
    QMutexLocker lock(&settingsMutex());
    // Loads the files first if nothing has yet, then replaces the value in memory only.
    values().insert(key, value);
}
