#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <QVariantMap>

#include <functional>

// Decides whether a channel's time rules forbid playing it now. The rules are attribute texts
// of the channel ("date", "week", "bbtime", "betime", "tb", "te"); their times are read in
// UTC+8, the zone the channel list is written for, and so are today's day and weekday.
// Main thread only; the checker keeps no state between calls.
class PlayBlockHelper
{
public:
    using Callback = std::function<void(bool blocked, const QString &begin, const QString &end)>;

    static PlayBlockHelper &sharedClient();

    // Calls `success` before returning, with the blocked period's limits as "HH:mm" in the
    // device's zone (null texts when not blocked). A malformed rule set logs "get a excetipn",
    // skips the callback and answers NO.
    bool isBlockChannel(const QVariantMap &channel, const Callback &success) const;
    bool checkGeoBlock(const QVariantMap &) const { return false; }

    // Tests fix the moment and the device's zone.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setDeviceTimeZone(const QTimeZone &zone) { m_deviceZone = zone; }

private:
    struct Period
    {
        QDateTime begin;
        QDateTime end;
    };

    QDateTime now() const;
    QTimeZone deviceZone() const;

    std::function<QDateTime()> m_clock;
    QTimeZone m_deviceZone;
};
