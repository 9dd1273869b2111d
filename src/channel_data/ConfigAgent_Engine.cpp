/*
 * Keeps the engine configuration document in memory, backed by a cache file and refreshed from a
 * list of mirrors. A download walks the mirrors one request at a time: a failed or unusable reply
 * moves the index on, and a usable one ends the walk and replaces the held document if its version
 * differs. The mutex guards the document, the index and the downloading flag, and it is released
 * before a method calls another one that locks, since a QMutex is not recursive by default.
 */
#include "ConfigAgent_Engine.h"

#include "AtomicFile.h"
#include "ChannelTextDecryptor.h"
#include "ConfigAgent.h"
#include "FilePathHelper.h"
#include "HeaderString.h"
#include "Log.h"
#include "RateString.h"
#include "Settings.h"
#include "SharedHttpClient.h"
#include "TextRules.h"
#include "XML2Plist.h"

#include <QMutexLocker>

ConfigAgent_Engine &ConfigAgent_Engine::getInstance()
{
    // Reads the configuration fields at the moment of first use, so a channel list applied after
    // that does not change the mirrors of this run.
    static ConfigAgent_Engine instance([] {
        const ConfigAgent &config = ConfigAgent::getInstance();
        return mirrorsFrom(config.configEngineURL, config.configEngineURL_header, config.isEncrypt,
                           config.useConfigRate);
    }());
    return instance;
}

ConfigAgent_Engine::ConfigAgent_Engine(MirrorList mirrors)
    : mirrors(std::move(mirrors))
{
}

MirrorList ConfigAgent_Engine::mirrorsFrom(const QString &configEngineURL,
                                                            const QString &configEngineURL_header,
                                                            bool isEncrypt, const QString &useConfigRate)
{
    // Starts from the built-in mirrors, which stay in use when no address list is configured or
    // the configured one cannot be decrypted.
    MirrorList mirrors = builtInMirrors();
    if (!configEngineURL.isEmpty()) {
        const std::optional<QString> addresses =
            ChannelTextDecryptor::readable(configEngineURL, ChannelTextDecryptor::kAddressMarker, isEncrypt);
        if (addresses) {
            // A header text that is missing or cannot be decrypted does not cost the addresses:
            // the mirrors are then used without header strings.
            const std::optional<QString> headers = configEngineURL_header.isEmpty()
                ? std::optional<QString>()
                : ChannelTextDecryptor::readable(configEngineURL_header, ChannelTextDecryptor::kHeaderMarker,
                                                 isEncrypt);
            mirrors = mirrorsFromChannelList(*addresses, headers.value_or(QString()));
        } else {
            Log::line(QStringLiteral("engine mirror list cannot be decrypted, using the built-in mirrors"));
        }
    }
    const unsigned drawn = IndexRandomWithRateString(useConfigRate);
    mirrors.moveToFront(qsizetype(drawn));
    return mirrors;
}

MirrorList ConfigAgent_Engine::builtInMirrors()
{
    QStringList addresses;
    for (int n = 1; n <= 8; ++n)
        addresses.append(Settings::value(QStringLiteral("E%1").arg(n)));
    return MirrorList(addresses, {});
}

MirrorList ConfigAgent_Engine::mirrorsFromChannelList(const QString &addressText, const QString &headerText)
{
    // The header strings pair with the addresses by position; a surplus one has no host to go to.
    MirrorList mirrors(Text::split(addressText, QStringLiteral("##")),
                       headerText.isEmpty() ? QVariantList() : HeaderString::dictionaries(headerText));
    // These three go behind the list's own addresses, in this order, and an address the list
    // already has is not added again.
    for (const char *name : {"E1", "E3", "E2"})
        mirrors.appendIfMissing(Settings::value(QLatin1String(name)));
    return mirrors;
}

QString ConfigAgent_Engine::cacheFilePath()
{
    return Text::fillTemplate(QStringLiteral("%@/DiruEngineConfig.xml"),
                              {FilePathHelper::getInstance().getAPPCachePath()});
}

std::optional<QVariantMap> ConfigAgent_Engine::getCacheConfigurationData()
{
    {
        // The lock is held for the look at root but not while the file is read and parsed, so
        // other threads can use the accessors meanwhile.
        QMutexLocker lock(&mutex);
        if (root)
            return root;
    }
    FilePathHelper &files = FilePathHelper::getInstance();
    const QString path = cacheFilePath();
    if (files.isFileExist(path)) {
        XML2Plist reader;
        reader.loadFile(path);
        std::optional<QVariantMap> parsed = reader.getPlist();
        QMutexLocker lock(&mutex);
        // Another thread may have set a document while this one was parsing; that document is kept
        // and the parsed one dropped.
        if (!root)
            root = parsed;
        if (!root)
            Log::line(QStringLiteral("cannot read the cached engine configuration"));
        return root;
    }
    // No lock may be held here, because pushConfigfile takes the same mutex. A cache file that
    // exists but cannot be parsed has already returned above, without starting a download.
    const QString channelList = Text::fillTemplate(QStringLiteral("%@/channelslist.xml"), {files.getAPPCachePath()});
    if (files.isFileExist(channelList))
        pushConfigfile();
    QMutexLocker lock(&mutex);
    return root;
}

