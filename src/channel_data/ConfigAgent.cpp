/*
 * Moves channel lists into the shared configuration object, either from a download or from the
 * cache file. A download is checked, built and written to the cache before it is applied to the
 * fields; a reload applies what the cache gives, and a refilter replaces just the visible groups
 * and the held cache. Storing a list also empties the channel stores it names and makes sure that
 * the engine configuration fits it.
 */
#include "ConfigAgent.h"

#include "Bundle.h"
#include "ChannelListCache.h"
#include "ChannelListDocument.h"
#include "ChannelStore.h"
#include "ConfigAgent_Engine.h"
#include "DispatchQueues.h"
#include "FilePathHelper.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "TextRules.h"
#include "UserDefaults.h"

ConfigAgent &ConfigAgent::getInstance()
{
    static ConfigAgent instance;
    // Initialised once, before the first call returns, so no caller can read the cached list ahead
    // of the discard. The discard must not call getInstance itself: entering this initialisation
    // again from within it is undefined behaviour.
    static const bool discarded = (discardCachedChannelListOnceForThisVersion(), true);
    Q_UNUSED(discarded);
    return instance;
}

bool ConfigAgent::isReviewingMode() const
{
    // Any other text counts as review mode, the default "0" and a null text included.
    return Appstate != QLatin1String("1");
}

QString ConfigAgent::defaultSupportFormat()
{
    return QStringLiteral("3gp,asf,avi,divx,dv,dat,flv,gxf,m2p,m2ts,m2v,m4v,mkv,moov,mov,mp4,mp3,"
                          "mpeg,mpeg1,mpeg2,mpeg4,mpg,mpv,mt2s,mts,mxf,ogm,ogv,ps,qt,rm,rmvb,ts,vob,"
                          "webm,wm,wmv,h264,rm,");
}

void ConfigAgent::discardCachedChannelListOnceForThisVersion()
{
    // The version is part of the key, so a new version finds no mark and discards again. A cache
    // file that does not exist counts as discarded and sets the mark too.
    const QString key = Text::fillTemplate(QStringLiteral("v_%@_upgrade"), {Bundle::version()});
    UserDefaults &defaults = UserDefaults::standard();
    if (defaults.stringForKey(key) == QLatin1String("1"))
        return;
    FilePathHelper &files = FilePathHelper::getInstance();
    const QString cache = Text::fillTemplate(QStringLiteral("%@/channelslist.xml"), {files.getAPPCachePath()});
    // Marked done only once the list is really gone, so a failed delete is tried again next start.
    if (files.isFileExist(cache) && !files.deleteFile(cache)) {
        Log::line(QStringLiteral("cannot delete the cached channel list %1").arg(cache));
        return;
    }
    defaults.setString(QStringLiteral("1"), key);
}

bool ConfigAgent::SaveConfigData(const std::optional<QVariantMap> &document)
{
    const std::optional<QString> version = ChannelListDocument::usableVersion(document);
    // A null version is "none stored", which every document's version differs from.
    if (!version || (!channelVersion.isNull() && *version == channelVersion))
        return false;

    QString failure;
    const auto list = ChannelListDocument::build(*document, *this, failure);
    if (!list) {
        Log::line(QStringLiteral("get a excetipn"));
        Log::line(QStringLiteral("channel list %1 not stored: %2").arg(*version, failure));
        return false;
    }
    const std::optional<FileStamp> stamp = ChannelListCache::write(list->cache);
    if (!stamp) {
        Log::line(QStringLiteral("channel list %1 not stored: the cache could not be written").arg(*version));
        return false;
    }

    UserDefaults &defaults = UserDefaults::standard();
    for (auto tip = list->tipsDefaults.cbegin(); tip != list->tipsDefaults.cend(); ++tip)
        defaults.setObject(tip.value(), tip.key());
    defaults.setString(QStringLiteral("0"), QStringLiteral("openCount"));
    defaults.synchronize();

    // The clear flags and the engine fields read below belong to the new list only after this
    // call; tested earlier, they would still be those of the previous list. The stamp goes along
    // so that a later reload can tell that the file has not changed.
    ChannelListCache::apply({list->cache, stamp}, *this);
    if (isClearFavCh)
        FavChDataHelper::getInstance().deleteAllObject();
    if (isClearRecentCh)
        RecentChDataHelper::getInstance().deleteAllObject();
    if (isClearCustomCh)
        CustomChDataHelper::getInstance().deleteAllObject();
    checkEngineConfigurationVersion();

    // Posted last, so observers find the new fields in place and the stores already emptied. The
    // variant carries a pointer to this object, not a copy.
    NotificationCenter::defaultCenter().post(QStringLiteral("UpdateChannle"), QVariant::fromValue(this));
    return true;
}

void ConfigAgent::checkEngineConfigurationVersion()
{
    // Asking for the held document also starts a download when there is no cache file at all.
    const std::optional<QVariantMap> held = ConfigAgent_Engine::getInstance().getCacheConfigurationData();
    if (!supportWebUrl2VideoUrl)
        return;
    // No held document, or one without a version, gives an invalid variant and so asks for a
    // download. A held "3" against a wanted "4" does the same, while equal texts do nothing. If
    // the call above has already started a download, the second request is ignored.
    const QVariant version =
        held ? held->value(QStringLiteral("Attribute")).toMap().value(QStringLiteral("version")) : QVariant();
    // The download runs on its own; storing the list does not wait for it.
    if (!version.isValid() || version.toString() != convertURLEngineConfigV)
        ConfigAgent_Engine::getInstance().pushConfigfile();
}

void ConfigAgent::UpdateConfigData()
{
    if (!FilePathHelper::getInstance().isFileExist(ChannelListCache::path()))
        return;
    if (const auto contents = ChannelListCache::read(*this))
        ChannelListCache::apply(*contents, *this);
}

void ConfigAgent::UpdateDatesoure()
{
    if (!FilePathHelper::getInstance().isFileExist(ChannelListCache::path()))
        return;
    const auto contents = ChannelListCache::read(*this);
    if (!contents)
        return;
    // Filters the groups from the cache rather than dataSource, which an earlier filter may have
    // shortened, so groups hidden before the location was known can come back.
    auto groups = ChannelListCache::visibleGroups(contents->cache.value(QStringLiteral("Channels")));
    if (!groups) {
        Log::line(QStringLiteral("parse config failed :exception:the cached channel groups are not lists of dictionaries"));
        return;
    }
    // Reached only with a valid result, so a failure above leaves the fields as they were. The
    // stamp must change together with DicFromFile, because it vouches for that content.
    GlobalQueue::release(std::exchange(DicFromFile, contents->cache));
    DicFromFileStamp = contents->stamp;
    GlobalQueue::release(std::exchange(dataSource, std::move(*groups)));
}
