#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Small persistent values kept in a property list under the preferences folder. Every change
// is written through at once (atomically). Registered defaults answer for absent keys and are
// never stored. Safe from any thread.
class UserDefaults
{
public:
    static UserDefaults &standard();
    // Tests: forget the shared instance so the next use reads the file again.
    static void resetStandard();

    QVariant objectForKey(const QString &key) const;
    // Text values as stored; numbers as their decimal text; a null text when absent.
    QString stringForKey(const QString &key) const;
    // Numbers, or the leading number of a text; 0 when absent.
    long long integerForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;

    void setObject(const QVariant &value, const QString &key);
    void setString(const QString &value, const QString &key) { setObject(value, key); }
    void setInteger(long long value, const QString &key) { setObject(QVariant::fromValue<qlonglong>(value), key); }
    void removeObjectForKey(const QString &key);

    void registerDefaults(const QVariantMap &defaults);
    // Writes the values; false when the file could not be written.
    bool synchronize();

    QString filePath() const { return m_path; }

private:
    explicit UserDefaults(const QString &path);
    bool writeLocked();

    QString m_path;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    QVariantMap m_registered;
};
