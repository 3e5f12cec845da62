#include "app/services/web_client.h"

#include "app/config/api_endpoint.h"
#include "app/services/web_request_check.h"

#include <QCoroNetworkReply>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>

#include <QScopeGuard>

#include <algorithm>
#include <climits>

#include <memory>
#include <utility>

namespace vantrel {

namespace {

// Query values can be credentials (a Discord poll id claims a session while it runs): a log line
// names the action and hides every other value.
QString loggablePath(const QString& path) {
    const int q = path.indexOf(QLatin1Char('?'));
    if (q < 0) return path;
    QStringList shown;
    for (const QString& pair : path.mid(q + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? pair : pair.left(eq);
        shown << (key == QLatin1String("action") ? pair : key + QStringLiteral("=…"));
    }
    return path.left(q + 1) + shown.join(QLatin1Char('&'));
}

// Some network error texts quote the address they failed on.
QString redactQuery(QString text, const QString& path) {
    const int q = path.indexOf(QLatin1Char('?'));
    if (q >= 0) text.replace(path.mid(q), loggablePath(path).mid(q));
    return text;
}

std::optional<std::chrono::milliseconds> gTimeoutCap;
QPointer<QObject> gSessionOwner;
SessionRefusedListener gSessionListener;
WebRequestCheck gRequestCheck;
constexpr const char kTimedOutProperty[] = "vantrelTimedOut";

// Unmapping hundreds of megabytes holds the thread that does it: the last reference goes to a worker.
void releaseOnWorker(std::shared_ptr<EncodedBody> body) {
    QThreadPool::globalInstance()->start([held = std::move(body)]() mutable { held.reset(); });
}

QString charsetOf(const QString& contentType) {
    const QStringList parts = contentType.split(QLatin1Char(';'));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (part.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
            QString value = part.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// Redirects followed at most, as many as Qt's own following allowed.
constexpr int kMaxServiceRedirects = 50;

bool isServiceRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isTransportError(QNetworkReply::NetworkError error) {
    // Qt numbers the errors of the network layer (refused, closed, host not found, time-out,
    // cancelled, TLS, ...) below 100; everything from 100 up comes with a reply from the server or
    // a proxy.
    return error != QNetworkReply::NoError && int(error) < 100;
}

}  // namespace

void setSessionRefusedListener(QObject* owner, SessionRefusedListener listener) {
    gSessionOwner = owner;
    gSessionListener = std::move(listener);
}

void removeSessionRefusedListener(const QObject* owner) {
    if (gSessionOwner.data() != owner) return;
    gSessionOwner = nullptr;
    gSessionListener = {};
}

void setWebRequestCheck(WebRequestCheck check) {
    gRequestCheck = std::move(check);
}

void setWebTimeoutCapForTesting(std::optional<std::chrono::milliseconds> cap) {
    gTimeoutCap = cap;
}

QString decodeWebBody(const QByteArray& body, const QString& contentType) {
    const QString charset = charsetOf(contentType);
    if (charset.isEmpty()) {
        const QString mime = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        return mime == QLatin1String("application/json") ? QString::fromUtf8(body)
                                                         : QString::fromLatin1(body);
    }
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid()) return QString::fromLatin1(body);
    return decoder.decode(body);
}

std::optional<Json> parseStrictUtf8Json(const QByteArray& body) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return parseJson(text);
}

QCoro::Task<WebReply> sendWebRequest(WebRequest request) {
    WebReply result;
    // Deleted later, never inside the call: the reply may finish (and resume this coroutine) from
    // within one of its own signals or the deadline timer's, which must not be destroyed under them.
    // The deadline and the replies of every hop are its children.
    auto* network = new QNetworkAccessManager();
    const auto cleanup = qScopeGuard([network] { network->deleteLater(); });

    const bool limited = request.timeout != WebRequest::kNoTimeLimit;
    const auto timeout = gTimeoutCap && limited ? std::min(request.timeout, *gTimeoutCap) : request.timeout;
    // QNetworkRequest reads a transfer time-out of 0 as "none": a limit of 0 is left to the deadline,
    // which then fires at once.
    const int timeoutMs =
        limited ? int(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX)) : 0;

    QByteArray payload;
    bool sendBody = request.body || request.encodedBody;
    // Read in place: the bytes stay with the encoded body, which outlives the replies (below).
    if (request.encodedBody)
        payload =
            QByteArray::fromRawData(request.encodedBody->bytes().data(), request.encodedBody->bytes().size());
    else if (request.body)
        payload = dumpJson(*request.body);

