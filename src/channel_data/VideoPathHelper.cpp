/*
 * Resolves a page address to a stream address by applying configured rules to HTTP replies. Each
 * call creates one shared Resolution and starts a pass: sendRequest picks a rule and sends its
 * request, and onTaskFinish reads the reply, then answers, fails or starts the next pass with the
 * address it found. The request callbacks hold the Resolution, which carries the header, the
 * method, the current source and the pass count from one pass to the next. Rules are fetched once
 * for the request and again for the reply, and only the rule's index links the two. Failures end
 * in onTaskError.
 */
#include "VideoPathHelper.h"

#include "ConfigAgent_Engine.h"
#include "HeaderString.h"
#include "Log.h"
#include "NSDictionaryXPathHelper.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "SharedHttpClient.h"
#include "TextRules.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

const QString kRules = QStringLiteral("VideoUrlConverts//VideoUrlConvert");
// sendRequest compares this with a rule's "Name" attribute; on a match the regional header is used
// when neither the resolution nor the source supplied one.
const QString kRegionalRuleName = QStringLiteral("YunNanTV");

// A failed query and a query without matches both come back as nothing, so callers need a single
// test. A match that is not a dictionary becomes an empty map through toMap().
std::optional<QVariantMap> firstNode(const QVariantMap &node, const QString &query)
{
    const std::optional<QVariantList> nodes = NSDictionaryXPathHelper::selectDictionary(node, query);
    if (!nodes || nodes->isEmpty())
        return std::nullopt;
    return nodes->first().toMap();
}

// A failed query becomes an empty list, so a loop over the result simply does not run.
QVariantList allNodes(const QVariantMap &node, const QString &query)
{
    return NSDictionaryXPathHelper::selectDictionary(node, query).value_or(QVariantList());
}

// A node without "Content" reads as an empty text, which callers cannot tell from an empty entry.
QString contentOf(const QVariantMap &node)
{
    return node.value(QStringLiteral("Content")).toString();
}

QVariantMap attributesOf(const QVariantMap &node)
{
    return node.value(QStringLiteral("Attribute")).toMap();
}

// Asks the configuration again on each call, so an index is only meaningful for the list it was
// taken from. Without a configuration the list is empty and sendRequest fails for want of a rule.
QVariantList currentRules()
{
    const std::optional<QVariantMap> root = ConfigAgent_Engine::getInstance().getCacheConfigurationData();
    if (!root)
        return {};
    return allNodes(*root, kRules);
}

// The address part and the header string of a source; the template stays in the source text,
// where the final answer reads it.
struct SourceParts
{
    QString address;
    QString header;
};

SourceParts splitSource(const QString &source)
{
    // Without "##" the whole text is the address, including any "@@" in it.
    if (!Text::contains(source, QStringLiteral("##")))
        return {source, QString()};
    const QStringList addressAndHeader =
        Text::split(Text::split(source, QStringLiteral("##")).first(), QStringLiteral("@@"));
    // value(1) gives a null text when there is no "@@", where indexing would run past the list.
    return {addressAndHeader.first(), addressAndHeader.value(1)};
}

// --- JSON replies -------------------------------------------------------------------------

const QVariant kJsonNull = QVariant::fromValue(nullptr);

// One key of a key path: a dictionary gives its entry, an array the entries of its elements
// (null where one is missing), anything else nothing.
QVariant lookUp(const QVariant &value, const QString &key)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        return map.contains(key) ? map.value(key) : QVariant();
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList entries;
        for (const QVariant &element : value.toList()) {
            const QVariant entry = lookUp(element, key);
            // The null placeholder keeps positions aligned with the array: key "u" on
            // [{"u":"a"},{},{"u":"b"}] gives "a", null, "b", so index 2 still means the third
            // element.
            entries.append(entry.isValid() ? entry : kJsonNull);
        }
        return entries;
    }
    return QVariant();
}

