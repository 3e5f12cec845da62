#pragma once

#include "app/common/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

// The user account on the web service. Stateless: the token lives in the state object and the
// encrypted box. Nothing here raises; failures give the operation's empty result.
class AccountService {
public:
    // The reply object with "http_status" added. A refused sign-in (any status outside 200-299) has
    // "ok" false and an "error" text: the service's own for a refusal below 500, webFailureOf's for a
    // server error. A call that got no reply has "ok" false and webFailureOf's "error", and no status.
    static QCoro::Task<std::optional<Json>> login(QString username, QString password);
    // The current account for a token; the reply object on a 2xx status, else none.
    static QCoro::Task<std::optional<Json>> loginWithToken(QString token);
    // Tells the service the token is done with; every outcome is ignored.
    static QCoro::Task<> logout(QString token);

    struct MeReply {
        int status = -1;           // -1: the call failed
        std::optional<Json> body;  // the reply when it is a JSON object
        QString failure;           // without a 2xx object: why (webFailureOf)
    };
    static QCoro::Task<MeReply> meWithStatus(QString token);

    // A JSON object the service gave with a 2xx status, or why there is none (webFailureOf).
    struct Answer {
        std::optional<Json> object;
        QString failure;
    };
    // "url" (always text) and "poll_id" of a Discord sign-in, or why there is none.
    static QCoro::Task<Answer> getDiscordOAuthUrlWithPoll();
    // One look at a Discord sign-in: the token once the user authorised it; neither a token nor a
    // failure while the service is still waiting; else why the look failed.
    struct DiscordPoll {
        std::optional<QString> token;
        QString failure;
    };
    static QCoro::Task<DiscordPoll> pollDiscordToken(QString pollId);

    static QCoro::Task<std::optional<Json>> _post(QString path, Json body, QString token = {});
    static QCoro::Task<std::optional<Json>> _get(QString path, QString token = {});
    static QCoro::Task<Answer> _getAnswer(QString path, QString token = {});
};

}  // namespace vantrel
