// The rows of the benchmark pages and the speed-test leaderboard, apart from the others: their screens
// and the services' results change together with the benchmark history and the speed-test publishing.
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

// The upload, the delete and the online list as the benchmark screens read them: what the service did,
// or the words the screen puts after "Benchmark non envoyé :", "Benchmark non supprimé :" and
// "Historique en ligne non lu :".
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

std::vector<Row> benchmarkRows() {
    std::vector<Row> rows;
    rows.push_back({"BenchmarkSubmit", "POST", "/api/account.php?action=submit-benchmark", true, submitRow});
    rows.push_back({"BenchmarkDelete", "POST", "/api/account.php?action=delete-benchmark", true, deleteRow});
    rows.push_back({"MyBenchmarks", "GET", "/api/account.php?action=my-benchmarks", true, onlineListRow});
    rows.push_back({"SpeedtestLeaderboard", "GET", "/api/speedtest.php?limit=500", false, [](World&) {
                        return raisedOr<BoostService::LeaderboardRead>(
                            [] { return await(BoostService::getSpeedtestLeaderboard()); },
                            [](const BoostService::LeaderboardRead& read) {
                                return Outcome::done(std::to_string(read.entries.size()) + " entries");
                            });
                    }});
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

INSTANTIATE_TEST_SUITE_P(Benchmark, WebSweep, ::testing::ValuesIn(benchmarkRows()), rowName);

}  // namespace benchmark_rows

}  // namespace vantrel::testing::websweep
