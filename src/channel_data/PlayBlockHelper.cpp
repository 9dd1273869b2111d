/*
 * Works out whether a channel is inside one of its blocked periods at this moment. isBlockChannel
 * splits the attribute texts into RuleLists, pairs each begin item it reaches with the end item at
 * the same index, and places both on today's date in UTC+8. Day-specific pairs are tried before
 * the hour pairs, and the first pair that holds the moment ends the search. Absent lists and
 * unreadable times travel as empty optionals that match nothing, while a list that is too short
 * throws and is caught in isBlockChannel.
 */
#include "PlayBlockHelper.h"

#include "Log.h"
#include "MainQueue.h"
#include "TextRules.h"

#include <QRegularExpression>
#include <optional>
#include <stdexcept>

namespace {

const QTimeZone &ruleZone()
{
    // A fixed offset of 28800 seconds, so no daylight saving change moves the limits.
    static const QTimeZone zone = QTimeZone(8 * 3600);
    return zone;
}

// A rule list: absent when the channel has no such attribute. Reading past the end of a list
// that exists is a malformed rule set; reading from an absent list reads nothing.
struct RuleList
{
    std::optional<QStringList> items;

    static RuleList from(const QVariantMap &attributes, const char *key)
    {
        const auto it = attributes.constFind(QLatin1String(key));
        if (it == attributes.constEnd())
            return {};
        return {Text::split(it->toString(), QStringLiteral(","))};
    }
    bool contains(const QString &item) const { return items && items->contains(item); }
    int size() const { return items ? int(items->size()) : 0; }
    std::optional<QString> at(int i) const
    {
        if (!items)
            return std::nullopt;
        if (i >= items->size())
            throw std::out_of_range("rule list too short");
        return items->at(i);
    }
};

// "HH:mm" on the given day in UTC+8; nothing when the text is no time.
std::optional<QDateTime> timeOnDay(const QDate &day, const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto match = form.match(Text::trim(*text));
    if (!match.hasMatch())
        return std::nullopt;
    // The form admits one-digit hours, so "9:05" equals "09:05". It also lets "24:00" through,
    // which QTime finds invalid, so that text gives nothing.
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt());
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(day, time, ruleZone());
}

// The part after "-" of a "day-HH:mm" item; a missing "-" is a malformed rule set.
std::optional<QString> afterDash(const std::optional<QString> &item)
{
    if (!item)
        return std::nullopt;
    const QStringList parts = Text::split(*item, QStringLiteral("-"));
    if (parts.size() < 2)
        throw std::out_of_range("day-time item without '-'");
    return parts[1];
}

} // namespace

PlayBlockHelper &PlayBlockHelper::sharedClient()
{
    static PlayBlockHelper instance;
    return instance;
}

QDateTime PlayBlockHelper::now() const
{
    return m_clock ? m_clock() : Clock::now();
}

QTimeZone PlayBlockHelper::deviceZone() const
{
    // A default-constructed QTimeZone is invalid, which here means that no zone was set.
    return m_deviceZone.isValid() ? m_deviceZone : QTimeZone::systemTimeZone();
}

bool PlayBlockHelper::isBlockChannel(const QVariantMap &channel, const Callback &success) const
{
    const QVariantMap attributes = channel.value(QStringLiteral("Attribute")).toMap();
    const RuleList date = RuleList::from(attributes, "date");
    const RuleList week = RuleList::from(attributes, "week");
    // An attribute that is present but empty still counts as a list, so this exit needs both keys
    // to be missing.
    if (!date.items && !week.items) {
        if (success)
            success(false, QString(), QString());
        return false;
    }
    const RuleList bbtime = RuleList::from(attributes, "bbtime");
    const RuleList betime = RuleList::from(attributes, "betime");
    const RuleList tb = RuleList::from(attributes, "tb");
    const RuleList te = RuleList::from(attributes, "te");

    try {
        // Read once, so the day, the weekday and every comparison agree even when midnight passes
        // during the call.
        const QDateTime moment = now();
        const QDateTime local = moment.toTimeZone(ruleZone());
        const QDate today = local.date();
        // No leading zero: on the 5th the lists must hold "5", since "05" does not compare equal.
        const QString day = QString::number(today.day());
        // Qt counts Monday as 1 and Sunday as 7, so Saturday gives 6 % 7 + 1 = 7 and Sunday 7 % 7
        // + 1 = 1.
        const QString weekday = QString::number(today.dayOfWeek() % 7 + 1); // 1 = Sunday

        auto holds = [&moment](const std::optional<QDateTime> &begin, const std::optional<QDateTime> &end) {
            // Both limits belong to the period: with 08:00 to 09:00, exactly 09:00:00 is still
            // blocked.
            return begin && end && *begin <= moment && moment <= *end;
        };
        std::optional<Period> blocked;
        // Shared by the date and week rules. An end list shorter than the begin list throws only
        // if the walk gets that far; an earlier match hides it.
        auto walkHourRules = [&] {
            for (int i = 0; i < bbtime.size() && !blocked; ++i) {
                const auto begin = timeOnDay(today, bbtime.at(i));
                const auto end = timeOnDay(today, betime.at(i));
                if (holds(begin, end))
                    blocked = Period{*begin, *end};
            }
        };

        if (date.contains(day)) {
            for (int i = 0; i < tb.size() && !blocked; ++i) {
                // The loop runs only when tb exists, so at(i) holds a value here. On the 15th,
                // "15-08:00" passes the test below and gives "08:00"; items for other days are
                // skipped before their end item is read.
                const QStringList parts = Text::split(*tb.at(i), QStringLiteral("-"));
                if (parts.size() != 2 || parts[0] != day)
                    continue;
                const auto begin = timeOnDay(today, parts[1]);
                const auto end = timeOnDay(today, afterDash(te.at(i)));
                if (holds(begin, end))
                    blocked = Period{*begin, *end};
            }
            if (!blocked)
                walkHourRules();
        }
        if (!blocked && week.contains(weekday))
            walkHourRules();

        QString beginText, endText;
        if (blocked) {
            // The limits were built in UTC+8 and are converted only for display: 08:00 reads
            // "09:00" on a device at UTC+9.
            beginText = blocked->begin.toTimeZone(deviceZone()).toString(QStringLiteral("HH:mm"));
            endText = blocked->end.toTimeZone(deviceZone()).toString(QStringLiteral("HH:mm"));
        }
        if (success)
            success(blocked.has_value(), beginText, endText);
        return blocked.has_value();
    } catch (const std::exception &) {
        Log::line(QStringLiteral("get a excetipn"));
        return false;
    }
}
