/*
 * Signs users in and out of the web service, reads their account and runs the Discord sign-in,
 * with one request per call through sendWebRequest. Sign-in and sign-out go through _post, which
 * folds status, error and body into one JSON object. Reads are built by accountGet and differ in
 * what they keep of a failure: _get keeps nothing, _getAnswer a sentence, meWithStatus the status
 * and body as well. For Discord, getDiscordOAuthUrlWithPoll comes first and pollDiscordToken then
 * takes one look per call. No state is held between calls, so the caller passes the token each
 * time.
 */
#include "app/services/account_service.h"

#include "app/services/web_outcome.h"

#include <QUrl>

namespace vantrel {

namespace {
constexpr std::chrono::milliseconds kAccountTimeout{8000};

// A read of the account's service: a GET with the account's token when there is one.
WebRequest accountGet(QString path, QString token) {
    // The method is left at WebRequest's default; only _post sets one.
    WebRequest request;
    request.path = std::move(path);
    request.bearerToken = std::move(token);
    request.jsonContentType = true;
    request.timeout = kAccountTimeout;
    return request;
}
}  // namespace

// The optional is filled on every path, even without a reply, so callers must look at "ok" and
// "http_status" rather than test for an empty result. On a 2xx status "ok" is present only if the
// body brings it.
QCoro::Task<std::optional<Json>> AccountService::_post(QString path, Json body, QString token) {
    WebRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    request.bearerToken = std::move(token);
    request.timeout = kAccountTimeout;
    const WebReply reply = co_await sendWebRequest(std::move(request));
    if (!reply.completed) {
        Json failed = Json::object();
        failed["ok"] = false;
        failed["error"] = toStd(webFailureOf(reply).sentence());
        co_return failed;
    }

    Json result = Json::object();
    // Null when the body is no JSON object; a 2xx result then holds "http_status" alone.
    const Json* object = reply.object();
    if (reply.isSuccess()) {
        result["http_status"] = reply.status;
    } else {
        result["ok"] = false;
        result["http_status"] = reply.status;
        // A server error names the service and its status; a refusal of the request itself (wrong
        // credentials) is told in the service's own words.
        if (reply.status >= 500)
            result["error"] = toStd(webFailureOf(reply).sentence());
        else if (object && object->contains("error") && !(*object)["error"].is_null())
            result["error"] = (*object)["error"];
        else
            result["error"] = "HTTP " + std::to_string(reply.status);
    }
    // Body members replace those set above under the same key, hence the second writing of "ok"
    // and of the 5xx error below. A 401 with {"ok":true,"error":"x"} ends as "ok" false, "error"
    // "x"; a 500 with that body ends with webFailureOf's sentence.
    if (object) {
        for (const auto& [key, value] : object->items()) result[key] = value;
    }
    // A refusal stays a refusal whatever the body claims: only a 2xx status may carry a success.
    if (!reply.isSuccess()) result["ok"] = false;
    if (reply.status >= 500) result["error"] = toStd(webFailureOf(reply).sentence());
    co_return result;
}

QCoro::Task<std::optional<Json>> AccountService::_get(QString path, QString token) {
    WebRequest request = accountGet(std::move(path), std::move(token));
    const WebReply reply = co_await sendWebRequest(std::move(request));
    // A refused token, a lost connection and a 2xx body that is no object all look the same to the
    // caller; meWithStatus tells them apart.
    if (!reply.isSuccess() || !reply.object()) co_return std::nullopt;
    co_return *reply.object();
}

QCoro::Task<AccountService::Answer> AccountService::_getAnswer(QString path, QString token) {
    WebRequest request = accountGet(std::move(path), std::move(token));
    const WebReply reply = co_await sendWebRequest(std::move(request));
    Answer answer;
    if (reply.isSuccess() && reply.object())
        answer.object = *reply.object();
    else
        answer.failure = webFailureOf(reply).sentence();
    co_return answer;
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
    // The result is dropped but still awaited, so the caller resumes only when the request has
    // ended.
    co_await _post(QStringLiteral("/api/account.php?action=logout"), Json::object(), std::move(token));
}

QCoro::Task<AccountService::MeReply> AccountService::meWithStatus(QString token) {
    WebRequest request = accountGet(QStringLiteral("/api/account.php?action=me"), std::move(token));
    const WebReply reply = co_await sendWebRequest(std::move(request));
    MeReply result;
    // Set before the completed check, so a call without a reply still carries its reason while
    // status stays -1. A 401 with an object body fills status, body and failure together.
    if (!reply.isSuccess() || !reply.object()) result.failure = webFailureOf(reply).sentence();
    if (!reply.completed) co_return result;
    result.status = reply.status;
    if (reply.object()) result.body = *reply.object();
    co_return result;
}

QCoro::Task<AccountService::Answer> AccountService::getDiscordOAuthUrlWithPoll() {
    Answer answer = co_await _getAnswer(QStringLiteral("/api/account.php?action=discord-oauth-url&from=app"));
    if (answer.object && !jsonString(*answer.object, "url")) {
        // A service that declines says why in its "error": its words, not a reply called unreadable.
        const QString refusal = jsonString(*answer.object, "error").value_or(QString()).simplified();
        // The refusal was copied out first, because this reset destroys the object it came from.
        // Callers can then rely on a set object having a text "url".
        answer.object.reset();
        answer.failure =
            refusal.isEmpty()
                ? QStringLiteral("Réponse illisible du service Vantrel (aucune adresse Discord).")
                : QStringLiteral("Le service Vantrel a refusé : ") + refusal +
                      (refusal.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
    }
    co_return answer;
}

QCoro::Task<AccountService::DiscordPoll> AccountService::pollDiscordToken(QString pollId) {
    // Encoded as a URI component: only letters, digits and -_.!~*'() stay as they are.
    const QByteArray encoded = QUrl::toPercentEncoding(pollId, QByteArrayLiteral("!~*'()"));
    // With the id encoded, an '&' or '=' in it cannot start another query parameter: "a b&c" is
    // sent as "a%20b%26c".
    const QString path =
        QStringLiteral("/api/account.php?action=discord-poll&poll_id=") + QString::fromLatin1(encoded);
    const Answer answer = co_await _getAnswer(path);
    DiscordPoll poll;
    if (!answer.object) {
        poll.failure = answer.failure;
        co_return poll;
    }
    // A missing "ready" is a failure, not false: with token and failure both empty, the caller
    // would take it for a sign-in still waiting.
    const std::optional<bool> ready = jsonBool(*answer.object, "ready");
    if (!ready) {
        poll.failure = QStringLiteral("Réponse illisible du service Vantrel.");
        co_return poll;
    }
    if (*ready) poll.token = jsonString(*answer.object, "token");
    // An empty token is cleared, so a set token always has text.
    if (*ready && (!poll.token || poll.token->isEmpty())) {
        poll.token.reset();
        poll.failure = QStringLiteral("Réponse illisible du service Vantrel (aucun jeton Discord).");
    }
    co_return poll;
}

}  // namespace vantrel
