/*
 * Fetches the channel list by asking mirrors in turn until one delivers a usable document. A
 * request ends in onReply or onFailure; both go on through tryNext until a document is accepted or
 * the mirrors run out, and the caller's block then gets the outcome. An accepted document is
 * stored through ConfigAgent if its version is new, and an address lookup follows that can filter
 * the stored groups again. The position in the mirror list is kept in the helper across the whole
 * walk.
 */
#include "ConfigFileHelper.h"

#include "ChannelListDocument.h"
#include "ChannelTextDecryptor.h"
#include "ConfigAgent.h"
#include "HeaderString.h"
#include "IPAddressInfoHelper.h"
#include "Log.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "RateString.h"
#include "Settings.h"
#include "TextRules.h"
#include "UserDefaults.h"

#include <exception>

std::shared_ptr<ConfigFileHelper> ConfigFileHelper::create()
{
    // The helper must be owned by a shared_ptr, because tryCurrent calls shared_from_this, which
    // throws std::bad_weak_ptr without such an owner.
    return std::shared_ptr<ConfigFileHelper>(new ConfigFileHelper());
}

QString ConfigFileHelper::builtInMirror(const char *name)
{
    return Settings::value(QLatin1String(name));
}

ConfigFileHelper::ConfigFileHelper()
{
    // An exception here is logged and does not reach the caller of create; the helper then works
    // with the mirrors it has, possibly none.
    try {
        mirrors = mirrorList();
        const unsigned drawn = IndexRandomWithRateString(ConfigAgent::getInstance().useConfigRate);
        mirrors.moveToFront(qsizetype(drawn));
    } catch (const std::exception &) {
        Log::line(QStringLiteral("get a excetipn"));
    }
}

MirrorList ConfigFileHelper::mirrorList()
{
    const ConfigAgent &config = ConfigAgent::getInstance();
    QVariantList headers;
    if (!config.ConfigURL_header.isEmpty()) {
        if (auto text = ChannelTextDecryptor::readable(config.ConfigURL_header, ChannelTextDecryptor::kHeaderMarker,
                                                       config.isEncrypt))
            headers = HeaderString::dictionaries(*text);
    }
    if (config.ConfigURL.isEmpty()) {
        QStringList builtIn;
        for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
            builtIn.append(builtInMirror(name));
        return MirrorList(builtIn, headers);
    }
    // A list whose decryption fails leaves only the built-in mirrors appended below.
    const auto listed = ChannelTextDecryptor::readable(config.ConfigURL, ChannelTextDecryptor::kAddressMarker,
                                                       config.isEncrypt);
    // Addresses are separated by "," here, whereas the engine's mirror list uses "##", so the two
    // texts cannot be swapped.
    MirrorList list(listed ? Text::split(*listed, QStringLiteral(",")) : QStringList(), headers);
    // The built-in mirrors follow the listed ones in this order, leaving out those already
    // present.
    for (const char *name : {"M1", "M3", "M2", "P3"})
        list.appendIfMissing(builtInMirror(name));
    return list;
}

void ConfigFileHelper::getInfoWithBlock(Callback block)
{
    // The index is not reset here, so a second call on the same helper begins at the mirror the
    // last walk reached.
    if (mirrors.addressAt(m_indexapi).isEmpty()) {
        // Posted, so that a walk that ends at once still reports after this call returns.
        MainQueue::post([block = std::move(block)] { block(std::nullopt, false, std::nullopt); });
        return;
    }
    tryCurrent(std::move(block));
}

void ConfigFileHelper::tryNext(Callback block, const std::optional<HttpError> &error)
{
    ++m_indexapi;
    // With 8 mirrors, a failure at index 7 raises it to 8 and the block gets the error of that
    // last request, or none if its reply was refused. An empty address ends the walk earlier and
    // reports no error.
    if (m_indexapi >= mirrors.size())
        block(std::nullopt, false, error);
    else if (mirrors.addressAt(m_indexapi).isEmpty())
        block(std::nullopt, false, std::nullopt);
    else
        tryCurrent(std::move(block));
}

