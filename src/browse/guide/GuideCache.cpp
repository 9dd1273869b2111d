/*
 * Keeps one day's programmes per channel on disk and hands them back while that day lasts. Reading
 * and writing both start at pathFor, so a refused name ends either one before a file is touched. A
 * read then checks the stored date, the list and the shape of the items, giving up at the first
 * mismatch. Nothing is held in memory between calls, so a read sees what the last successful save
 * left in the file.
 */
#include "GuideCache.h"

#include "FilePathHelper.h"
#include "GuideCalendar.h"
#include "Log.h"
#include "PropertyList.h"
#include "TextRules.h"

namespace {

const QString kDate = QStringLiteral("date");
const QString kPlaylist = QStringLiteral("playlist");

// The files of the caches folder that a channel of the same name would overwrite.
bool isKeptByTheProgram(const QString &channelName)
{
    static const QStringList kept = {QStringLiteral("channelslist"), QStringLiteral("DiruEngineConfig"),
                                     QStringLiteral("FavoriteChannel"), QStringLiteral("RecentChannel"),
                                     QStringLiteral("CustomChannel")};
    return kept.contains(channelName);
}

bool isProgramme(const QVariant &value)
{
    // Checks the types of the values, not the keys: an empty map or one without a title passes, so
    // a reader of the items must cope with absent keys.
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap item = value.toMap();
    for (auto it = item.begin(); it != item.end(); ++it)
        if (it.value().typeId() != QMetaType::QString)
            return false;
    return true;
}

} // namespace

namespace GuideCache {

std::optional<QString> pathFor(const QString &channelName)
{
    if (channelName.isEmpty() || channelName.contains(u'/') || channelName.contains(QChar(0))
        || channelName == u"." || channelName == u".." || isKeptByTheProgram(channelName)) {
        Log::line(QStringLiteral("no guide cache for the channel name \"%1\"").arg(channelName));
        return std::nullopt;
    }
    return Text::fillTemplate(QStringLiteral("%@/%@.xml"), {FilePathHelper::getInstance().getAPPCachePath(), channelName});
}

std::optional<QVariantList> todaysProgrammes(const QString &channelName)
{
    const std::optional<QString> path = pathFor(channelName);
    if (!path)
        return std::nullopt;
    const std::optional<QVariantMap> cache = PropertyList::readMap(*path);
    // A file that could not be read leaves an invalid variant here, so the check below covers an
    // absent file, an absent date and a date of another type at once. Past that check `cache` is
    // known to hold a map.
    const QVariant date = cache ? cache->value(kDate) : QVariant();
    if (date.typeId() != QMetaType::QString || date.toString() != GuideCalendar::todayCompact())
        return std::nullopt;
    const QVariant playlist = cache->value(kPlaylist);
    if (playlist.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList programmes = playlist.toList();
    if (!std::all_of(programmes.begin(), programmes.end(), isProgramme))
        return std::nullopt;
    return programmes;
}

bool save(const QVariantList &programmes, const QString &channelName)
{
    // Leaves an existing file as it is, so a fetch that found nothing does not wipe out programmes
    // saved earlier in the day.
    if (programmes.isEmpty())
        return false;
    const std::optional<QString> path = pathFor(channelName);
    if (!path)
        return false;
    const QVariantMap cache{{kDate, GuideCalendar::todayCompact()}, {kPlaylist, programmes}};
    if (!PropertyList::write(*path, cache)) {
        Log::line(QStringLiteral("the guide cache of \"%1\" could not be written").arg(channelName));
        return false;
    }
    return true;
}

} // namespace GuideCache
