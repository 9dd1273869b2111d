#include "ConfigAgent.h"

#include "Bundle.h"
#include "FilePathHelper.h"
#include "Log.h"
#include "TextRules.h"
#include "UserDefaults.h"

ConfigAgent &ConfigAgent::getInstance()
{
    static ConfigAgent instance;
    static const bool discarded = (discardCachedChannelListOnceForThisVersion(), true);
    Q_UNUSED(discarded);
    return instance;
}

bool ConfigAgent::isReviewingMode() const
{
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
