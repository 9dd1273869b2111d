/*
 * Keeps preferences in two maps: stored values, which are loaded once and rewritten whole on each
 * change, and registered defaults, which stay in memory. Lookups try the stored map first, and the
 * typed getters convert whatever that lookup returns. One mutex guards the shared instance's
 * pointer, another the maps inside an instance.
 */
#include "UserDefaults.h"

#include "Directories.h"
#include "Log.h"
#include "PropertyList.h"
#include "TextRules.h"

#include <QFile>

#include <memory>

namespace {
std::unique_ptr<UserDefaults> &sharedDefaults()
{
    // A function-local static is built on first use, so it is ready even for callers running
    // during static initialization.
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}
QMutex &sharedMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

UserDefaults &UserDefaults::standard()
{
    QMutexLocker lock(&sharedMutex());
    auto &instance = sharedDefaults();
    if (!instance)
        instance.reset(new UserDefaults(Directories::preferences() + "/livetv.defaults.plist"));
    return *instance;
}

void UserDefaults::resetStandard()
{
    QMutexLocker lock(&sharedMutex());
    // Destroys the instance, so references obtained earlier from standard() dangle and must be
    // fetched again.
    sharedDefaults().reset();
}

UserDefaults::UserDefaults(const QString &path)
    : m_path(path)
{
    if (auto values = PropertyList::readMap(path)) {
        m_values = std::move(*values);
    } else if (QFile::exists(path)) {
        // Every change rewrites the whole file: an unreadable one is set aside first, so the
        // preferences it held are not lost to the next write.
        Log::line(QStringLiteral("user defaults at %1 are unreadable; starting empty").arg(path));
        if (!PropertyList::moveAside(path))
            Log::line(QStringLiteral("could not move the unreadable user defaults aside"));
    }
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_values.constFind(key);
    if (it != m_values.constEnd())
        return *it;
    // With no registered default either, this is an invalid QVariant, which the typed getters turn
    // into a null text, 0 or false.
    return m_registered.value(key);
}

QString UserDefaults::stringForKey(const QString &key) const
{
    // objectForKey takes the mutex itself; holding it here would deadlock, since QMutex is not
    // recursive.
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // Seventeen significant digits let any double be read back exactly, at the price of 0.1
        // showing as 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return {};
    }
}

long long UserDefaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return Text::longLongValue(value.toString());
    return value.toLongLong();
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString) {
        const QString t = Text::trim(value.toString()).toLower();
        // " YES " and "2" both count as true.
        return t == QLatin1String("yes") || t == QLatin1String("true") || Text::intValue(t) != 0;
    }
    return value.toBool();
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    // Removing the stored value uncovers the registered default. A null QString still makes a
    // valid QVariant, so setString stores it instead of removing the key.
    if (!value.isValid())
        m_values.remove(key);
    else
        m_values.insert(key, value);
    // Writing before the lock is released keeps file writes in the order of the changes. If it
    // fails, the new value stays in memory and goes out with the next write.
    writeLocked();
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    setObject(QVariant(), key);
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&m_mutex);
    // Merges into earlier registrations: a repeated key takes the newer value, the others remain.
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    return writeLocked();
}

// The caller must already hold m_mutex.
bool UserDefaults::writeLocked()
{
    if (PropertyList::write(m_path, m_values))
        return true;
    Log::line(QStringLiteral("cannot write user defaults to %1").arg(m_path));
    return false;
}
