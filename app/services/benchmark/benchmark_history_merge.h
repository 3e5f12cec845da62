#pragma once

#include "app/common/json.h"
#include "app/models/benchmark_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The one list the history and comparison tabs show: the local history merged with the results the
// signed-in account keeps on the web service. The local entry wins for every measured figure; the web
// entry only fills its empty labels and comparison address. Web-only results are shown, never written
// to the local file.
namespace vantrel::BenchmarkService {

// The results of an account-list reply's "items", in order; items that are not objects are skipped,
// and a reply without an "items" array gives none.
QList<BenchmarkResult> _benchmarkItemsOf(const Json& reply);
// The account's results; empty when the call fails or is refused. Never fails.
QCoro::Task<QList<BenchmarkResult>> _loadCloudBenchmarkHistory(QString token);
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
