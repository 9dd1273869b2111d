/*
 * Keeps a list of channels in a property-list file with a copy in memory. AddChannelData and
 * DeleteChannel read the file afresh, edit that list, write it back whole and finish with Update,
 * so dataSource follows what the file holds. The three stores at the end differ only in file name
 * and bound, and each is a single static object made, and loaded, on the first getInstance call.
 */
#include "ChannelStore.h"

#include "FilePathHelper.h"
#include "Log.h"
#include "PropertyList.h"
#include "TextRules.h"


ChannelStore::ChannelStore(const QString &fileName, int bound)
    : cacheChannelListPath(Text::fillTemplate(QStringLiteral("%@/") + fileName,
                                              {FilePathHelper::getInstance().getAPPCachePath()}))
    , bound(bound)
{
    // Rows mark favourites from the moment the program starts, before any screen shows a store.
    Update();
}

bool ChannelStore::fileExists() const
{
    return FilePathHelper::getInstance().isFileExist(cacheChannelListPath);
}

QVariantList ChannelStore::readFile() const
{
    if (auto entries = PropertyList::readList(cacheChannelListPath))
        return *entries;
    Log::line(QStringLiteral("channel store %1 is unreadable; treating it as empty")
                  .arg(Text::lastPathComponent(cacheChannelListPath)));
    return {};
}

void ChannelStore::writeFile(const QVariantList &entries)
{
    // readFile gives an empty list for an unreadable file as well, so callers cannot tell the two
    // apart; the file is therefore read again here before it is replaced.
    if (fileExists() && !PropertyList::readList(cacheChannelListPath)) {
        // Whatever the unreadable file held is kept for a person to look at, not overwritten.
        if (!PropertyList::moveAside(cacheChannelListPath))
            Log::line(QStringLiteral("could not move the unreadable channel store aside"));
    }
    if (!PropertyList::write(cacheChannelListPath, entries))
        Log::line(QStringLiteral("could not write channel store %1")
                      .arg(Text::lastPathComponent(cacheChannelListPath)));
}

void ChannelStore::Update()
{
    if (fileExists())
        dataSource = readFile();
}

void ChannelStore::AddChannelData(const QVariantMap &channel)
{
    QVariantList entries = fileExists() ? readFile() : QVariantList();
    entries.removeAll(QVariant(channel));
    entries.prepend(channel);
    // Trimming comes last and cuts the oldest entries. With a bound of 30 and 30 stored, a new
    // channel makes 31 and the last one goes; a channel already stored was removed first, so the
    // count stays at 30.
    if (bound > 0 && entries.size() > bound)
        entries.resize(bound);
    writeFile(entries);
    Update();
}

void ChannelStore::DeleteChannel(const QVariantMap &channel)
{
    if (fileExists()) {
        QVariantList entries = readFile();
        entries.removeAll(QVariant(channel));
        dataSource.removeAll(QVariant(channel));
        writeFile(entries);
    }
    Update();
}

void ChannelStore::deleteAllObject()
{
    // An empty array is written rather than the file removed, because Update skips a missing file
    // and dataSource would then keep its old entries.
    if (fileExists())
        writeFile({});
    Update();
}

bool ChannelStore::isExist(const QVariantMap &channel) const
{
    return dataSource.contains(QVariant(channel));
}

FavChDataHelper::FavChDataHelper()
    : ChannelStore(QStringLiteral("FavoriteChannel.xml"), 0)
{
}

FavChDataHelper &FavChDataHelper::getInstance()
{
    static FavChDataHelper store;
    return store;
}

RecentChDataHelper::RecentChDataHelper()
    : ChannelStore(QStringLiteral("RecentChannel.xml"), maximumCount)
{
}

RecentChDataHelper &RecentChDataHelper::getInstance()
{
    static RecentChDataHelper store;
    return store;
}

CustomChDataHelper::CustomChDataHelper()
    : ChannelStore(QStringLiteral("CustomChannel.xml"), 0)
{
}

CustomChDataHelper &CustomChDataHelper::getInstance()
{
    static CustomChDataHelper store;
    return store;
}