void ConfigAgent_Engine::pushConfigfile()
{
    {
        // Testing and setting the flag under one lock keeps two callers from both starting a walk.
        // The index can lie past the end after a walk that used up the mirrors; with 8 mirrors it
        // then stands at 8, and this call does nothing until setIndexapi moves it.
        QMutexLocker lock(&mutex);
        if (downloading)
            return;
        if (index < 0 || index >= mirrors.size() || mirrors.addressAt(index).isEmpty())
            return;
        downloading = true;
    }
    downloadFromCurrentMirror();
}

void ConfigAgent_Engine::downloadFromCurrentMirror()
{
    QString address;
    QVariantMap header;
    {
        // Address and header are copied under one lock so that both belong to the same index. The
        // request goes out after the lock is released, as its handlers take the mutex themselves.
        // They may hold a plain this because the instance is a static that lives until the program
        // exits.
        QMutexLocker lock(&mutex);
        address = mirrors.addressAt(index);
        header = mirrors.headerAt(index);
    }
    // Each mirror gets its own header string, or none: the plain request with the fixed User-Agent.
    SharedHttpClient::sharedClient().getPath(
        address, QVariantMap(), header,
        [this](const HttpRequestOperation &, const QByteArray &bytes) { onReply(bytes); },
        [this](const HttpRequestOperation &, const HttpError &) { walkOn(); });
}

void ConfigAgent_Engine::onReply(const QByteArray &bytes)
{
    XML2Plist reader;
    reader.loadData(bytes);
    const std::optional<QVariantMap> reply = reader.getPlist();
    // Anything without a version is no engine document, even if it parses, so the next mirror is
    // asked. This has to happen before the lock below, which walkOn takes for itself.
    if (!reply || !reply->value(QStringLiteral("Attribute")).toMap().contains(QStringLiteral("version"))) {
        walkOn();
        return;
    }
    QMutexLocker lock(&mutex);
    downloading = false;
    // With an equal version both the held document and the cache file stay as they are. The index
    // also stays on the mirror that answered, and the next walk begins there.
    if (root && root->value(QStringLiteral("Attribute")).toMap().contains(QStringLiteral("version"))
        && versionOf(*root) == versionOf(*reply))
        return;
    // The bytes are stored as received, so a later start parses the same input. If the write
    // fails, the new document is still used for this run.
    if (!AtomicFile::write(cacheFilePath(), bytes))
        Log::line(QStringLiteral("save config error"));
    root = reply;
}

void ConfigAgent_Engine::walkOn()
{
    {
        QMutexLocker lock(&mutex);
        ++index;
        // An empty address ends the walk just as the end of the list does, even if further mirrors
        // follow it.
        if (index >= mirrors.size() || mirrors.addressAt(index).isEmpty()) {
            downloading = false;
            return;
        }
    }
    downloadFromCurrentMirror();
}

QString ConfigAgent_Engine::versionOf(const QVariantMap &root)
{
    // A missing version gives an empty text, so two documents without one would compare as equal;
    // onReply therefore checks that the version is present first.
    return root.value(QStringLiteral("Attribute")).toMap().value(QStringLiteral("version")).toString();
}

QVariantMap ConfigAgent_Engine::data() const
{
    QMutexLocker lock(&mutex);
    return root.value_or(QVariantMap());
}

bool ConfigAgent_Engine::hasData() const
{
    QMutexLocker lock(&mutex);
    return root.has_value();
}

void ConfigAgent_Engine::setData(const std::optional<QVariantMap> &newRoot)
{
    QMutexLocker lock(&mutex);
    // Setting none makes the next getCacheConfigurationData look at the cache file again.
    root = newRoot;
}

qint64 ConfigAgent_Engine::indexapi() const
{
    QMutexLocker lock(&mutex);
    return index;
}

void ConfigAgent_Engine::setIndexapi(qint64 newIndex)
{
    QMutexLocker lock(&mutex);
    index = newIndex;
}

QStringList ConfigAgent_Engine::apiURLArray() const
{
    // Needs no lock, as the mirror list is const from construction on.
    return mirrors.addresses();
}

QVariantList ConfigAgent_Engine::apiURLArray_header() const
{
    return mirrors.headers();
}

bool ConfigAgent_Engine::isDownloading() const
{
    QMutexLocker lock(&mutex);
    return downloading;
}
