/*
 * Posts feedback messages and fetches the active prompt through the shared web request layer,
 * turning a failed reply into a plain result. A send that ends in false has first stored a
 * sentence in an engine-scoped slot, so the reason is read after the awaited result; a successful
 * send empties the slot. Fetching a prompt leaves that slot alone and answers its failures with
 * nullopt only.
 */
#include "app/services/feedback_service.h"

#include "app/common/engine_scope.h"
#include "app/config/build_config.h"
#include "app/services/storage_service.h"
#include "app/services/web_outcome.h"

#include <QDebug>

namespace vantrel {

namespace {
// The last send of this engine; the next engine starts without one.
EngineScoped<std::optional<QString>> gLastError;
std::function<QString()> gDiagnosticLogSource;

// An exception from either source becomes an empty report, which sendFeedback leaves out of the
// body, so an unreadable log does not stop the message itself.
QString readDiagnosticReport() {
    try {
        return gDiagnosticLogSource ? gDiagnosticLogSource() : StorageService::readDiagnosticLog();
    } catch (...) {
        return {};
    }
}
}  // namespace

std::optional<QString> FeedbackService::lastError() {
    return gLastError.get();
}
void FeedbackService::clearLastError() {
    gLastError.get().reset();
}
void FeedbackService::setDiagnosticLogSource(std::function<QString()> source) {
    gDiagnosticLogSource = std::move(source);
}

QCoro::Task<bool> FeedbackService::sendFeedback(QString contact, QString message, QString type,
                                                std::optional<qint64> promptId) {
    Json body = Json::object();
    body["message"] = toStd(message);
    body["type"] = toStd(type);
    body["contact"] = toStd(contact);
    body["version"] = config::kAppVersionText;
    const QString report = readDiagnosticReport();
    if (!report.isEmpty()) body["diag_log"] = toStd(report);
    // Tests for presence, not value, so a prompt id of 0 is still sent.
    if (promptId) body["prompt_id"] = *promptId;

    WebRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/feedback.php");
    request.body = std::move(body);
    request.timeout = std::chrono::milliseconds(15000);
    const WebReply reply = co_await sendWebRequest(std::move(request));

    // Comes before the status checks because a request that did not complete has no status to
    // judge.
    if (!reply.completed) {
        gLastError.get() = webFailureOf(reply).sentence();
        co_return false;
    }
    if (reply.status == 200) {
        gLastError.get().reset();
        co_return true;
    }
    // A refusal of the message itself (too long, empty) is told in the service's own words; a server
    // error names the service and its status.
    std::optional<QString> serverError;
    if (const Json* object = reply.object()) serverError = jsonString(*object, "error");
    // A 422 whose error is " Too long " stores "Too long"; a 503 with the same body, or a 422 with
    // a blank or missing error, stores the general sentence.
    if (reply.status < 500 && serverError && !serverError->trimmed().isEmpty())
        gLastError.get() = serverError->trimmed();
    else
        gLastError.get() = webFailureOf(reply).sentence();
    qDebug().noquote() << "[Feedback] refused with status" << reply.status;
    co_return false;
}

QCoro::Task<std::optional<Json>> FeedbackService::fetchActivePrompt(QString accountToken) {
    if (accountToken.isEmpty()) co_return std::nullopt;
    WebRequest request;
    request.path = QStringLiteral("/api/feedback.php?action=prompt-active");
    request.bearerToken = std::move(accountToken);
    request.timeout = std::chrono::milliseconds(10000);
    const WebReply reply = co_await sendWebRequest(std::move(request));
    if (!reply.completed || reply.status != 200 || !reply.object()) co_return std::nullopt;
    const Json* prompt = jsonObject(*reply.object(), "prompt");
    if (!prompt) co_return std::nullopt;
    // Returns a copy, since the pointer leads into the reply, which ends with this coroutine.
    co_return *prompt;
}

}  // namespace vantrel
