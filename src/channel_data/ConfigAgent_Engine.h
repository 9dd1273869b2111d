#pragma once

#include "MirrorList.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The engine configuration document: the rules that turn web pages into stream addresses and
// the path queries of the programme-guide pages. Read from "DiruEngineConfig.xml" in the caches
// folder on first need, and downloaded from its own mirror list when the cache file is missing
// (with a channel list stored) or when a newly stored channel list asks for another version.
//
// The mirror list is built once per run; each mirror travels with its own header dictionary
// (empty when it has none), so a header string never reaches another host.
//
// Thread-safety: the document accessors and getCacheConfigurationData may be called from any
// thread (the thumbnail worker resolves stream addresses on its own thread); the download and
// its replies run on the main thread.
class ConfigAgent_Engine
{
public:
    static ConfigAgent_Engine &getInstance();

    // The held document's root, read from the cache file when none is held yet. Without a cache
    // file and with a stored channel list, starts a download and answers none.
    std::optional<QVariantMap> getCacheConfigurationData();

    // Downloads from the mirror at indexapi and walks on to the next mirror while replies fail
    // or are not engine documents. Only one walk runs at a time: a call during a walk does
    // nothing. Main thread.
    void pushConfigfile();

    // The held root; empty when none is held.
    QVariantMap data() const;
    bool hasData() const;
    void setData(const std::optional<QVariantMap> &root);

    qint64 indexapi() const;
    void setIndexapi(qint64 index);
    QStringList apiURLArray() const;
    QVariantList apiURLArray_header() const;
    bool isDownloading() const;

    // The mirror list from a channel list's configEngineURL and configEngineURL_header (both
    // still under the encryption convention), with the mirror drawn by useConfigRate first.
    static MirrorList mirrorsFrom(const QString &configEngineURL, const QString &configEngineURL_header,
                               bool isEncrypt, const QString &useConfigRate);
    static QString cacheFilePath();

    ConfigAgent_Engine(const ConfigAgent_Engine &) = delete;
    ConfigAgent_Engine &operator=(const ConfigAgent_Engine &) = delete;

private:
    explicit ConfigAgent_Engine(MirrorList mirrors);

    static MirrorList builtInMirrors();
    static MirrorList mirrorsFromChannelList(const QString &addressText, const QString &headerText);

    void downloadFromCurrentMirror();
    void onReply(const QByteArray &bytes);
    void walkOn();
    static QString versionOf(const QVariantMap &root);

    mutable QMutex mutex; // guards everything below
    const MirrorList mirrors;
    qint64 index = 0; // never reset: a later walk starts where the last one ended
    std::optional<QVariantMap> root;
    bool downloading = false;
};
