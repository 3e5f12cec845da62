#include "app/services/benchmark/benchmark_history_merge.h"

#include "app/services/account_service.h"

#include <QHash>

#include <algorithm>

namespace vantrel::BenchmarkService {

namespace {

QString orElse(const QString& own, const QString& other) {
    return own.isEmpty() ? other : own;
}

}  // namespace

QList<BenchmarkResult> _benchmarkItemsOf(const Json& reply) {
    QList<BenchmarkResult> results;
    const Json* items = jsonArray(reply, "items");
    if (!items) return results;
    for (const Json& item : *items) {
        if (item.is_object()) results << BenchmarkResult::fromJson(item);
    }
    return results;
}

QCoro::Task<QList<BenchmarkResult>> _loadCloudBenchmarkHistory(QString token) {
    const Json reply = co_await AccountService::myBenchmarks(std::move(token));
    co_return _benchmarkItemsOf(reply);
}

QList<BenchmarkResult> _mergeBenchmarkHistories(const QList<BenchmarkResult>& local,
                                                const QList<BenchmarkResult>& web) {
    QList<BenchmarkResult> merged;
    QHash<QString, qsizetype> at;
    for (const BenchmarkResult& result : web) {
        if (const auto it = at.constFind(result.id); it != at.constEnd()) {
            merged[*it] = result;
        } else {
            at.insert(result.id, merged.size());
            merged << result;
        }
    }
    for (const BenchmarkResult& result : local) {
        if (const auto it = at.constFind(result.id); it != at.constEnd()) {
            const BenchmarkResult& twin = merged[*it];
            merged[*it] = result.copyWith({.benchmarkName = orElse(result.benchmarkName, twin.benchmarkName),
                                           .compareUrl = orElse(result.compareUrl, twin.compareUrl),
                                           .machineName = orElse(result.machineName, twin.machineName),
                                           .ownerName = orElse(result.ownerName, twin.ownerName)});
        } else {
            at.insert(result.id, merged.size());
            merged << result;
        }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const BenchmarkResult& a, const BenchmarkResult& b) {
        return a.createdAt > b.createdAt;
    });
    return merged;
}

std::optional<BenchmarkResult> _selectionAfterLoad(const std::optional<BenchmarkResult>& current,
                                                   const QList<BenchmarkResult>& history,
                                                   const std::optional<BenchmarkResult>& lastRun) {
    if (current) return current;
    if (!history.isEmpty()) return history.first();
    return lastRun;
}

}  // namespace vantrel::BenchmarkService
