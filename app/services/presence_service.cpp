/*
 * Posts the client id and application version as JSON and turns the reply's count into an int; an
 * incomplete request, another status, a body that is no object or an unusable number all give an
 * empty optional.
 */
#include "app/services/presence_service.h"

#include "app/common/json.h"
#include "app/config/build_config.h"
#include "app/services/web_client.h"

#include <cmath>
#include <limits>

namespace vantrel {

QCoro::Task<std::optional<int>> PresenceService::sendHeartbeat(QString clientId) {
    Json body = Json::object();
    body["clientId"] = toStd(clientId);
    body["version"] = config::kAppVersionText;
    WebRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/heartbeat.php");
    request.body = std::move(body);
    request.timeout = std::chrono::milliseconds(5000);
    const WebReply reply = co_await sendWebRequest(std::move(request));
    if (!reply.completed || reply.status != 200 || !reply.object()) co_return std::nullopt;
    const std::optional<double> online = jsonNumber(*reply.object(), "online");
    if (!online || !std::isfinite(*online)) co_return std::nullopt;
    const double truncated = std::trunc(*online);
    // Casting a double outside int's range is undefined, so the truncated value is checked first:
    // 2147483647.9 becomes 2147483647 and passes, 2147483648 gives none.
    if (truncated < double(std::numeric_limits<int>::min()) ||
        truncated > double(std::numeric_limits<int>::max()))
        co_return std::nullopt;
    co_return int(truncated);
}

}  // namespace vantrel
