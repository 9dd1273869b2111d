/*
 * Runs a location lookup over a shuffled list of addresses and judges geo texts against the stored
 * replies. getIpAddressWithBlock and the two reply handlers form a loop: each handler moves
 * indexapi on, then asks the next address or calls the block. Good replies go to GetCacheIP, which
 * is where GeoBlockCheck reads them, so the geo answer does not depend on which helper did the
 * lookup.
 */
#include "IPAddressInfoHelper.h"

#include "ChannelTextDecryptor.h"
#include "ConfigAgent.h"
#include "GetCacheIP.h"
#include "HeaderString.h"
#include "Log.h"
#include "StringUnicode.h"
#include "TextRules.h"

#include <QRandomGenerator>

#include <exception>

namespace {

std::function<int(int)> &shuffleDraw()
{
    static std::function<int(int)> draw;
    return draw;
}

int drawPosition(int count)
{
    if (shuffleDraw())
        return shuffleDraw()(count);
    return int(QRandomGenerator::global()->bounded(count));
}

} // namespace

IPAddressInfoHelper &IPAddressInfoHelper::sharedClient()
{
    static const std::shared_ptr<IPAddressInfoHelper> shared = create();
    return *shared;
}

std::shared_ptr<IPAddressInfoHelper> IPAddressInfoHelper::create()
{
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<IPAddressInfoHelper>(new IPAddressInfoHelper());
}

void IPAddressInfoHelper::setShuffleDraw(std::function<int(int)> draw)
{
    shuffleDraw() = std::move(draw);
}

IPAddressInfoHelper::IPAddressInfoHelper()
{
    // An exception while reading the configuration is logged and goes no further, so making a
    // helper does not fail because of it.
    try {
        mirrors = lookupList();
        shuffle();
    } catch (const std::exception &) {
        Log::line(QStringLiteral("get exception from ipaddresshelper"));
    }
}

MirrorList IPAddressInfoHelper::lookupList()
{
    const ConfigAgent &config = ConfigAgent::getInstance();
    QVariantList headers;
    // Header strings that cannot be read leave the list empty and the addresses are asked without
    // headers, while unreadable addresses end in an empty mirror list.
    if (!config.IPAddressInfoURL_header.isEmpty()) {
        if (auto text = ChannelTextDecryptor::readable(config.IPAddressInfoURL_header,
                                                       ChannelTextDecryptor::kHeaderMarker, config.isEncrypt))
            headers = HeaderString::dictionaries(*text);
    }
    if (config.IPAddressInfoURL.isEmpty())
        return {};
    const auto addresses = ChannelTextDecryptor::readable(config.IPAddressInfoURL,
                                                          ChannelTextDecryptor::kAddressMarker, config.isEncrypt);
    if (!addresses)
        return {};
    return MirrorList(Text::split(*addresses, QStringLiteral(",")), headers);
}

void IPAddressInfoHelper::shuffle()
{
    const int count = int(mirrors.size());
    if (count == 0)
        return;
    // Three addresses get six rounds of two draws each. A round that draws the same position twice
    // changes nothing.
    for (int round = 0; round < 2 * count; ++round) {
        const int a = drawPosition(count);
        const int b = drawPosition(count);
        mirrors.swap(a, b);
    }
}

void IPAddressInfoHelper::getIpAddressWithBlock(Callback block)
{
    if (!addressesRemain() || mirrors.addressAt(indexapi).isEmpty())
        return;
    askCurrent(std::move(block));
}

void IPAddressInfoHelper::askCurrent(Callback block)
{
    // The callbacks hold `self`, which keeps the helper alive until the request has ended.
    auto self = shared_from_this();
    SharedHttpClient::sharedClient().getPath(
        mirrors.addressAt(indexapi), {}, mirrors.headerAt(indexapi),
        [self, block](const HttpRequestOperation &, const QByteArray &body) { self->onReply(body, block); },
        [self, block](const HttpRequestOperation &, const HttpError &error) { self->onFailure(error, block); });
}

void IPAddressInfoHelper::onReply(const QByteArray &body, Callback block)
{
    // The bytes are decoded first, then replaceUnicode works on the text, so the stored reply is
    // the converted one.
    std::optional<QString> text = Text::decodeUtf8OrGB18030(body);
    if (text)
        text = StringUnicode::replaceUnicode(*text);
    // A reply that gives no text has nothing to store: it counts as a failure of that address.
    if (!text) {
        onFailure({HttpError::Kind::Network, 0, QStringLiteral("the location reply could not be read as text")},
                  std::move(block));
        return;
    }
    GetCacheIP::sharedClient().addReply(*text);
    // Both counters move before the test. With three addresses, the first answer makes them 1 and
    // 1 and the second address is asked; its answer makes successtimes 2 and the block runs,
    // leaving the third unasked.
    ++indexapi;
    ++successtimes;
    if (addressesRemain() && successtimes <= 1)
        getIpAddressWithBlock(std::move(block));
    else
        block(text, std::nullopt);
}

void IPAddressInfoHelper::onFailure(const HttpError &error, Callback block)
{
    // A failure does not touch successtimes. If the last address fails after an earlier one
    // answered, the block gets the error, though the earlier reply is already stored.
    ++indexapi;
    if (addressesRemain())
        getIpAddressWithBlock(std::move(block));
    else
        block(std::nullopt, error);
}

bool IPAddressInfoHelper::checkGeoBlock(const QString &geo) const
{
    // A fresh check each time sees replies that arrived since the last call.
    return GeoBlockCheck().isBlocked(geo);
}

// logLine is built from joinedReplies, so joinedReplies must stay declared first in the class.
GeoBlockCheck::GeoBlockCheck()
    : joinedReplies(GetCacheIP::sharedClient().IPinfo().join(QString()))
    , logLine(Text::fillTemplate(QStringLiteral("比较时候的：%@"), {Log::excerpt(joinedReplies)}))
{
}

bool GeoBlockCheck::isBlocked(const QString &geo) const
{
    Log::debug(logLine);
    if (joinedReplies.isEmpty())
        return true;
    // Every ","-piece, empty ones included; an empty piece never matches.
    for (const QStringView region : QStringView(geo).tokenize(u',')) {
        // The geo text "CN,US" blocks when the joined replies contain "US". Without the empty
        // test, "CN," would block everywhere, because every string contains the empty one.
        if (!region.isEmpty() && joinedReplies.contains(region, Qt::CaseSensitive))
            return true;
    }
    return false;
}