// Follows the "GetVID" key path to a list, takes the element its "index" names and puts that into
// "ResultURLTemplate". isFinalURL is only ever cleared here, so the caller must set it to true
// first.
std::optional<QString> addressFromJson(const QVariantMap &handler, const QByteArray &response, bool &isFinalURL)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    const std::optional<QVariantMap> getVid = firstNode(handler, QStringLiteral("Xpaths//GetVID"));
    if (!getVid)
        return std::nullopt;

    QVariant value = document.toVariant();
    // With the path "data//url", {"data":[{"url":"a"},{"url":"b"}]} becomes the list of two
    // dictionaries, then the list "a", "b". A key that is not found leaves an invalid value, which
    // stays invalid to the end and fails the list test.
    for (const QString &key : Text::split(contentOf(*getVid), QStringLiteral("//")))
        value = lookUp(value, key);
    // The path has to cross or end at an array; a single text reached through dictionaries alone
    // gives no address.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList candidates = value.toList();
    const int index = Text::intValue(attributesOf(*getVid).value(QStringLiteral("index")).toString());
    // The index comes from the configuration while the list length comes from the reply, so both
    // bounds must be checked before the access.
    if (index < 0 || index >= candidates.size())
        return std::nullopt;
    const QVariant candidate = candidates[index];

    const std::optional<QVariantMap> result = firstNode(handler, QStringLiteral("ResultURLTemplate"));
    // This also turns away the null placeholders of lookUp, numbers and nested lists.
    if (!result || candidate.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString address = Text::fillTemplate(Text::trim(contentOf(*result)), {Text::trim(candidate.toString())});
    // The presence of the attribute counts; its value is not read.
    if (attributesOf(*result).contains(QStringLiteral("NotFinalUrl")))
        isFinalURL = false;
    return address;
}

// --- STRING replies -----------------------------------------------------------------------

// The address of the first "Tyies" whose prefix occurs in the text; nothing when none does.
std::optional<QString> addressFromText(const QVariantMap &handler, const QString &text, bool &isFinalURL)
{
    for (const QVariant &item : allNodes(handler, QStringLiteral("Tyies"))) {
        const QVariantMap tyies = item.toMap();
        const std::optional<QVariantMap> prefix = firstNode(tyies, QStringLiteral("PrefixChekerStr//Value"));
        if (!prefix)
            continue;
        const qsizetype at = Text::indexOf(text, contentOf(*prefix));
        if (at < 0)
            continue;
        const std::optional<QVariantMap> suffix = firstNode(tyies, QStringLiteral("SuffixChekerStr//Value"));
        const std::optional<QVariantMap> target = firstNode(tyies, QStringLiteral("TargetURLTemplate//Value"));
        // An entry whose prefix occurs but which lacks its suffix or template is passed over as
        // well, and the next entry gets its turn.
        if (!suffix || !target)
            continue;
        // The suffix is searched only behind the prefix, so an earlier occurrence does not matter.
        // In `src="a.m3u8" x` with prefix `src="` and suffix `"`, the cut is `a.m3u8`; without a
        // suffix in the text, the cut runs to the end.
        const QString behind = text.mid(at + contentOf(*prefix).size());
        const qsizetype end = Text::indexOf(behind, contentOf(*suffix));
        const QString cut = end < 0 ? behind : behind.left(end);
        if (attributesOf(*target).contains(QStringLiteral("NotFinalUrl")))
            isFinalURL = false;
        return Text::fillTemplate(contentOf(*target), {cut});
    }
    return std::nullopt;
}

} // namespace

struct VideoPathHelper::Resolution
{
    Completion block; // empty: answer by notification
    QString requestedSource; // the source the resolution was asked for
    // Starts as the caller's header string; sendRequest overwrites it with the one it settled on,
    // so further passes send the same.
    QString header;
    QString method;
    QString oriUrl; // the source of the pass started last in this resolution
    // Raised by startPass before the request goes out, and compared with kMaxPasses when a reply
    // asks for another pass.
    int passes = 0;
};

VideoPathHelper &VideoPathHelper::getInstance()
{
    // Built on first use, with initialisation that is safe across threads. The request callbacks
    // capture this, so the object has to outlive them.
    static VideoPathHelper instance;
    return instance;
}

void VideoPathHelper::processVideoStreamURLWithWebURL(const QString &source, const QString &header,
                                                      const QString &method, Completion block)
{
    auto resolution = std::make_shared<Resolution>();
    resolution->block = std::move(block);
    // Kept apart from oriUrl, which each pass overwrites, so that a notification can still name
    // the source the caller passed in.
    resolution->requestedSource = source;
    resolution->header = header;
    resolution->method = method.isEmpty() ? QStringLiteral("GET") : method;
    startPass(resolution, source);
}

void VideoPathHelper::processVideoStreamURLWithWebURL(const QString &source, const QString &header,
                                                      const QString &method)
{
    // The empty function tests false in answer and onTaskError, which then post notifications.
    processVideoStreamURLWithWebURL(source, header, method, Completion());
}

