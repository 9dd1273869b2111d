#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// What a finished request tells its callbacks besides the body.
struct HttpRequestOperation
{
    QString method;
    QUrl url;      // the address asked for
    QUrl finalUrl; // the address that answered, after redirects
    int statusCode = 0; // 0 when no HTTP reply arrived
    QList<QPair<QByteArray, QByteArray>> responseHeaders;
};

struct HttpError
{
    enum class Kind {
        Refused, // the request was never sent: a bad address, method or header, or a redirect
                 // to an address of another scheme
        Network, // no usable reply: connection, TLS, timeout, undecodable body
        Status,  // a reply whose status lies outside 200 to 299
    };
    Kind kind = Kind::Network;
    int statusCode = 0;
    QString description;
    bool stoppedAtLimit = false; // the client ended the reply: too large, or past the deadline
};

// The one HTTP client of the application's own code. Every path is a complete address.
//
// Each call queues one request and returns at once; exactly one of its two callbacks runs later,
// always on the main thread, even for a request refused before sending. Calls are safe from any
// thread. Requests ignore every cache, follow redirects (http and https only), decode compressed
// replies (one that inflates beyond 40 times its size past 10 MiB fails, whoever asked for the
// encoding), keep cookies for the run and give up after about 60 s without progress. TLS
// certificates are verified.
//
// Limits (failure callback, Kind::Network with stoppedAtLimit, the limit named in the
// description and in a log line): a reply that announces or holds more than the setting
// "HttpReplyLimitBytes" (64 MiB when unset), decoded size included, and a request not complete
// within "HttpDeadlineSeconds" (120 s when unset), timed on MainQueue's clock, so a trickling
// server cannot hold its caller for ever.
//
// Refused (failure callback, nothing sent): an address without an http or https scheme or host,
// or with a space or control character; a method that is not an HTTP token. A header whose name
// is not an HTTP token or whose value holds CR, LF or NUL is left out (and logged); the request
// goes with the others.
class SharedHttpClient
{
public:
    using Success = std::function<void(const HttpRequestOperation &, const QByteArray &)>;
    using Failure = std::function<void(const HttpRequestOperation &, const HttpError &)>;

    static SharedHttpClient &sharedClient();
    static QString fixedUserAgent();

    // GET with the header dictionary (name to text). Keys of length 0 are skipped; the fixed
    // User-Agent is sent unless the dictionary gives a non-empty one. `parameters` (none in this
    // application) join the query.
    void getPath(const QString &path, const QVariantMap &parameters, const QVariantMap &header,
                 Success success, Failure failure);
    // The same with the caller's method ("GET" or "POST"; an empty one is GET). For POST the
    // parameters form the body.
    void getPath(const QString &path, const QVariantMap &parameters, const QVariantMap &header,
                 const QString &method, Success success, Failure failure);
    // A plain GET with the fixed User-Agent; an address containing the programme-guide site's
    // host ("GuideSiteHost") also gets that site's home ("GuideSiteHome") as Referer.
    void getPath(const QString &path, const QVariantMap &parameters, Success success,
                 Failure failure);

    // Milliseconds without progress after which a transfer fails; tests shorten it.
    void setTransferTimeout(int milliseconds);

private:
    SharedHttpClient() = default;

    struct Outgoing
    {
        QString method;
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool callerChoseEncoding = false; // the caller's Accept-Encoding: we decode ourselves
    };

    void enqueue(const QString &path, const QVariantMap &parameters, const QVariantMap &header,
                 const QString &method, bool guideReferer, Success success, Failure failure);
    void send(const Outgoing &outgoing, Success success, Failure failure);
    QNetworkAccessManager *manager();

    // Touched on the main thread only.
    QPointer<QNetworkAccessManager> networkManager;
    std::atomic<int> transferTimeoutMs{60000};
};
