/*
 * Builds the list of benchmark results to show from two sources, the account's online reply and
 * the local history, and picks which entry to select. The download checks the transport outcome
 * first, then a failure stated in the body, then the shape of the item list, and fills the items
 * only once all three pass. The merge and the selection work purely on their arguments, so they
 * can run again after each load without side effects.
 */
#include "app/services/benchmark/benchmark_history_merge.h"

#include "app/services/web_client.h"

#include <QDebug>
#include <QHash>

#include <algorithm>

namespace vantrel::BenchmarkService {

namespace {

constexpr std::chrono::milliseconds kCloudHistoryTimeout{8000};

QString orElse(const QString& own, const QString& other) {
    return own.isEmpty() ? other : own;
}

}  // namespace

std::optional<QList<BenchmarkResult>> _benchmarkItemsOf(const Json& reply, int* unreadable) {
    const Json* items = reply.is_object() ? jsonArray(reply, "items") : nullptr;
    if (!items) return std::nullopt;
    QList<BenchmarkResult> results;
    int skipped = 0;
    for (const Json& item : *items) {
        if (std::optional<BenchmarkResult> result = BenchmarkResult::fromEntryJson(item))
            results << std::move(*result);
        else
            ++skipped;
    }
    // Written only once an items array was found; on the early return above, the caller's count
    // keeps its previous value.
    if (unreadable) *unreadable = skipped;
    return results;
}

QCoro::Task<CloudHistory> _loadCloudBenchmarkHistory(QString token) {
    WebRequest request;
    request.path = QStringLiteral("/api/account.php?action=my-benchmarks");
    request.bearerToken = std::move(token);
    request.jsonContentType = true;
    request.timeout = kCloudHistoryTimeout;
    const WebReply reply = co_await sendWebRequest(std::move(request));
    CloudHistory read;
    read.outcome = webOutcomeOf(reply);
    if (!read.outcome.done()) {
        qDebug().noquote() << "[Benchmark] online history not read:" << read.outcome.text;
        co_return read;
    }
    const Json* object = reply.object();
    // A 2xx that says it failed is a refusal in the service's own words.
    if (object && jsonBool(*object, "ok") == false) {
        read.outcome = webRefusalInBody(reply);
        qDebug().noquote() << "[Benchmark] online history not read:" << read.outcome.text;
        co_return read;
    }
    // A body that is not an object and an object without an items array both give none here, so
    // they share the unreadable outcome below.
    std::optional<QList<BenchmarkResult>> items =
        object ? _benchmarkItemsOf(*object, &read.unreadableItems) : std::nullopt;
    if (!items) {
        read.outcome = webUnreadable(reply);
        qDebug().noquote() << "[Benchmark] online history not read:" << read.outcome.text;
        co_return read;
    }
    read.items = std::move(*items);
    co_return read;
}

QList<BenchmarkResult> _mergeBenchmarkHistories(const QList<BenchmarkResult>& local,
                                                const QList<BenchmarkResult>& web) {
    QList<BenchmarkResult> merged;
    // Maps each id to its index in the merged list. The indexes hold because the loops only append
    // or overwrite in place; sorting has to wait until both are done.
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
            // The twin refers to the very slot being overwritten: the copy is complete before the
            // assignment. With a local name "" and a web name "Desk", "Desk" stays; with "A" and
            // "Desk", "A" wins.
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
    // Stable, so entries with equal times keep their merge order, web positions before local-only
    // ones.
    std::stable_sort(merged.begin(), merged.end(), [](const BenchmarkResult& a, const BenchmarkResult& b) {
        return a.createdAt > b.createdAt;
    });
    return merged;
}

std::optional<BenchmarkResult> _selectionAfterLoad(const std::optional<BenchmarkResult>& current,
                                                   const QList<BenchmarkResult>& history,
                                                   const std::optional<BenchmarkResult>& lastRun) {
    if (current) return current;
    // The first entry is the newest only if the list comes sorted, as the merge returns it.
    if (!history.isEmpty()) return history.first();
    return lastRun;
}

}  // namespace vantrel::BenchmarkService
