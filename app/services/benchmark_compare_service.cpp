/*
 * Builds the JSON requests that upload or delete a benchmark result and translates the service's
 * replies into outcomes. Both calls go through postOf and then wait on sendWebRequest, with
 * webOutcomeOf judging the reply. An upload passes a further test, since an accepted reply must
 * also carry the comparison address. The result's id links the two: the text sent at upload is
 * what a later delete must name.
 */
#include "app/services/benchmark_compare_service.h"

#include "app/config/build_config.h"
#include "app/services/web_client.h"

#include <chrono>

namespace vantrel::BenchmarkCompareService {

namespace {

constexpr std::chrono::milliseconds kSubmitTimeout{20000};
constexpr std::chrono::milliseconds kDeleteTimeout{15000};

WebRequest postOf(QString path, Json body, const std::optional<QString>& token,
                  std::chrono::milliseconds timeout) {
    WebRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    // A missing token becomes an empty one, so both cases reach the request in the same form.
    request.bearerToken = token.value_or(QString());
    request.timeout = timeout;
    return request;
}

void addWhenGiven(Json& object, const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty()) object[key] = toStd(*value);
}

}  // namespace

Json _submitBody(const std::optional<QString>& cpuModel, const std::optional<QString>& gpuModel,
                 const std::optional<QString>& motherboard, const BenchmarkResult& result,
                 const QString& username) {
    // Its unread figures are already left out, by the result's own JSON form.
    Json benchmark = result.toJson();
    // Why this computer's memory went unread is for its own history, not for the comparison.
    benchmark.erase("ramInstalledUnread");
    // Erasing a key that is absent does nothing, so neither line depends on which members toJson
    // wrote.
    benchmark.erase("ramFrequencyUnread");
    addWhenGiven(benchmark, "cpuModel", cpuModel);
    addWhenGiven(benchmark, "gpuModel", gpuModel);
    addWhenGiven(benchmark, "motherboard", motherboard);
    Json body = Json::object();
    body["client_benchmark_id"] = toStd(result.id);
    body["username"] = toStd(username);
    body["app_version"] = config::kAppVersionText;
    body["os"] = "windows";
    body["benchmark"] = std::move(benchmark);
    return body;
}

QCoro::Task<SubmitReply> submitBenchmark(std::optional<QString> token, std::optional<QString> cpuModel,
                                         std::optional<QString> gpuModel, std::optional<QString> motherboard,
                                         BenchmarkResult result, QString username) {
    // The body is complete before the first wait, and the parameters are held by value, so nothing
    // here relies on the caller's objects while the request runs.
    Json body = _submitBody(cpuModel, gpuModel, motherboard, result, username);
    const WebReply reply = co_await sendWebRequest(postOf(
        QStringLiteral("/api/account.php?action=submit-benchmark"), std::move(body), token, kSubmitTimeout));
    SubmitReply submitted;
    submitted.outcome = webOutcomeOf(reply);
    if (!submitted.outcome.done()) co_return submitted;
    const Json* object = reply.object();
    const auto address = object ? object->find("compare_url") : Json::const_iterator();
    // The null test has to come first: without an object, the iterator above is only a placeholder
    // and must not be compared or followed.
    if (!object || address == object->end() || !address->is_string()) {
        // This replaces the success set above, so an upload never counts as done without an
        // address to show.
        submitted.outcome = webUnreadable(reply);
        co_return submitted;
    }
    submitted.compareUrl = toQ(address->get<std::string>());
    co_return submitted;
}

QCoro::Task<WebOutcome> deleteBenchmark(std::optional<QString> token, QString id) {
    Json body = Json::object();
    // Must stay the same key and id text as in _submitBody, or the service would not find the
    // uploaded result.
    body["client_benchmark_id"] = toStd(id);
    const WebReply reply = co_await sendWebRequest(postOf(
        QStringLiteral("/api/account.php?action=delete-benchmark"), std::move(body), token, kDeleteTimeout));
    // The service holds no such result (never uploaded, or already gone): nothing is left there.
    if (reply.completed && reply.status == 404) co_return WebOutcome::success();
    // Any reply other than a completed 404 is judged here by the same rules as an upload.
    co_return webOutcomeOf(reply);
}

}  // namespace vantrel::BenchmarkCompareService
