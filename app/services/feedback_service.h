#pragma once

#include "app/common/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

// Feedback messages and the service's feedback prompts.
class FeedbackService {
public:
    // type: "idea", "bug", "general" or "prompt". True on status 200; otherwise false with
    // `lastError` explaining why. Never raises.
    static QCoro::Task<bool> sendFeedback(QString contact, QString message, QString type,
                                          std::optional<qint64> promptId = std::nullopt);
    // The active prompt object ("id", "question") for a signed-in user, else none.
    static QCoro::Task<std::optional<Json>> fetchActivePrompt(QString accountToken);

    // Why the last send failed; none after a success. Kept for the process: the feedback dialogs
    // read it right after a false result.
    static std::optional<QString> lastError();
    static void clearLastError();

    // Where the diagnostic report sent with feedback comes from (the storage log by default).
    static void setDiagnosticLogSource(std::function<QString()> source);
};

}  // namespace vantrel
