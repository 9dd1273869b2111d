/*
 * Finds resource files and looks up Info values and localized strings below one resource folder. A
 * lookup settles the language first, then reads that language's strings file once and answers from
 * the cached table. The chosen language and the tables are shared by all threads under one mutex,
 * while the Info values are read on first use and kept for the life of the process.
 */
#include "Bundle.h"

#include "PropertyList.h"
#include "TextRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QMutex>

namespace {

QMutex &bundleMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &chosenLanguage()
{
    static QString language;
    return language;
}

QMap<QString, QMap<QString, QString>> &stringTables()
{
    static QMap<QString, QMap<QString, QString>> tables;
    return tables;
}

// Reads one quoted string starting at text[pos] == '"'; pos ends after the closing quote.
std::optional<QString> readQuoted(const QString &text, qsizetype &pos)
{
    qsizetype i = pos + 1;
    while (i < text.size() && text[i] != u'"') {
        // The character after a backslash is stepped over, so an escaped quote does not end the
        // string. A backslash at the very end pushes i past the size, which the check below treats
        // as unterminated.
        if (text[i] == u'\\')
            ++i;
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    const QString body = text.mid(pos + 1, i - pos - 1);
    pos = i + 1;
    return Text::decodeOpenStepEscapes(body);
}

void skipSpaceAndComments(const QString &text, qsizetype &pos)
{
    while (pos < text.size()) {
        if (Text::isWhiteSpaceOrNewline(text[pos])) {
            ++pos;
        } else if (text.mid(pos, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), pos + 2);
            pos = end < 0 ? text.size() : end + 2;
        } else if (text.mid(pos, 2) == QLatin1String("//")) {
            const qsizetype end = text.indexOf(u'\n', pos);
            pos = end < 0 ? text.size() : end + 1;
        } else {
            break;
        }
    }
}

} // namespace

// Reads pairs until the end or the first malformed entry and keeps those read before it. A
// repeated key takes its last value, and the closing semicolon may be absent.
QMap<QString, QString> parseStringsFile(const QString &text)
{
    QMap<QString, QString> table;
    qsizetype pos = 0;
    while (true) {
        skipSpaceAndComments(text, pos);
        if (pos >= text.size() || text[pos] != u'"')
            break;
        const auto key = readQuoted(text, pos);
        skipSpaceAndComments(text, pos);
        if (!key || pos >= text.size() || text[pos] != u'=')
            break;
        ++pos;
        skipSpaceAndComments(text, pos);
        if (pos >= text.size() || text[pos] != u'"')
            break;
        const auto value = readQuoted(text, pos);
        if (!value)
            break;
        table.insert(*key, *value);
        skipSpaceAndComments(text, pos);
        if (pos < text.size() && text[pos] == u';')
            ++pos;
    }
    return table;
}

QString Bundle::resourcePath()
{
    const QString custom = qEnvironmentVariable("LIVETV_RESOURCES");
    return custom.isEmpty() ? QStringLiteral(LIVETV_RESOURCE_DIR) : custom;
}

QString Bundle::pathForResource(const QString &name, const QString &type)
{
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    const QString path = resourcePath() + u'/' + file;
    return QFileInfo(path).isFile() ? path : QString();
}

QVariant Bundle::infoValue(const QString &key)
{
    static const QVariantMap info =
        PropertyList::readMap(resourcePath() + "/Info.plist").value_or(QVariantMap());
    return info.value(key);
}

QString Bundle::version()
{
    return infoValue(QStringLiteral("CFBundleVersion")).toString();
}

QString Bundle::language()
{
    QMutexLocker lock(&bundleMutex());
    // The language is worked out on first use and then kept; setting an empty language makes the
    // next call work it out again.
    if (chosenLanguage().isEmpty()) {
        const QString fromEnv = qEnvironmentVariable("LIVETV_LANGUAGE");
        if (!fromEnv.isEmpty())
            chosenLanguage() = fromEnv;
        else
            chosenLanguage() = QLocale::system().name().startsWith(QLatin1String("zh"))
                ? QStringLiteral("zh-Hans")
                : QStringLiteral("en");
    }
    return chosenLanguage();
}

void Bundle::setLanguage(const QString &language)
{
    QMutexLocker lock(&bundleMutex());
    chosenLanguage() = language;
}

QString Bundle::displayName()
{
    const QString key = QStringLiteral("CFBundleDisplayName");
    const QString localized = localizedString(key);
    // A missing translation comes back as the key itself, so equality with the key means the Info
    // value is needed.
    return localized != key ? localized : infoValue(key).toString();
}

QString Bundle::localizedString(const QString &key)
{
    // language() takes the same non-recursive mutex, so it must be called before the lock below;
    // the other order would deadlock.
    const QString lang = language();
    QMutexLocker lock(&bundleMutex());
    auto &tables = stringTables();
    if (!tables.contains(lang)) {
        QFile file(resourcePath() + u'/' + lang + QStringLiteral(".lproj/Localizable.strings"));
        QMap<QString, QString> table;
        if (file.open(QIODevice::ReadOnly))
            table = parseStringsFile(QString::fromUtf8(file.readAll()));
        // The table is stored even when the file could not be opened, so a missing language is not
        // looked for again on each call.
        tables.insert(lang, table);
    }
    return tables.value(lang).value(key, key);
}
