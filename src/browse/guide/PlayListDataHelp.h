#pragma once

#include "GuideSources.h"
#include "SharedHttpClient.h"

#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// Fetches today's programme guide of one channel: tries the channel's guide sources, in a
// shuffled order, until one yields at least one programme.
//
// One loader serves one download: initPlayListURL, then getPlayListData. The walk holds the
// loader until the completion has run, so the caller may let it go at once. Main thread only.
class PlayListDataHelp : public std::enable_shared_from_this<PlayListDataHelp>
{
public:
    using Ptr = std::shared_ptr<PlayListDataHelp>;
    // The programmes (empty when none were found) and the failure of the last request, when the
    // walk ended on one.
    using Completion = std::function<void(const QVariantList &items, const std::optional<HttpError> &error)>;

    static Ptr create();

    // Builds and shuffles the sources from the channel list's guide settings and the channel's
    // "l" text.
    void initPlayListURL(const QString &channelParameters);
    // Tries the sources from the current one on; the completion runs once, on the main thread.
    void getPlayListData(Completion completion);
    // Writes the guide cache of the channel named `fileName`, unless the list is empty.
    static void savePlayListData(const QVariantList &items, const QString &fileName);

private:
    PlayListDataHelp() = default;
    void fetchCurrent();
    void onReply(const GuideSource &source, const QByteArray &reply);
    void onFailure(const HttpError &error);
    void finish(const QVariantList &items, const std::optional<HttpError> &error);

    QList<GuideSource> m_sources;
    int m_tryTime = 0; // the source being tried; only grows during a walk
    Completion m_completion;
};
