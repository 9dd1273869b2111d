#pragma once

#include "MirrorList.h"
#include "SharedHttpClient.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// Downloads the channel-list document. Each download uses a new helper made with create(), whose
// mirror list reflects the configuration of that moment: the list's "ConfigURL" (with the
// built-in M1, M3, M2, P3 after it) or the built-in M1-M4, P1-P4, each mirror with its own header
// dictionary from "ConfigURL_header", and the mirror drawn with "useConfigRate" first.
//
// The walk tries the mirrors in order until one gives a usable document (one with "Version" and
// "Channel", readable with the channel-list key), logging one line for each mirror whose reply
// it passed over and why (a mirror that cannot be reached is passed over silently). It hands a new version to ConfigAgent for storing, reports once, records
// "lastopentime" and starts a location lookup. The helper keeps itself alive until its walk
// ends. Main thread only.
class ConfigFileHelper : public std::enable_shared_from_this<ConfigFileHelper>
{
public:
    // (the accepted document's root or none, whether a new version was stored, the last
    // request's error or none).
    using Callback = std::function<void(const std::optional<QVariantMap> &document, bool stored,
                                        const std::optional<HttpError> &error)>;

    static std::shared_ptr<ConfigFileHelper> create();

    // Walks the mirrors from indexapi on. The block runs exactly once, on the main thread, never
    // before this call returns.
    void getInfoWithBlock(Callback block);

    // Starts a location lookup; the first error-free one of the installation filters the channel
    // groups again and posts "reloadTable".
    void getIpAddressWithBlock();

    // The built-in mirrors, from the settings "M1".."M4", "P1".."P4".
    static QString builtInMirror(const char *name);

    const QStringList &apiURLArray() const { return mirrors.addresses(); }
    const QVariantList &apiURLArray_header() const { return mirrors.headers(); }
    qint64 indexapi() const { return m_indexapi; }
    void setIndexapi(qint64 index) { m_indexapi = index; }

private:
    ConfigFileHelper();

    static MirrorList mirrorList();
    void tryCurrent(Callback block);
    // Moves on after a mirror failed; past the last one the walk reports `error`.
    void tryNext(Callback block, const std::optional<HttpError> &error);
    void onReply(const QByteArray &body, Callback block);
    void onFailure(const HttpError &error, Callback block);
    void accept(const QVariantMap &document, Callback block);
    void logMirror(const QString &outcome, const QString &reason) const;

    MirrorList mirrors;
    qint64 m_indexapi = 0;
};
