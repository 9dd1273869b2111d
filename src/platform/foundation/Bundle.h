#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// The application's bundle: its resource folder, its Info values and its localized strings.
// The resource folder is LIVETV_RESOURCES when set, else the one the build was made from.
class Bundle
{
public:
    static QString resourcePath();
    // The path of resource "name.type", or a null text when there is no such file.
    static QString pathForResource(const QString &name, const QString &type);
    // "CFBundleVersion", "CFBundleShortVersionString", "CFBundleDisplayName", ...
    static QVariant infoValue(const QString &key);
    static QString version();

    // The text for a key from "<language>.lproj/Localizable.strings"; the key itself when the
    // table has no such key. The language is LIVETV_LANGUAGE, else "zh-Hans" for a Chinese
    // locale and "en" otherwise.
    static QString localizedString(const QString &key);
    // The application's name in the chosen language: the localized "CFBundleDisplayName", else
    // the Info value.
    static QString displayName();
    static QString language();
    static void setLanguage(const QString &language);
};

// The strings-file form: "key" = "value"; with comments. Escapes are OpenStep's.
QMap<QString, QString> parseStringsFile(const QString &text);
