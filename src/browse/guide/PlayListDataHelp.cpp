/*
 * Walks a channel's guide sources, one request at a time, until a reply yields programmes. A reply
 * without programmes and a failed request both advance m_tryTime and start the next request;
 * programmes or the end of the list lead to finish, which hands over the result. The sources must
 * be built before the walk starts, as it reads nothing but that list.
 */
#include "PlayListDataHelp.h"

#include "ConfigAgent.h"
#include "ConfigAgent_Engine.h"
#include "GuideCache.h"
#include "GuideReplyReader.h"
#include "Settings.h"
#include "TextRules.h"

PlayListDataHelp::Ptr PlayListDataHelp::create()
{
    return Ptr(new PlayListDataHelp);
}

void PlayListDataHelp::initPlayListURL(const QString &channelParameters)
{
    const ConfigAgent &config = ConfigAgent::getInstance();
    m_sources = GuideSources::build(config.PlayerlistURL, config.playerlistURL_header, config.isEncrypt,
                                    channelParameters);
    GuideSources::shuffle(m_sources);
    m_tryTime = 0;
}

void PlayListDataHelp::getPlayListData(Completion completion)
{
    m_completion = std::move(completion);
    fetchCurrent();
}

void PlayListDataHelp::fetchCurrent()
{
    // Also covers a loader without sources: the completion then runs at once, inside
    // getPlayListData, with an empty list and no error.
    if (m_tryTime >= m_sources.size() || m_sources[m_tryTime].address.isEmpty())
        return finish({}, std::nullopt);

    GuideSource &source = m_sources[m_tryTime];
    // Fills in a Referer just for sources that came with headers but without that one, and whose
    // address contains the configured host. Headers given by the channel list win.
    if (source.header && source.header->value(QStringLiteral("Referer")).toString().isEmpty()
        && Text::contains(source.address, Settings::value(QStringLiteral("GuideSiteHost"))))
        source.header->insert(QStringLiteral("Referer"), Settings::value(QStringLiteral("GuideSiteHome")));

    // Both handlers hold `self`, which keeps the loader alive during the request. The source is
    // captured by copy, so the reply is read by the type and parameter it was requested with.
    const Ptr self = shared_from_this();
    SharedHttpClient::sharedClient().getPath(
        source.address, {}, source.header.value_or(QVariantMap()), QStringLiteral("GET"),
        [self, source](const HttpRequestOperation &, const QByteArray &reply) { self->onReply(source, reply); },
        [self](const HttpRequestOperation &, const HttpError &error) { self->onFailure(error); });
}

void PlayListDataHelp::onReply(const GuideSource &source, const QByteArray &reply)
{
    QVariantList items;
    GuideReplyReader::read(source.type, reply, source.parameter,
                           ConfigAgent_Engine::getInstance().getCacheConfigurationData(), items);
    if (!items.isEmpty())
        return finish(items, std::nullopt);
    if (++m_tryTime < m_sources.size())
        return fetchCurrent();
    // The last source did answer, so no error is passed on, even if earlier sources failed.
    finish({}, std::nullopt);
}

void PlayListDataHelp::onFailure(const HttpError &error)
{
    if (++m_tryTime < m_sources.size())
        return fetchCurrent();
    finish({}, error);
}

void PlayListDataHelp::finish(const QVariantList &items, const std::optional<HttpError> &error)
{
    // Taken out first: the walk ends here whatever the completion does with this loader.
    const Completion completion = std::exchange(m_completion, {});
    if (completion)
        completion(items, error);
}

// The result of the save is dropped: a caller does not learn whether a file was written.
void PlayListDataHelp::savePlayListData(const QVariantList &items, const QString &fileName)
{
    GuideCache::save(items, fileName);
}
