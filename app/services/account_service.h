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
    // "ok" false and an "error" text. None when the call failed.
    static QCoro::Task<std::optional<Json>> login(QString username, QString password);
    // The current account for a token; the reply object on a 2xx status, else none.
    static QCoro::Task<std::optional<Json>> loginWithToken(QString token);
    // Tells the service the token is done with; every outcome is ignored.
    static QCoro::Task<> logout(QString token);

    struct MeReply {
        int status = -1;           // -1: the call failed
        std::optional<Json> body;  // the reply when it is a JSON object
    };
    static QCoro::Task<MeReply> meWithStatus(QString token);

    // "url" and "poll_id" of a Discord sign-in, or none.
    static QCoro::Task<std::optional<Json>> getDiscordOAuthUrlWithPoll();
    // The token once the user has authorised the Discord sign-in, else none.
    static QCoro::Task<std::optional<QString>> pollDiscordToken(QString pollId);
    // The account's saved benchmarks; {"ok":true,"success":true,"items":[]} when the call fails.
    static QCoro::Task<Json> myBenchmarks(QString token);

    static QCoro::Task<std::optional<Json>> _post(QString path, Json body, QString token = {});
    static QCoro::Task<std::optional<Json>> _get(QString path, QString token = {});
};

}  // namespace vantrel
