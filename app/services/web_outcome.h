#pragma once

#include "app/services/web_client.h"

#include <QString>

namespace vantrel {

// What the web service made of one call, told the way the user can act on it: done, or which of the
// four failures it was. A screen shows `text` as the cause; it is never empty for a failure.
struct WebOutcome {
    enum class Kind {
        Done,            // a 2xx reply whose body the caller could read
        Unreachable,     // no reply: refused, broken or unsafe connection, or the time limit ran out
        SessionExpired,  // 401 on a call made for a signed-in account
        Refused,         // any other status outside 2xx
        Unreadable,      // a 2xx reply whose body is not what the call expects
    };
    Kind kind = Kind::Done;
    int status = -1;  // the HTTP status when a reply came
    QString text;     // French, the cause in the transport's or the service's own words; empty when done

    bool done() const { return kind == Kind::Done; }
    static WebOutcome success() { return {}; }
};

// Judges the transport and the status only: Done for any completed 2xx reply (the caller then reads
// the body, and calls webUnreadable when it is not of the expected shape). `withAccount`: the call
// carried the account's token, so a 401 means its session has ended; without one a 401 is a refusal
// like any other. A refusal carries the service's own "error" or "message" text when its body has one.
WebOutcome webOutcomeOf(const WebReply& reply, bool withAccount);
// A 2xx reply of the wrong shape.
WebOutcome webUnreadable(const WebReply& reply);

}  // namespace vantrel