void VideoPathHelper::startPass(const ResolutionPtr &resolution, const QString &source)
{
    // Must be set before sending, because onTaskError reads it even when the request cannot be set
    // up.
    resolution->oriUrl = source;
    ++resolution->passes;
    // Rule errors thrown by getinitUrl while the request is prepared end up here and count as a
    // failed resolution.
    try {
        sendRequest(resolution, source);
    } catch (const std::exception &error) {
        onTaskError(*resolution);
        Log::line(QStringLiteral("parse link video failed network :exception:%1").arg(QString::fromUtf8(error.what())));
    }
}

void VideoPathHelper::sendRequest(const ResolutionPtr &resolution, const QString &source)
{
    const SourceParts parts = splitSource(source);
    // The order of precedence is the resolution's header, then the "@@" part of the source, then
    // the regional header.
    QString header = resolution->header;
    if (header.isEmpty() && !parts.header.isEmpty())
        header = parts.header;

    const QVariantList rules = currentRules();
    std::optional<QString> request;
    qsizetype type = 0;
    // The first rule that gives an address wins. If rule 0 declines and rule 1 answers, type is
    // already 2 when the loop stops. A rule that throws ends the search, and later rules are not
    // tried.
    for (; type < rules.size() && !request; ++type)
        request = getinitUrl(rules[type].toMap(), parts.address);
    if (!request) {
        onTaskError(*resolution);
        return;
    }
    --type; // the loop stepped past the rule that answered
    const QVariantMap rule = rules[type].toMap();

    if (header.isEmpty()) {
        const bool regional = attributesOf(rule).value(QStringLiteral("Name")).toString() == kRegionalRuleName
            || Text::contains(parts.address, Settings::value(QStringLiteral("RegionalStationServer")));
        if (regional)
            header = regionalHeaderString();
    }
    // Once a header is stored here, it takes precedence over an "@@" header in the source of a
    // later pass.
    resolution->header = header;
    const QVariantMap headers = header.isEmpty() ? QVariantMap() : HeaderString::dictionary(header);
    // The callbacks copy the shared pointer, which keeps the resolution alive while the request is
    // pending, and type tells onTaskFinish which rule's handlers to use.
    SharedHttpClient::sharedClient().getPath(
        *request, QVariantMap(), headers, resolution->method,
        [this, resolution, type](const HttpRequestOperation &, const QByteArray &bytes) {
            onTaskFinish(resolution, bytes, type);
        },
        [this, resolution](const HttpRequestOperation &, const HttpError &) { onTaskError(*resolution); });
}

std::optional<QString> VideoPathHelper::getinitUrl(const QVariantMap &rule, const QString &webUrl)
{
    const std::optional<QVariantMap> idChecker = firstNode(rule, QStringLiteral("OriURL//IDCheckerStr"));
    if (!idChecker)
        return std::nullopt;
    const QVariantMap idAttributes = attributesOf(*idChecker);
    // A missing "value" is an error that fails the pass, whereas an address without the value only
    // means that another rule may apply.
    if (!idAttributes.contains(QStringLiteral("value")))
        throw VideoPathRuleError("the rule's IDCheckerStr has no value");
    if (!Text::contains(webUrl, idAttributes.value(QStringLiteral("value")).toString()))
        return std::nullopt;

    const std::optional<QVariantMap> prefix = firstNode(rule, QStringLiteral("OriURL//PrefixChekerStr//Value"));
    // A rule without a prefix marker requests the recognised address unchanged.
    if (!prefix)
        return webUrl;
    const std::optional<QVariantMap> suffix = firstNode(rule, QStringLiteral("OriURL//SuffixChekerStr//Value"));
    const std::optional<QVariantMap> target = firstNode(rule, QStringLiteral("OriURL//TargetURLTemplate//Value"));
    if (!suffix || !target)
        return std::nullopt; // a rule without both markers and its template cannot make an address

    // Both markers are searched from the start of the address; the cut lies between them.
    const qsizetype prefixAt = Text::indexOf(webUrl, contentOf(*prefix));
    const qsizetype suffixAt = Text::indexOf(webUrl, contentOf(*suffix));
    if (prefixAt < 0)
        throw VideoPathRuleError("the rule's prefix marker is not in the address");
    const qsizetype begin = prefixAt + contentOf(*prefix).size();
    const qsizetype end = suffixAt < 0 ? webUrl.size() : suffixAt;
    if (end < begin)
        throw VideoPathRuleError("the rule's suffix marker starts before its prefix marker ends");
    return Text::fillTemplate(contentOf(*target), {webUrl.mid(begin, end - begin)});
}