    // The transfer time-out only catches silence; this one bounds the whole call, every hop included,
    // so a server that trickles its reply cannot hold the caller past the documented limit either.
    const auto current = std::make_shared<QPointer<QNetworkReply>>();
    auto* deadline = new QTimer(network);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, network, [current] {
        if (!*current) return;
        (*current)->setProperty(kTimedOutProperty, true);
        (*current)->abort();
    });

    // Redirects are followed here, one fresh request per hop, rather than by Qt: Qt 6.4's own
    // following sends some hops twice and feeds a compressed redirect body to a decompressor it has
    // already reset, which crashes the process.
    QUrl address = ApiEndpoint::url(request.path);
    QByteArray method = request.method;
    QNetworkReply* reply = nullptr;
    QString redirectFailure;
    for (int redirects = 0;; ++redirects) {
        if (gRequestCheck) {
            const std::optional<QString> refused = gRequestCheck(method, address);
            if (refused) {
                result.errorText = *refused;
                co_return result;
            }
        }
        QNetworkRequest httpRequest(address);
        httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
        httpRequest.setTransferTimeout(timeoutMs);
        if (sendBody || request.jsonContentType)
            httpRequest.setRawHeader("Content-Type", QByteArrayLiteral("application/json"));
        if (!request.bearerToken.isEmpty())
            httpRequest.setRawHeader("Authorization", "Bearer " + request.bearerToken.toUtf8());
        for (const auto& [name, value] : request.extraHeaders) httpRequest.setRawHeader(name, value);

        reply = sendBody || method != "GET" ? network->sendCustomRequest(httpRequest, method, payload)
                                            : network->get(httpRequest);
        *current = reply;
        // The reply and its upload buffer point into the encoded body until they are gone, after this call.
        if (sendBody && request.encodedBody)
            QObject::connect(reply, &QObject::destroyed,
                             [body = request.encodedBody]() mutable { releaseOnWorker(std::move(body)); });
        if (redirects == 0 && limited) deadline->start(timeoutMs);

        co_await reply;

        const QVariant hopStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (reply->property(kTimedOutProperty).toBool() || reply->error() != QNetworkReply::NoError ||
            !hopStatus.isValid() || !isServiceRedirect(hopStatus.toInt()))
            break;
        const QString location = QString::fromUtf8(reply->rawHeader("Location")).trimmed();
        // A redirect without an address is a reply like any other.
        if (location.isEmpty()) break;
        if (redirects == kMaxServiceRedirects) {
            redirectFailure = QStringLiteral("trop de redirections");
            break;
        }
        const QUrl next = reply->url().resolved(QUrl(location, QUrl::StrictMode));
        const QString scheme = next.scheme().toLower();
        // As Qt's default policy did: never from https down to plain http, and only to http(s).
        if (!next.isValid() || next.host().isEmpty() ||
            (scheme != QLatin1String("https") &&
             (scheme != QLatin1String("http") || address.scheme().toLower() == QLatin1String("https")))) {
            redirectFailure = QStringLiteral("redirection refusée vers une adresse non sûre");
            break;
        }
        // 307 and 308 repeat the request as it was; the others turn it into a GET without a body, as
        // browsers and Qt do.
        const int status = hopStatus.toInt();
        if (status != 307 && status != 308 && method != "HEAD") {
            method = "GET";
            sendBody = false;
            payload.clear();
        }
        reply->deleteLater();
        address = next;
    }
    deadline->stop();

    result.carriedToken = !request.bearerToken.isEmpty();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (reply->property(kTimedOutProperty).toBool() || error == QNetworkReply::TimeoutError) {
        result.timedOut = true;
        result.errorText = QStringLiteral("Délai d'attente dépassé");
    } else if (!redirectFailure.isEmpty()) {
        result.errorText = redirectFailure;
    } else if (!statusAttr.isValid() || isTransportError(error)) {
        // Shown to the user: the query (a poll id is a credential while it runs) stays out of it.
        result.errorText = redactQuery(reply->errorString(), request.path);
    } else {
        result.completed = true;
        result.status = statusAttr.toInt();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        result.body = reply->readAll();
        result.text = decodeWebBody(result.body, result.contentType);
        result.json = parseJson(result.text);
    }
    // The listener may end the session, so it hears of the refusal before the caller reads the reply.
    if (result.completed && result.status == 401 && !request.bearerToken.isEmpty() && gSessionOwner &&
        gSessionListener) {
        const SessionRefusedListener listener = gSessionListener;
        listener(request.bearerToken);
    }
    if (!result.completed) {
        qDebug().noquote() << "[Web]" << request.method << loggablePath(request.path)
                           << "failed:" << redactQuery(result.errorText, request.path);
    }
    co_return result;
}

}  // namespace vantrel
