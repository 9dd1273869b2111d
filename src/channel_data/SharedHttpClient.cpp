#include "SharedHttpClient.h"

#include "Log.h"
#include "MainQueue.h"
#include "Settings.h"
#include "TextRules.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

#include <zlib.h>

#include <memory>

namespace {

const char *const kFixedUserAgent =
    "Mozilla/5.0 (iPad; CPU OS 8_1_2 like Mac OS X) AppleWebKit/600.1.4 (KHTML, like Gecko) "
    "Version/8.0 Mobile/12B440 Safari/600.1.4";

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

bool hasSpaceOrControl(const QString &text)
{
    for (QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

bool breaksHeaderLine(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

bool isHttpToken(const QString &text)
{
    // Anchored as a whole: "$" alone would also match before a final line feed.
    static const QRegularExpression token(
        QRegularExpression::anchoredPattern(QStringLiteral("[!#$%&'*+.^_`|~0-9A-Za-z-]+")));
    return token.match(text).hasMatch();
}

// Runs on the main thread's event loop, later; the caller has already returned.
void onMainThread(std::function<void()> task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        Log::line(QStringLiteral("http request dropped: no application event loop"));
        return;
    }
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

// The guard Qt keeps on the replies it decodes itself: past 10 MiB of output, a body that
// inflates to more than 40 times its size is taken for a decompression bomb and refused.
constexpr qsizetype kRatioCheckedFrom = 10 * 1024 * 1024;
constexpr qsizetype kLargestRatio = 40;

bool inflatesBeyondReason(qsizetype inflated, qsizetype compressed)
{
    return inflated > kRatioCheckedFrom && inflated / kLargestRatio > compressed;
}

// Inflates a gzip or zlib body, or a raw deflate one as some servers send for "deflate"; nothing
// when it inflates past `largest` bytes.
std::optional<QByteArray> inflateBody(const QByteArray &compressed, qint64 largest)
{
    for (int windowBits : {15 + 32, -15}) {
        z_stream stream{};
        if (inflateInit2(&stream, windowBits) != Z_OK)
            return std::nullopt;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
        stream.avail_in = uInt(compressed.size());
        QByteArray out;
        char buffer[16384];
        int result = Z_OK;
        while (result == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            result = inflate(&stream, Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
            if (out.size() > largest || inflatesBeyondReason(out.size(), compressed.size())) {
                inflateEnd(&stream);
                return std::nullopt;
            }
            if (result == Z_BUF_ERROR && stream.avail_in == 0)
                break;
        }
        inflateEnd(&stream);
        if (result == Z_STREAM_END)
            return out;
    }
    return std::nullopt;
}

// Qt decodes compressed replies itself unless the caller chose Accept-Encoding.
std::optional<QByteArray> decodedBody(QNetworkReply *reply, const QByteArray &body, bool callerChoseEncoding,
                                      qint64 largest)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!callerChoseEncoding || encoding.isEmpty() || encoding == "identity")
        return body;
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")
        return inflateBody(body, largest);
    return body; // an encoding we cannot read goes to the caller as it came
}

// What every request is held to, so that no mirror can fill the memory or hold a walk for
// ever. A setting that is missing or not a positive number leaves the generous default.
struct RequestLimits
{
    qint64 replyBytes = 64 * 1024 * 1024;
    double deadlineSeconds = 120;

    static RequestLimits fromSettings()
    {
        RequestLimits limits;
        if (const qint64 bytes = Text::longLongValue(Settings::value(QStringLiteral("HttpReplyLimitBytes"))); bytes > 0)
            limits.replyBytes = bytes;
        if (const double seconds = Text::floatValue(Settings::value(QStringLiteral("HttpDeadlineSeconds"))); seconds > 0)
            limits.deadlineSeconds = seconds;
        return limits;
    }
};

// Why the client ended a transfer itself.
enum class Stop { None, RefusedRedirect, TooLarge, PastDeadline };

// The failure that a finished reply stands for; nothing when its body goes to the caller.
std::optional<HttpError> failureOf(QNetworkReply *reply, int status, Stop stop, const RequestLimits &limits)
{
    HttpError error;
    error.statusCode = status;
    // Qt stops by itself at a redirect to a scheme it cannot fetch, before asking us.
    const QByteArray location = reply->rawHeader("Location");
    if (status >= 300 && status <= 399 && !location.isEmpty()
        && !isWebScheme(reply->url().resolved(QUrl::fromEncoded(location))))
        stop = Stop::RefusedRedirect;
    switch (stop) {
    case Stop::RefusedRedirect:
        error.kind = HttpError::Kind::Refused;
        error.description = QStringLiteral("redirect to an address that is not http or https");
        return error;
    case Stop::TooLarge:
        error.description = QStringLiteral("the reply is larger than %1 bytes").arg(limits.replyBytes);
        error.stoppedAtLimit = true;
        return error;
    case Stop::PastDeadline:
        error.description = QStringLiteral("no complete reply within %1 s").arg(limits.deadlineSeconds);
        error.stoppedAtLimit = true;
        return error;
    case Stop::None:
        break;
    }
    if (status != 0 && (status < 200 || status > 299)) {
        error.kind = HttpError::Kind::Status;
        error.description = QStringLiteral("HTTP status %1").arg(status);
        return error;
    }
    if (reply->error() != QNetworkReply::NoError || status == 0) {
        error.description = reply->errorString();
        return error;
    }
    return std::nullopt;
}

HttpRequestOperation operationFor(const QString &method, const QUrl &url, QNetworkReply *reply)
{
    HttpRequestOperation operation;
    operation.method = method;
    operation.url = url;
    if (reply) {
        operation.finalUrl = reply->url();
        operation.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        operation.responseHeaders = reply->rawHeaderPairs();
    }
    return operation;
}

void refuse(const QString &method, const QString &path, const QString &why, const SharedHttpClient::Failure &failure)
{
    // The address and the headers may carry keys: the log names only the reason.
    Log::line(QStringLiteral("http request refused: %1").arg(why));
    HttpError error{HttpError::Kind::Refused, 0, why};
    onMainThread([failure, error, operation = operationFor(method, QUrl(path), nullptr)] {
        if (failure)
            failure(operation, error);
    });
}

} // namespace

SharedHttpClient &SharedHttpClient::sharedClient()
{
    static SharedHttpClient client; // thread-safe first construction
    return client;
}

QString SharedHttpClient::fixedUserAgent()
{
    return QString::fromLatin1(kFixedUserAgent);
}

void SharedHttpClient::setTransferTimeout(int milliseconds)
{
    transferTimeoutMs = milliseconds;
}

void SharedHttpClient::getPath(const QString &path, const QVariantMap &parameters,
                               const QVariantMap &header, Success success, Failure failure)
{
    enqueue(path, parameters, header, QStringLiteral("GET"), false, std::move(success), std::move(failure));
}

void SharedHttpClient::getPath(const QString &path, const QVariantMap &parameters,
                               const QVariantMap &header, const QString &method, Success success,
                               Failure failure)
{
    enqueue(path, parameters, header, method.isEmpty() ? QStringLiteral("GET") : method, false,
            std::move(success), std::move(failure));
}

void SharedHttpClient::getPath(const QString &path, const QVariantMap &parameters, Success success,
                               Failure failure)
{
    enqueue(path, parameters, {}, QStringLiteral("GET"), true, std::move(success), std::move(failure));
}

void SharedHttpClient::enqueue(const QString &path, const QVariantMap &parameters,
                               const QVariantMap &header, const QString &method, bool guideReferer,
                               Success success, Failure failure)
{
    if (!isHttpToken(method))
        return refuse(method, path, QStringLiteral("the method is not an HTTP token"), failure);
    const QUrl url(path, QUrl::TolerantMode);
    if (hasSpaceOrControl(path) || !url.isValid() || !isWebScheme(url) || url.host().isEmpty())
        return refuse(method, path, QStringLiteral("the address is not a complete http or https address"), failure);

    Outgoing outgoing;
    outgoing.method = method;
    outgoing.url = url;
    const bool bodyMethod = method != u"GET" && method != u"HEAD" && method != u"DELETE";
    if (!parameters.isEmpty()) {
        QUrlQuery query(bodyMethod ? QString() : url.query());
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            query.addQueryItem(it.key(), it.value().toString());
        if (bodyMethod)
            outgoing.body = query.toString(QUrl::FullyEncoded).toUtf8();
        else
            outgoing.url.setQuery(query);
    }

    // Later settings of a field replace earlier ones, as the caller's dictionary replaces ours.
    for (auto it = header.begin(); it != header.end(); ++it) {
        const QString value = it.value().toString();
        if (it.key().isEmpty())
            continue;
        // One broken pair of a mirror's header string costs that pair, not the mirror. The
        // pair itself may carry a key, so the log names only the reason.
        if (!isHttpToken(it.key()) || breaksHeaderLine(value)) {
            Log::line(QStringLiteral("http request header left out: its name is not an HTTP token "
                                     "or its value holds CR, LF or NUL"));
            continue;
        }
        outgoing.headers.append({it.key().toUtf8(), value.toUtf8()});
        if (it.key().compare(u"Accept-Encoding", Qt::CaseInsensitive) == 0 && !value.isEmpty())
            outgoing.callerChoseEncoding = true;
    }
    if (header.value(QStringLiteral("User-Agent")).toString().isEmpty())
        outgoing.headers.append({QByteArray("User-Agent"), QByteArray(kFixedUserAgent)});
    if (guideReferer && Text::contains(path, Settings::value(QStringLiteral("GuideSiteHost"))))
        outgoing.headers.append({QByteArray("Referer"), Settings::value(QStringLiteral("GuideSiteHome")).toUtf8()});

    onMainThread([this, outgoing, success = std::move(success), failure = std::move(failure)] {
        send(outgoing, success, failure);
    });
}

QNetworkAccessManager *SharedHttpClient::manager()
{
    if (!networkManager) {
        // No disk cache is set, and the default cookie jar lives as long as the manager: the run.
        networkManager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return networkManager;
}

void SharedHttpClient::send(const Outgoing &outgoing, Success success, Failure failure)
{
    QNetworkRequest request(outgoing.url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
    for (const auto &[name, value] : outgoing.headers)
        request.setRawHeader(name, value);
    if (outgoing.method != u"GET" && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));

    QNetworkReply *reply = outgoing.method == u"GET"
        ? manager()->get(request)
        : manager()->sendCustomRequest(request, outgoing.method.toLatin1(), outgoing.body);

    const RequestLimits limits = RequestLimits::fromSettings();
    auto stop = std::make_shared<Stop>(Stop::None);
    auto end = [reply, stop](Stop why) {
        if (*stop != Stop::None)
            return;
        *stop = why;
        reply->abort();
    };
    const MainQueue::TaskId deadline = MainQueue::postAfter(
        limits.deadlineSeconds, [reply = QPointer<QNetworkReply>(reply), end] {
            if (reply && reply->isRunning())
                end(Stop::PastDeadline);
        });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, end](const QUrl &target) {
        if (isWebScheme(reply->url().resolved(target)))
            emit reply->redirectAllowed();
        else
            end(Stop::RefusedRedirect);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, end, limits] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > limits.replyBytes)
            end(Stop::TooLarge);
    });
    // The reply is read only once it is complete, so what is available is what it holds.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, end, limits] {
        if (reply->bytesAvailable() > limits.replyBytes)
            end(Stop::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [=] {
        MainQueue::cancel(deadline);
        reply->deleteLater();
        const HttpRequestOperation operation = operationFor(outgoing.method, outgoing.url, reply);
        std::optional<HttpError> error = failureOf(reply, operation.statusCode, *stop, limits);
        if (!error) {
            if (auto body = decodedBody(reply, reply->readAll(), outgoing.callerChoseEncoding, limits.replyBytes)) {
                if (success)
                    success(operation, *body);
                return;
            }
            error = HttpError{HttpError::Kind::Network, operation.statusCode,
                              QStringLiteral("the compressed reply could not be decoded within %1 bytes")
                                  .arg(limits.replyBytes)};
        }
        // The address may carry keys: the log names only the reason.
        if (error->stoppedAtLimit)
            Log::line(QStringLiteral("http request stopped: %1").arg(error->description));
        if (failure)
            failure(operation, *error);
    });
}
