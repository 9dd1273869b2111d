#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Why a resolution gave no stream address. Domain "videoPathHelper"; code 1: open the
// remembered source as a web page; code 2: try the channel's next stream.
struct VideoPathError
{
    QString domain;
    int code = 0;
};

// A rule whose markers do not cut a valid piece out of the address, or a rule node that lacks
// what every rule must carry: the pass fails as a failed resolution.
class VideoPathRuleError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Turns the address of a web page or web service into a stream address by the rules of the
// engine configuration ("VideoUrlConverts//VideoUrlConvert"). A source is "address",
// "address##template" or "address@@header string##template"; the template, a text with one
// "%@", is filled with the address found.
//
// A resolution is one or more passes: a pass picks the first rule that recognises the address,
// requests the rule's address and reads the reply with the rule's handlers into either the
// stream address or, when marked "NotFinalUrl", the source of a further pass (at most 8 passes
// per resolution). Each resolution ends with exactly one answer: the completion, or without one
// the notifications "OnPlayerVideo" (the stream address), "OnLoadWebPage" (the source to show
// as a web page) or "onLoadNextStream" (no object). Resolutions overlap and their answers come
// in any order, so each notification names in its user info (kRequestedSourceKey) the source
// its resolution was asked for: whoever asked tells its own answer from another's.
//
// Thread-safety: each resolution carries its own state, so resolutions may overlap and may be
// started from any thread. A failure found while a pass is set up is answered at once on the
// starting thread; replies, further passes and their answers come on the main thread.
class VideoPathHelper
{
public:
    using Completion =
        std::function<void(const QString &streamAddress, const std::optional<VideoPathError> &error)>;

    static inline const QString kErrorDomain = QStringLiteral("videoPathHelper");
    static inline const QString kRequestedSourceKey = QStringLiteral("requestedSource");
    static constexpr int kWebPageError = 1;
    static constexpr int kNextStreamError = 2;
    static constexpr int kMaxPasses = 8;

    static VideoPathHelper &getInstance();

    // Starts a resolution and returns at once. A null or empty header string means none; a null
    // or empty method means "GET".
    void processVideoStreamURLWithWebURL(const QString &source, const QString &header,
                                         const QString &method, Completion block);
    // The same, answered by notification.
    void processVideoStreamURLWithWebURL(const QString &source, const QString &header,
                                         const QString &method);

    // The rule's request address for the address, or nothing when the rule does not apply.
    // Throws VideoPathRuleError when the rule applies but its markers give no valid cut.
    static std::optional<QString> getinitUrl(const QVariantMap &rule, const QString &webUrl);

    // The address the rule's reply handlers read from the reply, or a null text. Clears
    // isFinalURL when the address only leads to a further page.
    static QString getFinalURL(const QVariantMap &rule, const QByteArray &response, bool &isFinalURL);

    // The header string the regional station's client sends.
    static QString regionalHeaderString();

    VideoPathHelper(const VideoPathHelper &) = delete;
    VideoPathHelper &operator=(const VideoPathHelper &) = delete;

private:
    VideoPathHelper() = default;

    struct Resolution;
    using ResolutionPtr = std::shared_ptr<Resolution>;

    void startPass(const ResolutionPtr &resolution, const QString &source);
    void sendRequest(const ResolutionPtr &resolution, const QString &source);
    void onTaskFinish(const ResolutionPtr &resolution, const QByteArray &response, qsizetype type);
    void onTaskError(const Resolution &resolution);
    void answer(const Resolution &resolution, const QString &streamAddress);
    static QVariantMap answerInfo(const Resolution &resolution);
};
