// The rows of the benchmark pages and the speed-test leaderboard, apart from the others: their screens
// and the services' results change together with the benchmark history and the speed-test publishing.
#include "app/services/account_service.h"
#include "app/services/benchmark/benchmark_history_merge.h"
#include "app/services/benchmark_compare_service.h"
#include "app/services/boost/speedtest.h"
#include "tests/app/web_sweep/web_sweep.h"

namespace vantrel::testing::websweep {
namespace benchmark_rows {

QString tokenOf(World& world) {
    return world.provider->accountToken();
}

BenchmarkResult aResult() {
    BenchmarkResult result;
    result.id = QStringLiteral("1767225600000");
    return result;
}

template <typename T>
Outcome raisedOr(const std::function<T()>& call, const std::function<Outcome(const T&)>& read) {
    try {
        return read(call());
    } catch (const std::exception& e) {
        return Outcome::failed(QString::fromUtf8(e.what()));
    }
}

// The upload, the delete and the online list as the benchmark screens read them. Those results carry
// the service's outcome where the web outcomes are in the tree (web_outcome.h); before that the upload
// gave an address or none, the delete true or false, and the online list came through AccountService.
#if __has_include("app/services/web_outcome.h")
Outcome outcomeOf(const WebOutcome& outcome, std::string doneText) {
    return outcome.done() ? Outcome::done(std::move(doneText)) : Outcome::failed(outcome.text);
}

Outcome submitRow(World& world) {
    const BenchmarkCompareService::SubmitReply reply = await(BenchmarkCompareService::submitBenchmark(
        tokenOf(world), std::nullopt, std::nullopt, std::nullopt, aResult(), QStringLiteral("fake-user")));
    return outcomeOf(reply.outcome, "published");
}

Outcome deleteRow(World& world) {
    return outcomeOf(
        await(BenchmarkCompareService::deleteBenchmark(tokenOf(world), QStringLiteral("1767225600000"))),
        "deleted");
}

Outcome onlineListRow(World& world) {
    const BenchmarkService::CloudHistory read =
        await(BenchmarkService::_loadCloudBenchmarkHistory(tokenOf(world)));
    return outcomeOf(read.outcome, std::to_string(read.items.size()) + " results");
}
#else
Outcome submitRow(World& world) {
    const std::optional<QString> address = await(BenchmarkCompareService::submitBenchmark(
        tokenOf(world), std::nullopt, std::nullopt, std::nullopt, aResult(), QStringLiteral("fake-user")));
    return address ? Outcome::done(address->toStdString()) : Outcome::failed(QStringLiteral("not published"));
}

Outcome deleteRow(World& world) {
    const bool deleted =
        await(BenchmarkCompareService::deleteBenchmark(tokenOf(world), QStringLiteral("1767225600000")));
    return deleted ? Outcome::done("deleted") : Outcome::failed(QStringLiteral("not deleted"));
}

Outcome onlineListRow(World& world) {
    const Json reply = await(AccountService::myBenchmarks(tokenOf(world)));
    if (jsonBool(reply, "ok") == true) return Outcome::done("list");
    return Outcome::failed(jsonString(reply, "error").value_or(QString()));
}
#endif

// Rows whose screens do not name the failure yet, each with what it waits for. They run under the
// DISABLED_ instantiation below, which CTest and GoogleTest list as disabled
// (--gtest_also_run_disabled_tests runs them); once a row holds, it moves to an instantiation named
// "Benchmark".
std::vector<Row> waitingRows() {
    std::vector<Row> rows;
    // Waits for the upload to say why the service took no result.
    rows.push_back({"BenchmarkSubmit", "POST", "/api/account.php?action=submit-benchmark", true, submitRow});
    // Waits for the history's delete to say why the service did not delete.
    rows.push_back({"BenchmarkDelete", "POST", "/api/account.php?action=delete-benchmark", true, deleteRow});
    // Waits for the history to tell a failed fetch of the online list from an empty list.
    rows.push_back({"MyBenchmarks", "GET", "/api/account.php?action=my-benchmarks", true, onlineListRow});
    // Waits for the leaderboard to tell a refusal from an empty board.
    rows.push_back({"SpeedtestLeaderboard", "GET", "/api/speedtest.php?limit=500", false, [](World&) {
                        return raisedOr<QList<Json>>(
                            [] { return await(BoostService::getSpeedtestLeaderboard()); },
                            [](const QList<Json>& entries) {
                                return Outcome::done(std::to_string(entries.size()) + " entries");
                            });
                    }});
    // Waits for the publishing to name the service's refusal with its status.
    rows.push_back({"SpeedtestPublish", "POST", "/api/speedtest.php", false, [](World&) {
                        SpeedtestResult result;
                        result.downloadMbps = 100;
                        result.uploadMbps = 20;
                        result.pingMs = 12;
                        result.jitterMs = 2;
                        return raisedOr<Json>(
                            [result] {
                                return await(
                                    BoostService::submitSpeedtestResult(result, QStringLiteral("fake-user")));
                            },
                            [](const Json&) { return Outcome::done("published"); });
                    }});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(DISABLED_Benchmark, WebSweep, ::testing::ValuesIn(waitingRows()), rowName);

}  // namespace benchmark_rows

std::size_t waitingRowCount() {
    return benchmark_rows::waitingRows().size();
}

}  // namespace vantrel::testing::websweep
