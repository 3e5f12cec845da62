#pragma once

#include "app/services/web_client.h"

#include <QString>

namespace vantrel {

// What the web service made of one call, told the way the user can act on it: done, or which of the
// four failures it was. Every client of the service reads its replies through this one place, so a
// failure reads the same on every screen.
struct WebOutcome {
    enum class Kind {
        Done,            // a 2xx reply whose body the caller could read
        Unreachable,     // no reply: refused, broken or unsafe connection, or the time limit ran out
        SessionExpired,  // 401 to a call sent with the account's token
        Refused,         // any other status outside 2xx, or a 2xx whose body says the service refused
        Unreadable,      // a 2xx reply whose body is not what the call expects
    };
    Kind kind = Kind::Done;
    int status = -1;  // the HTTP status when a reply came
    // French, the cause in the transport's or the service's own words, written to follow a colon
    // ("Benchmark non supprimé : <text>."); empty when done.
    QString text;

    bool done() const { return kind == Kind::Done; }
    // `text` as a sentence of its own: capitalised and closed with a period.
    QString sentence() const;
    static WebOutcome success() { return {}; }
};

// The words of a 401 to a call sent with the account's token, as a sentence of its own.
extern const QString kSessionExpiredText;

// Judges the transport and the status only: Done for any completed 2xx reply (the caller then reads
// the body, and calls webUnreadable or webRefusalInBody when it is not what it expects). A 401 to a call
// that carried a token means the account's session has ended (web_client.h's listener ends it); without
// a token a 401 is a refusal like any other. A refusal carries the service's own "error" or "message"
// text when its body has one.
WebOutcome webOutcomeOf(const WebReply& reply);
// A reply the caller could not use, whatever it was: webOutcomeOf's failure, and for a 2xx reply, a
// reply of the wrong shape. Never Done.
WebOutcome webFailureOf(const WebReply& reply);
// A 2xx reply of the wrong shape.
WebOutcome webUnreadable(const WebReply& reply);
// A 2xx reply whose object says it failed ("ok" false or missing): a refusal, in the service's own words
// when it gives some; a body without "ok": false and without words is of the wrong shape.
WebOutcome webRefusalInBody(const WebReply& reply);

}  // namespace vantrel