void ConfigFileHelper::tryCurrent(Callback block)
{
    // The handlers hold this pointer, so the helper outlives a caller that drops its own reference
    // before the reply arrives.
    auto self = shared_from_this();
    SharedHttpClient::sharedClient().getPath(
        mirrors.addressAt(m_indexapi), {}, mirrors.headerAt(m_indexapi),
        [self, block](const HttpRequestOperation &, const QByteArray &body) { self->onReply(body, block); },
        [self, block](const HttpRequestOperation &, const HttpError &error) { self->onFailure(error, block); });
}

void ConfigFileHelper::onReply(const QByteArray &body, Callback block)
{
    const ConfigAgent &config = ConfigAgent::getInstance();
    const std::optional<QVariantMap> document = ChannelListDocument::parse(body, config.DicFromFile);
    // A returned text is the reason for refusing; none means that the document can be used, which
    // accept relies on when it dereferences the version. A refused reply passes on no error, since
    // the request itself succeeded.
    if (const std::optional<QString> refusal = ChannelListDocument::refusal(document, config.isEncrypt)) {
        logMirror(QStringLiteral("refused"), *refusal);
        tryNext(std::move(block), std::nullopt);
        return;
    }
    accept(*document, std::move(block));
}

void ConfigFileHelper::onFailure(const HttpError &error, Callback block)
{
    // A reply that came and was refused (its status, its size, the deadline) is worth a line; a
    // mirror that cannot be reached at all is not, or every start offline would list them all.
    if (error.kind == HttpError::Kind::Status || error.stoppedAtLimit)
        logMirror(QStringLiteral("failed"), error.description);
    tryNext(std::move(block), error);
}

// Names the mirror by its place in the walk only: its address may come from a decrypted text.
void ConfigFileHelper::logMirror(const QString &outcome, const QString &reason) const
{
    // The index counts from 0 and the log from 1. Passing the last two texts in one arg call keeps
    // a "%" sequence in the first from being filled in with the second.
    Log::line(QStringLiteral("channel list mirror %1 of %2 %3: %4")
                  .arg(m_indexapi + 1)
                  .arg(mirrors.size())
                  .arg(outcome, reason));
}

void ConfigFileHelper::accept(const QVariantMap &document, Callback block)
{
    ConfigAgent &config = ConfigAgent::getInstance();
    const QString version = *ChannelListDocument::usableVersion(document);
    // A list with the version already held is not stored again. The block then gets the document
    // with stored false, the same as when storing a new one fails.
    const bool isNew = config.channelVersion.isNull() || version != config.channelVersion;
    const bool stored = isNew && config.SaveConfigData(document);
    // Called after storing, so the block can read the new fields, and before "lastopentime" is
    // written, so it still finds the previous time there.
    block(document, stored, std::nullopt);
    UserDefaults::standard().setString(Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                       QStringLiteral("lastopentime"));
    getIpAddressWithBlock();
}

void ConfigFileHelper::getIpAddressWithBlock()
{
    IPAddressInfoHelper::create()->getIpAddressWithBlock(
        [](const std::optional<QString> &, const std::optional<HttpError> &error) {
            UserDefaults &defaults = UserDefaults::standard();
            // The mark "IPforFirst" limits the refilter and table reload to the first successful
            // lookup. A failed lookup leaves it unset, so the next accepted list tries again.
            if (error || defaults.objectForKey(QStringLiteral("IPforFirst")).isValid())
                return;
            // The groups are filtered before the notification goes out, so that tables reloading
            // in response show the new selection.
            ConfigAgent::getInstance().UpdateDatesoure();
            NotificationCenter::defaultCenter().post(QStringLiteral("reloadTable"));
            defaults.setString(QStringLiteral("1"), QStringLiteral("IPforFirst"));
        });
}
