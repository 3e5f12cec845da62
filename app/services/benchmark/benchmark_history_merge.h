#pragma once

#include "app/common/json.h"
#include "app/models/benchmark_result.h"
#include "app/services/web_outcome.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The one list the history and comparison tabs show: the local history merged with the results the
// signed-in account keeps on the web service. The local entry wins for every measured figure; the web
// entry only fills its empty labels and comparison address. Web-only results are shown, never written
// to the local file.
namespace vantrel::BenchmarkService {

// The account's online list as one load read it.
struct CloudHistory {
    QList<BenchmarkResult> items;
    // Done: `items` is the account's list. Otherwise the list was not read (refused, session expired,
    // unreachable, or a reply of the wrong shape) and `items` is empty: an unread list is not an empty one.
    WebOutcome outcome;
    int unreadableItems = 0;  // entries of the list that are not results, left out
};

// The results of an account-list reply's "items", in order; an item without the shape of a result
// (BenchmarkResult::fromEntryJson) is left out and counted in `unreadable`. None when the reply is not an
// object with an "items" array.
std::optional<QList<BenchmarkResult>> _benchmarkItemsOf(const Json& reply, int* unreadable = nullptr);
// GET "/api/account.php?action=my-benchmarks" with the account's token, at most 8 s. Never fails.
QCoro::Task<CloudHistory> _loadCloudBenchmarkHistory(QString token);
// Keyed by id: web results first (a later one with an id replaces the earlier), then each local result
// replaces its web twin, taking the twin's compareUrl, benchmarkName, machineName and ownerName where
// its own are empty. Newest first by createdAt.
QList<BenchmarkResult> _mergeBenchmarkHistories(const QList<BenchmarkResult>& local,
                                                const QList<BenchmarkResult>& web);
// The result to select after a load: the current selection stays, even when it left the list; else the
// newest entry; else, with an empty list, the run made since the screen opened.
std::optional<BenchmarkResult> _selectionAfterLoad(const std::optional<BenchmarkResult>& current,
                                                   const QList<BenchmarkResult>& history,
                                                   const std::optional<BenchmarkResult>& lastRun);

}  // namespace vantrel::BenchmarkService
