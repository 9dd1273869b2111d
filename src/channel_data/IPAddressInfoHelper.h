#pragma once

#include "MirrorList.h"
#include "SharedHttpClient.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The geo rule against the location replies stored when it is made, for a pass over many
// channels: the replies are read and joined once, not once per channel. Answers and logs exactly
// as IPAddressInfoHelper::checkGeoBlock. Not thread-safe.
class GeoBlockCheck
{
public:
    GeoBlockCheck();
    bool isBlocked(const QString &geo) const;

private:
    QString joinedReplies;
    QString logLine;
};

// Finds out where the user is by asking the location-lookup services of the channel list
// ("IPAddressInfoURL", with the header strings of "IPAddressInfoURL_header"), keeps their replies
// in GetCacheIP, and answers whether a channel's "geo" regions block it there.
//
// Every lookup uses a new helper made with create(), which takes the configuration of that
// moment and shuffles the addresses (each keeping its own headers). A lookup asks the addresses
// in turn until two have answered or the list ends. The helper keeps itself alive until its
// lookup ends, so the caller need not hold it.
//
// Lookups are main-thread work: they start there and their replies arrive there.
class IPAddressInfoHelper : public std::enable_shared_from_this<IPAddressInfoHelper>
{
public:
    // (reply text, none) after a lookup whose last request answered, else (none, error).
    using Callback = std::function<void(const std::optional<QString> &reply, const std::optional<HttpError> &error)>;

    // The instance the geo filter and the play flows ask; made once, safe against concurrent
    // first calls.
    static IPAddressInfoHelper &sharedClient();
    static std::shared_ptr<IPAddressInfoHelper> create();

    // Runs one lookup. With no address to ask the block is never called.
    void getIpAddressWithBlock(Callback block);

    // YES when the channel whose "geo" text is given may not be shown here: when no reply is
    // stored yet, or when the stored replies, joined without separator, contain one of the
    // text's ","-pieces (exact and case-sensitive; an empty piece never matches).
    bool checkGeoBlock(const QString &geo) const;

    const QStringList &apiURLArray() const { return mirrors.addresses(); }
    const QVariantList &apiURLArray_header() const { return mirrors.headers(); }
    qint64 indexapi = 0;
    qint64 successtimes = 0;

    // Tests replace the shuffle's draw of a position below `count`; an empty function restores
    // the random one.
    static void setShuffleDraw(std::function<int(int count)> draw);

private:
    IPAddressInfoHelper();

    static MirrorList lookupList();
    void shuffle();
    void askCurrent(Callback block);
    void onReply(const QByteArray &body, Callback block);
    void onFailure(const HttpError &error, Callback block);
    bool addressesRemain() const { return indexapi < mirrors.size(); }

    MirrorList mirrors;
};
