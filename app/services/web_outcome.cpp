/*
 * Turns a WebReply into a WebOutcome: a kind, a status and a French clause for the user.
 * webOutcomeOf looks at completion first, then 2xx, then a 401 that carried a token, and treats
 * the rest as a refusal. When a 2xx body turns out unusable, webUnreadable or webRefusalInBody
 * builds the failure instead, keeping the reply's status. No state is kept between calls.
 */
#include "app/services/web_outcome.h"

namespace vantrel {

namespace {

const QString kSessionExpiredClause =
    QStringLiteral("votre session a expiré : reconnectez-vous à votre compte Vantrel");

// The service's own words, when its body is an object with a text under "error" or "message"; a page
// of HTML or anything else says nothing the user could use.
QString serviceWords(const WebReply& reply) {
    const Json* object = reply.object();
    if (!object) return {};
    for (const char* key : {"error", "message"}) {
        const auto it = object->find(key);
        if (it != object->end() && it->is_string()) {
            // Line breaks and runs of spaces collapse to single spaces, so a blank "error" counts
            // as empty and "message" is tried next.
            QString text = toQ(it->get<std::string>()).simplified();
            if (!text.isEmpty()) return text;
        }
    }
    return {};
}

}  // namespace

// Built during static initialisation, which follows definition order within a file: the clause
// must stay defined above this.
const QString kSessionExpiredText =
    WebOutcome{WebOutcome::Kind::SessionExpired, 401, kSessionExpiredClause}.sentence();

QString WebOutcome::sentence() const {
    QString out = text;
    // Without this return, out[0] below would index an empty string.
    if (out.isEmpty()) return out;
    out[0] = out[0].toUpper();
    return out + QLatin1Char('.');
}

WebOutcome webOutcomeOf(const WebReply& reply) {
    WebOutcome outcome;
    outcome.status = reply.completed ? reply.status : -1;
    if (!reply.completed) {
        outcome.kind = WebOutcome::Kind::Unreachable;
        if (reply.timedOut) {
            outcome.text = QStringLiteral("le service Vantrel n'a pas répondu à temps");
        } else {
            const QString why = reply.errorText.trimmed();
            outcome.text = QStringLiteral("le service Vantrel est injoignable") +
                           (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')'));
        }
        return outcome;
    }
    if (reply.isSuccess()) return outcome;
    if (reply.status == 401 && reply.carriedToken) {
        outcome.kind = WebOutcome::Kind::SessionExpired;
        outcome.text = kSessionExpiredClause;
        return outcome;
    }
    // A 403 with {"error": "Quota"} ends as "... (HTTP 403 : Quota)"; without usable words only
    // the status stays in the brackets.
    const QString words = serviceWords(reply);
    outcome.kind = WebOutcome::Kind::Refused;
    outcome.text = QStringLiteral("le service Vantrel a refusé la demande (HTTP ") +
                   QString::number(reply.status) +
                   (words.isEmpty() ? QString() : QStringLiteral(" : ") + words) + QLatin1Char(')');
    return outcome;
}

WebOutcome webFailureOf(const WebReply& reply) {
    WebOutcome outcome = webOutcomeOf(reply);
    // A completed 200 becomes Unreadable with status 200, while a time-out stays Unreachable with
    // status -1.
    return outcome.done() ? webUnreadable(reply) : outcome;
}

WebOutcome webUnreadable(const WebReply& reply) {
    WebOutcome outcome;
    outcome.kind = WebOutcome::Kind::Unreadable;
    outcome.status = reply.status;
    outcome.text = QStringLiteral("réponse illisible du service Vantrel (HTTP ") +
                   QString::number(reply.status) + QLatin1Char(')');
    return outcome;
}

WebOutcome webRefusalInBody(const WebReply& reply) {
    const QString words = serviceWords(reply);
    // "ok": false says the service refused, even without saying why; without it and without words, the
    // body is only of the wrong shape.
    const Json* object = reply.object();
    const bool saysRefused = object && jsonBool(*object, "ok") == false;
    if (words.isEmpty() && !saysRefused) return webUnreadable(reply);
    WebOutcome outcome;
    outcome.kind = WebOutcome::Kind::Refused;
    outcome.status = reply.status;
    outcome.text = QStringLiteral("le service Vantrel a refusé la demande") +
                   (words.isEmpty() ? QString() : QStringLiteral(" (") + words + QLatin1Char(')'));
    return outcome;
}

}  // namespace vantrel
