#pragma once

#include "FileStamp.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The one configuration object of the application: the built-in defaults and, once a channel
// list has been stored or reloaded, that list's values and the channel groups the list screens
// show. Every part of the application reads the fields by name; only the channel-list code and
// the region lookup write them.
//
// Texts "without a default" are null QStrings; containers start empty.
//
// Main thread only, like every caller: nothing here is locked.
class ConfigAgent
{
public:
    // The shared instance, made on first use. The first use in a new bundle version also drops
    // the cached channel list once, so that version's first list comes from a download.
    static ConfigAgent &getInstance();

    // Review mode (the reduced presentation) lasts until the channel list sets Appstate to "1".
    bool isReviewingMode() const;

    // Stores a downloaded channel list (the root of its parsed XML) when it carries "Version"
    // and "Channel" and its version differs from channelVersion. Storing is all or nothing: the
    // whole document is checked and its cache built first; only once the cache file is written
    // do the fields, the tips user defaults ("openCount" back to "0") and the stores that the
    // list asks to empty change, and "UpdateChannle" is posted with this object. True only when
    // the new list was stored.
    bool SaveConfigData(const std::optional<QVariantMap> &document);
    // Takes over the fields and the geo-filtered channel groups from the channel-list cache,
    // when there is one.
    void UpdateConfigData();
    // Filters the stored channel groups again, after the location has become known.
    void UpdateDatesoure();

    // A ","-separated list of numeric region codes with each code replaced by its region words
    // (Chinese name "," pinyin); pieces that are no known code stay as they are.
    static QString shiftgeo(const QString &geo);
    static QString cityforcode(const QString &code);

    // Each field is kept in the channel-list cache under its own name, unless its comment names
    // another key or calls it derived.
    QVariantMap DicFromFile;        // the whole cache as last read
    // Derived: the cache file as it was when DicFromFile was read from or written to it. While
    // the file keeps this stamp, reloading takes DicFromFile again instead of reading the file.
    std::optional<FileStamp> DicFromFileStamp;
    QString channelVersion;         // "Version"
    QVariantList headerDataSource;  // "Header": one {"type", "name"} per channel group
    QVariantList dataSource;        // "Channels", after the geo filter: one list of channels per group
    QStringList indexTitleArray;    // derived: the groups' names, at most 1000
    bool isClearCustomCh = false;
    bool isClearFavCh = false;
    bool isClearRecentCh = false;
    int fullAdFrequency = 15;
    int fullAdFrequency_ip = 10;
    int segIndex = 0;
    float bufferTime4Reload = 0.0f; // 0: the pause watchdog uses its own value
    bool isEncrypt = false;         // the encrypted-text convention is in force (ChannelTextDecryptor)
    bool supportWebUrl2VideoUrl = false;
    QString convertURLEngineConfigV;
    bool isOpenLoadConfig = true;
    bool isShowTitleinPlayer = true;
    bool isShowResoureinPlayer = true;
    QString avoptions;              // FFmpeg options, name==value joined by ||
    QVariantMap avoptionsDic;       // derived from avoptions
    QString relatedChannelInfoURL;
    QString IPAddressInfoURL;
    QString IPAddressInfoURL_header;
    QString ConfigURL;
    QString ConfigURL_header;
    QString configEngineURL;
    QString configEngineURL_header;
    QString Appstate = QStringLiteral("0");
    QString PlayerlistURL;          // "playerlistURL"
    QString playerlistURL_header;
    QString supportFormat = defaultSupportFormat();
    bool supportNotWifi = false;
    bool supportWifiTransfter = false;
    float loadOpenAdRate_ip = 1.0f;
    float loadOpenAdRate_ipad = 0.5f;
    float loadPlayerAdRate_ipad = 0.1f;
    float loadPlayerAdRate_ip = 0.3f;
    float loadHomeBannerAdRate_ip = 0.5f;
    float loadFullDelay = 1.0f;
    float bannerOnhomepageTime = 60.0f;
    QString useConfigRate = QStringLiteral("70,10,10,10");
    QString useAdPlatform = QStringLiteral("100,0");
    float reloadTime = 3.0f;        // hours
    float nofreshTime = 15.0f;      // minutes

    // Exactly as the application has always shipped it: "rm" twice and a trailing ",", so it
    // splits into 40 items, the last one empty.
    static QString defaultSupportFormat();

    ConfigAgent(const ConfigAgent &) = delete;
    ConfigAgent &operator=(const ConfigAgent &) = delete;

    // Part of the first getInstance: unless the user default "v_<bundle version>_upgrade" is
    // "1", deletes the cached "channelslist.xml" and sets it.
    static void discardCachedChannelListOnceForThisVersion();

private:
    ConfigAgent() = default;

    // Asks for another engine configuration when the stored list needs a different one.
    void checkEngineConfigurationVersion();
};