// Tries the handlers in configuration order; one with another dataType, or one that finds nothing,
// leaves the turn to the next.
QString VideoPathHelper::getFinalURL(const QVariantMap &rule, const QByteArray &response, bool &isFinalURL)
{
    std::optional<QString> address;
    for (const QVariant &item : allNodes(rule, QStringLiteral("ReponseHandler//Reponse"))) {
        const QVariantMap handler = item.toMap();
        const QString dataType = attributesOf(handler).value(QStringLiteral("dataType")).toString();
        if (dataType == QLatin1String("JSON")) {
            address = addressFromJson(handler, response, isFinalURL);
        } else if (dataType == QLatin1String("STRING")) {
            const std::optional<QString> text = Text::decodeUtf8OrGB18030(response);
            if (text)
                address = addressFromText(handler, *text, isFinalURL);
        }
        if (address)
            return address->replace(QStringLiteral("\\/"), QStringLiteral("/"));
    }
    return QString();
}

QString VideoPathHelper::regionalHeaderString()
{
    // Has to keep the form of a source's "@@" header, since sendRequest hands both to
    // HeaderString::dictionary.
    return Text::fillTemplate(QStringLiteral("fee==0||User-Agent==srx0.6.0_x542#1.6.6_l996_n567_t%@_piPad 2 (WiFi)_u%@"),
                              {Settings::value(QStringLiteral("RegionalDeviceHash")),
                               Settings::value(QStringLiteral("RegionalUserNumber"))});
}

void VideoPathHelper::onTaskFinish(const ResolutionPtr &resolution, const QByteArray &response, qsizetype type)
{
    const QVariantList rules = currentRules();
    // The configuration is read anew, so the index may lie beyond the list by now; the empty rule
    // has no handlers and leads to onTaskError.
    const QVariantMap rule = type < rules.size() ? rules[type].toMap() : QVariantMap();
    bool isFinalURL = true;
    const QString address = getFinalURL(rule, response, isFinalURL);
    if (address.isEmpty()) {
        onTaskError(*resolution);
        return;
    }
    if (!isFinalURL) {
        // The replies to passes 1 to 7 may start another pass; a reply to pass 8 that is still not
        // final ends the resolution, which stops rules that lead to each other in a circle.
        if (resolution->passes >= kMaxPasses) {
            Log::line(QStringLiteral("stream address not found within %1 passes").arg(kMaxPasses));
            onTaskError(*resolution);
            return;
        }
        startPass(resolution, address);
        return;
    }
    const QStringList pieces = Text::split(resolution->oriUrl, QStringLiteral("##"));
    answer(*resolution, pieces.size() > 1 ? Text::fillTemplate(pieces[1], {address}) : address);
}

QVariantMap VideoPathHelper::answerInfo(const Resolution &resolution)
{
    return {{kRequestedSourceKey, resolution.requestedSource}};
}

void VideoPathHelper::answer(const Resolution &resolution, const QString &streamAddress)
{
    if (resolution.block)
        resolution.block(streamAddress, std::nullopt);
    else
        NotificationCenter::defaultCenter().post(QStringLiteral("OnPlayerVideo"), streamAddress, answerInfo(resolution));
}

// Judges oriUrl, so after a further pass it is that pass's address, not the requested source, that
// is offered as a web page.
void VideoPathHelper::onTaskError(const Resolution &resolution)
{
    // A source without "##" is a page to show; one with a template (or none at all) means the
    // channel's next stream should be tried.
    const bool webPage = !resolution.oriUrl.isNull()
        && Text::split(resolution.oriUrl, QStringLiteral("##")).size() == 1;
    if (resolution.block) {
        // The completion receives a null text as address when the next stream should be tried.
        resolution.block(webPage ? resolution.oriUrl : QString(),
                         VideoPathError{kErrorDomain, webPage ? kWebPageError : kNextStreamError});
        return;
    }
    if (webPage)
        NotificationCenter::defaultCenter().post(QStringLiteral("OnLoadWebPage"), resolution.oriUrl, answerInfo(resolution));
    else
        NotificationCenter::defaultCenter().post(QStringLiteral("onLoadNextStream"), QVariant(), answerInfo(resolution));
}
