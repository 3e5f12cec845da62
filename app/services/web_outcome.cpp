#include "app/services/web_outcome.h"

namespace vantrel {

namespace {

// The service's own words on a refusal, when its body is an object with a text under "error" or
// "message"; a page of HTML or anything else says nothing the user could use.
QString serviceWords(const WebReply& reply) {
    const Json* object = reply.object();
    if (!object) return {};
    for (const char* key : {"error", "message"}) {
        const auto it = object->find(key);
        if (it != object->end() && it->is_string()) {
            QString text = toQ(it->get<std::string>()).simplified();
            if (!text.isEmpty()) return text;
        }
    }
    return {};
}

}  // namespace

WebOutcome webOutcomeOf(const WebReply& reply, bool withAccount) {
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
    const QString words = serviceWords(reply);
    const QString status = QStringLiteral("HTTP ") + QString::number(reply.status);
    if (reply.status == 401 && withAccount) {
        outcome.kind = WebOutcome::Kind::SessionExpired;
        outcome.text = QStringLiteral("votre session a expiré, reconnectez-vous (") + status +
                       (words.isEmpty() ? QString() : QStringLiteral(" : ") + words) + QLatin1Char(')');
        return outcome;
    }
    outcome.kind = WebOutcome::Kind::Refused;
    outcome.text = QStringLiteral("le service Vantrel a refusé la demande (") + status +
                   (words.isEmpty() ? QString() : QStringLiteral(" : ") + words) + QLatin1Char(')');
    return outcome;
}

WebOutcome webUnreadable(const WebReply& reply) {
    WebOutcome outcome;
    outcome.kind = WebOutcome::Kind::Unreadable;
    outcome.status = reply.status;
    outcome.text = QStringLiteral("la réponse du service Vantrel est illisible (HTTP ") +
                   QString::number(reply.status) + QLatin1Char(')');
    return outcome;
}

}  // namespace vantrel
