#pragma once

#include "ConfigAgent.h"

#include <QString>

// Which ConfigAgent fields the channel list carries, under which names. The document and the
// channel-list cache use the same names, except where a field's own name differs.
namespace ChannelListFields {

struct Text
{
    const char *key;
    QString ConfigAgent::*field;
};
struct Float
{
    const char *key;
    float ConfigAgent::*field;
};
struct Flag
{
    const char *key;
    bool ConfigAgent::*field;
};
struct Integer
{
    const char *key;
    const char *query; // where the document keeps it
    int ConfigAgent::*field;
};

// Texts that go into the cache only when the document has them.
inline const Text optionalTexts[] = {
    {"Appstate", &ConfigAgent::Appstate},
    {"IPAddressInfoURL", &ConfigAgent::IPAddressInfoURL},
    {"IPAddressInfoURL_header", &ConfigAgent::IPAddressInfoURL_header},
    {"ConfigURL", &ConfigAgent::ConfigURL},
    {"ConfigURL_header", &ConfigAgent::ConfigURL_header},
    {"configEngineURL", &ConfigAgent::configEngineURL},
    {"configEngineURL_header", &ConfigAgent::configEngineURL_header},
    {"playerlistURL", &ConfigAgent::PlayerlistURL},
    {"playerlistURL_header", &ConfigAgent::playerlistURL_header},
    {"useConfigRate", &ConfigAgent::useConfigRate},
    {"useAdPlatform", &ConfigAgent::useAdPlatform},
};

// Stored with "%f"; a document without one keeps the field's current value.
inline const Float floats[] = {
    {"reloadTime", &ConfigAgent::reloadTime},
    {"nofreshTime", &ConfigAgent::nofreshTime},
    {"bannerOnhomepageTime", &ConfigAgent::bannerOnhomepageTime},
    {"loadPlayerAdRate_ipad", &ConfigAgent::loadPlayerAdRate_ipad},
    {"loadHomeBannerAdRate_ip", &ConfigAgent::loadHomeBannerAdRate_ip},
    {"loadPlayerAdRate_ip", &ConfigAgent::loadPlayerAdRate_ip},
    {"loadOpenAdRate_ip", &ConfigAgent::loadOpenAdRate_ip},
    {"loadOpenAdRate_ipad", &ConfigAgent::loadOpenAdRate_ipad},
    {"loadFullDelay", &ConfigAgent::loadFullDelay},
};
// Stored with "%f" too, but a document without it sets it to 0.
inline const Float bufferTime{"bufferTime4Reload", &ConfigAgent::bufferTime4Reload};

// Stored as "1" or "0"; a document without one keeps the field's current value.
inline const Flag flags[] = {
    {"isEncrypt", &ConfigAgent::isEncrypt},
    {"isOpenLoadConfig", &ConfigAgent::isOpenLoadConfig},
    {"isShowTitleinPlayer", &ConfigAgent::isShowTitleinPlayer},
    {"isShowResoureinPlayer", &ConfigAgent::isShowResoureinPlayer},
    {"supportNotWifi", &ConfigAgent::supportNotWifi},
    {"supportWifiTransfter", &ConfigAgent::supportWifiTransfter},
    {"supportWebUrl2VideoUrl", &ConfigAgent::supportWebUrl2VideoUrl},
};
// Stored as "1" or "0", but only the document's own "1" sets them: each empties one of the
// user's stores, which must never happen because an earlier list asked for it.
inline const Flag clearFlags[] = {
    {"isClearFavCh", &ConfigAgent::isClearFavCh},
    {"isClearRecentCh", &ConfigAgent::isClearRecentCh},
    {"isClearCustomCh", &ConfigAgent::isClearCustomCh},
};

// Stored with "%d"; a document without one keeps the field's current value.
inline const Integer integers[] = {
    {"segIndex", "Ads//AdsRate|Name=SegIndex", &ConfigAgent::segIndex},
    {"fullAdFrequency", "Ads//AdsRate|Name=FullAdFrequency", &ConfigAgent::fullAdFrequency},
    {"fullAdFrequency_ip", "Ads//AdsRate|Name=FullAdFrequency_ip", &ConfigAgent::fullAdFrequency_ip},
};

// The tips of the list go to user defaults: document query, then user-default key.
inline const char *const tips[][2] = {
    {"Tips//appVersion", "appVersion"},   {"Tips//info//link", "tipslink"},
    {"Tips//info//valid", "tipsValid"},   {"Tips//info//alwaysTip", "alwaysTip"},
    {"Tips//info//word", "tipsword"},     {"Tips//info//go", "tipsgo"},
    {"Tips//info//frequency", "tipsfrequency"},
};

} // namespace ChannelListFields
