#include "app/services/account_service.h"

#include "app/services/web_client.h"

#include <QUrl>

namespace vantrel {

namespace {
constexpr std::chrono::milliseconds kAccountTimeout{8000};
}

QCoro::Task<std::optional<Json>> AccountService::_post(QString path, Json body, QString token) {
    WebRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    request.bearerToken = std::move(token);
    request.timeout = kAccountTimeout;
    const WebReply reply = co_await sendWebRequest(std::move(request));
    if (!reply.completed) co_return std::nullopt;

    Json result = Json::object();
    const Json* object = reply.object();
    if (reply.isSuccess()) {
        result["http_status"] = reply.status;
    } else {
        result["ok"] = false;
        result["http_status"] = reply.status;
        if (object && object->contains("error") && !(*object)["error"].is_null())
            result["error"] = (*object)["error"];
        else
            result["error"] = "HTTP " + std::to_string(reply.status);
    }
    if (object) {
        for (const auto& [key, value] : object->items()) result[key] = value;
    }
    // A refusal stays a refusal whatever the body claims: only a 2xx status may carry a success.
    if (!reply.isSuccess()) result["ok"] = false;
    co_return result;
}

QCoro::Task<std::optional<Json>> AccountService::_get(QString path, QString token) {
    WebRequest request;
    request.path = std::move(path);
    request.bearerToken = std::move(token);
    request.jsonContentType = true;
    request.timeout = kAccountTimeout;
    const WebReply reply = co_await sendWebRequest(std::move(request));
    if (!reply.isSuccess() || !reply.object()) co_return std::nullopt;
    co_return *reply.object();
}

QCoro::Task<std::optional<Json>> AccountService::login(QString username, QString password) {
    Json body = Json::object();
    body["username"] = toStd(username);
    body["password"] = toStd(password);
    co_return co_await _post(QStringLiteral("/api/account.php?action=login"), std::move(body));
}

QCoro::Task<std::optional<Json>> AccountService::loginWithToken(QString token) {
    co_return co_await _get(QStringLiteral("/api/account.php?action=me"), std::move(token));
}

QCoro::Task<> AccountService::logout(QString token) {
    co_await _post(QStringLiteral("/api/account.php?action=logout"), Json::object(), std::move(token));
}

QCoro::Task<AccountService::MeReply> AccountService::meWithStatus(QString token) {
    WebRequest request;
    request.path = QStringLiteral("/api/account.php?action=me");
    request.bearerToken = std::move(token);
    request.jsonContentType = true;
    request.timeout = kAccountTimeout;
    const WebReply reply = co_await sendWebRequest(std::move(request));
    MeReply result;
    if (!reply.completed) co_return result;
    result.status = reply.status;
    if (reply.object()) result.body = *reply.object();
    co_return result;
}

QCoro::Task<std::optional<Json>> AccountService::getDiscordOAuthUrlWithPoll() {
    co_return co_await _get(QStringLiteral("/api/account.php?action=discord-oauth-url&from=app"));
}

QCoro::Task<std::optional<QString>> AccountService::pollDiscordToken(QString pollId) {
    // Encoded as a URI component: only letters, digits and -_.!~*'() stay as they are.
    const QByteArray encoded = QUrl::toPercentEncoding(pollId, QByteArrayLiteral("!~*'()"));
    const QString path =
        QStringLiteral("/api/account.php?action=discord-poll&poll_id=") + QString::fromLatin1(encoded);
    const std::optional<Json> reply = co_await _get(path);
    if (!reply || jsonBool(*reply, "ready") != true) co_return std::nullopt;
    co_return jsonString(*reply, "token");
}

QCoro::Task<Json> AccountService::myBenchmarks(QString token) {
    std::optional<Json> reply =
        co_await _get(QStringLiteral("/api/account.php?action=my-benchmarks"), std::move(token));
    if (reply) co_return std::move(*reply);
    Json empty = Json::object();
    empty["ok"] = true;
    empty["success"] = true;
    empty["items"] = Json::array();
    co_return empty;
}

}  // namespace vantrel
