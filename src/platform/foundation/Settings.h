#pragma once

#include <QMap>
#include <QString>

// The settings of the build: mirror addresses, keys, hosts, ports. Read from the bundle's
// "Settings" file, then from an override file named by --settings or LIVETV_SETTINGS, whose
// keys replace the bundle's. Values may be secrets: nothing here logs a value.
//
// File form: one "key = value" per line; blank lines and lines starting with "#" are skipped;
// the value is the rest of the line after the first "=", trimmed.
class Settings
{
public:
    static QString value(const QString &key);
    static bool contains(const QString &key);

    // The override file given on the command line; call before the first value is read. False,
    // with the reason, when the file cannot be read: it is then not used.
    static bool setOverrideFile(const QString &path, QString *problem = nullptr);
    // Tests set single values.
    static void set(const QString &key, const QString &value);

    static QMap<QString, QString> parse(const QByteArray &text);

private:
    static QMap<QString, QString> &values();
};
