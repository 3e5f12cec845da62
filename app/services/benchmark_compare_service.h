#pragma once

#include "app/models/benchmark_result.h"
#include "app/services/web_outcome.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

// The web service's benchmark pages: uploads one result (the service answers with the address of its
// comparison page) and deletes one. Every upload sends the whole result again; the service knows it by
// its id. Holds no state; each call has a client of its own. Never raises.
namespace BenchmarkCompareService {

// What the service made of an upload.
struct SubmitReply {
    // Done: the service accepted the result. Otherwise why not: a status outside 2xx (401 with a token:
    // the session ended), the 20 s limit or a network failure, or a 2xx body that is not a JSON object
    // with a "compare_url" text (unreadable).
    WebOutcome outcome;
    std::optional<QString> compareUrl;  // with an accepted upload, the address as the service gave it
};

// The token (bearer header) only when present and not empty; the three model texts join the result's
// members only when present and not empty.
QCoro::Task<SubmitReply> submitBenchmark(std::optional<QString> token, std::optional<QString> cpuModel,
                                         std::optional<QString> gpuModel, std::optional<QString> motherboard,
                                         BenchmarkResult result, QString username);
// Done when the service accepted the delete (2xx within 15 s) or holds no such result (404); else the
// refusal, the expired session (401 with a token) or the unreachable service, in the user's words.
QCoro::Task<WebOutcome> deleteBenchmark(std::optional<QString> token, QString id);

// The upload's body, members in order. Only readings leave the machine: a member of the result whose 0
// stands for "not read" (BenchmarkResult::toJson leaves those out) is absent, and the service has no
// value for it.
Json _submitBody(const std::optional<QString>& cpuModel, const std::optional<QString>& gpuModel,
                 const std::optional<QString>& motherboard, const BenchmarkResult& result,
                 const QString& username);

}  // namespace BenchmarkCompareService

}  // namespace vantrel
